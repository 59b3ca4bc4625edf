// Raw jobs through the CUPS server: Create-Job, one raw document, Send-Document.
#include <string>

#include "cups-connection.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

// documentOpen says that write() and finish() may still be called; finished says that the server
// accepted the job. Both are false after a failed write or finish, and the destructor then cancels
// the job.
struct RawJob::State {
    CupsConnection http;
    std::string printer;
    int id = 0;
    bool documentOpen = false;
    bool finished = false;
};

RawJob::RawJob(std::unique_ptr<State> state) : m_state(std::move(state)) {}

namespace {

void cancelJob(http_t* http, int id) {
    if (!cupsCancelJob2(http, nullptr, id, 0))
        os::logMessage(os::LogLevel::Warning, "spooler",
                       "job " + std::to_string(id) + " not cancelled: " + cupsLastErrorString());
}

} // namespace

// Returns null with the last error set on failure. On success the job exists on the server and its
// document is open, so the caller must end with finish() or the destructor cancels it.
std::unique_ptr<RawJob> RawJob::start(std::string_view printer, std::string_view title) {
    // The server's answer for an unknown queue does not say so reliably; ask first.
    if (!findPrinterQueue(printer))
        return nullptr;
    auto state = std::make_unique<State>();
    if (!state->http) {
        os::setLastError(kErrorServerUnavailable);
        return nullptr;
    }
    state->printer = std::string(printer);
    const std::string jobTitle(title);
    state->id =
        cupsCreateJob(state->http.get(), state->printer.c_str(), jobTitle.c_str(), 0, nullptr);
    // libcups reports a refused job as id 0, so there is nothing to cancel yet.
    if (state->id <= 0) {
        os::logMessage(os::LogLevel::Warning, "spooler",
                       "job refused by " + state->printer + ": " + cupsLastErrorString());
        os::setLastError(kErrorServerUnavailable);
        return nullptr;
    }
    // The 1 marks this as the job's last document, so the server need not wait for another.
    // Continue is the answer that lets data follow; after any other, the job just created has to
    // be cancelled.
    if (cupsStartDocument(state->http.get(), state->printer.c_str(), state->id, jobTitle.c_str(),
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        cancelJob(state->http.get(), state->id);
        os::setLastError(kErrorServerUnavailable);
        return nullptr;
    }
    state->documentOpen = true;
    return std::unique_ptr<RawJob>(new RawJob(std::move(state)));
}

// Sets no last error and reports nothing to the caller. If the server cannot be reached, the job
// stays as it is there.
RawJob::~RawJob() {
    if (!m_state->finished && m_state->id > 0) {
        // The document stream is abandoned first, so the cancel goes over a fresh connection.
        CupsConnection http;
        if (http)
            cancelJob(http.get(), m_state->id);
    }
}

int RawJob::id() const {
    return m_state->id;
}

// May be called repeatedly; the pieces form one document. An empty piece succeeds without a call
// to libcups, but only while the document is open.
bool RawJob::write(const void* data, std::size_t length) {
    if (!m_state->documentOpen) {
        os::setLastError(os::kErrorInvalidHandle);
        return false;
    }
    if (length == 0)
        return true;
    if (cupsWriteRequestData(m_state->http.get(), static_cast<const char*>(data), length) !=
        HTTP_STATUS_CONTINUE) {
        // One failed write ends the document: later calls to write() and finish() fail with
        // kErrorInvalidHandle, so a job with a gap in its data cannot be completed.
        m_state->documentOpen = false;
        os::setLastError(os::kErrorWriteFault);
        return false;
    }
    return true;
}

bool RawJob::finish() {
    if (!m_state->documentOpen) {
        os::setLastError(os::kErrorInvalidHandle);
        return false;
    }
    // Cleared before the outcome is known, so finish() can be tried only once.
    m_state->documentOpen = false;
    // The codes up to this one are the IPP successes, including those where the server ignored or
    // replaced attributes.
    if (cupsFinishDocument(m_state->http.get(), m_state->printer.c_str()) >
        IPP_STATUS_OK_CONFLICTING) {
        os::logMessage(os::LogLevel::Warning, "spooler",
                       std::string("job not accepted: ") + cupsLastErrorString());
        os::setLastError(os::kErrorWriteFault);
        return false;
    }
    m_state->finished = true;
    return true;
}

} // namespace platform::spooler
