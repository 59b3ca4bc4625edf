// Jobs by id: their state and their cancellation.
#include <string>

#include "cups-connection.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

// An empty result means the state could not be learned and the last error is set, so a caller must
// keep it apart from false, which means the job is over.
std::optional<bool> jobIsActive(int id) {
    CupsConnection http;
    if (!http) {
        os::setLastError(kErrorServerUnavailable);
        return std::nullopt;
    }
    char uri[256];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", id);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    // cupsDoRequest frees the request whatever the outcome, so only the response is left to
    // delete.
    ipp_t* response = cupsDoRequest(http.get(), request, "/");
    if (!response) {
        os::setLastError(kErrorServerUnavailable);
        return std::nullopt;
    }
    std::optional<bool> active;
    if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
        // The IPP job states are ordered: pending, held, processing and stopped (3 to 6) lie below
        // canceled (7), aborted and completed. Processing, 5, gives true; completed, 9, gives
        // false.
        active = ippGetInteger(state, 0) < IPP_JSTATE_CANCELED;
    } else if (ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND) {
        active = false; // a job the server no longer keeps is done
    } else {
        os::setLastError(kErrorServerUnavailable);
    }
    ippDelete(response);
    return active;
}

bool cancelJob(int id) {
    CupsConnection http;
    if (!http) {
        os::setLastError(kErrorServerUnavailable);
        return false;
    }
    // The id alone identifies the job, so no queue name is passed. The final 0 cancels without
    // purging the job's record.
    if (cupsCancelJob2(http.get(), nullptr, id, 0) != IPP_STATUS_OK) {
        os::logMessage(os::LogLevel::Warning, "spooler",
                       "job " + std::to_string(id) + " not cancelled: " + cupsLastErrorString());
        os::setLastError(kErrorServerUnavailable);
        return false;
    }
    return true;
}

} // namespace platform::spooler
