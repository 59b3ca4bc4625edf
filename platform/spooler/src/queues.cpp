// Printer queues, ports and drivers, asked of the CUPS server with CUPS-Get-Printers.
#include <strings.h>

#include <cstring>

#include <set>

#include "cups-connection.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

// A failed connection leaves m_http null and is only logged. The last error is not touched here,
// so each caller tests the object and sets it.
CupsConnection::CupsConnection() {
    // The server is looked up afresh (CUPS_SERVER, client.conf) rather than kept from an earlier
    // call of this thread.
    cupsSetServer(nullptr);
    // AF_UNSPEC accepts IPv4 and IPv6 alike. The 1 asks for a blocking connection, which the
    // request calls on it rely on to wait for their answers.
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          static_cast<int>(kRequestTimeoutMs), nullptr);
    // The connect call takes milliseconds but this one takes seconds, hence the division by
    // 1000.0. With no callback, a timed-out read or write fails instead of being tried again.
    if (m_http)
        httpSetTimeout(m_http, kRequestTimeoutMs / 1000.0, nullptr, nullptr);
    else
        os::logMessage(os::LogLevel::Warning, "spooler",
                       std::string("CUPS server does not answer: ") + cupsServer());
}

CupsConnection::~CupsConnection() {
    if (m_http)
        httpClose(m_http);
}

namespace {

// These names must stay in step with the comparisons in printerQueues(): an attribute read there
// but not asked for here may be absent, and its field then silently keeps its default.
const char* const kRequested[] = {"printer-name", "device-uri",        "printer-make-and-model",
                                  "printer-info", "printer-location",  "printer-state",
                                  "printer-type", "printer-is-shared", "queued-job-count"};

// Takes the first value only. libcups returns null for an attribute without a string value, and a
// std::string must not be built from null.
std::string textOf(ipp_attribute_t* attr) {
    const char* s = ippGetString(attr, 0, nullptr);
    return s ? s : "";
}

// Fills queue fields from one printer group of the answer; false for a class.
bool finishQueue(PrinterQueue& q, int type, int state, bool shared, bool isDefault) {
    // A class groups several queues and has no device of its own, so it gets no entry in the list.
    if (type & CUPS_PRINTER_CLASS)
        return false;
    q.portName = portNameForDeviceUri(q.deviceUri);
    q.deviceUri = withoutCredentials(q.deviceUri);
    q.attributes = kAttributeLocal;
    // Network replaces the local attribute rather than joining it, while shared and default below
    // are added to whichever of the two was set.
    if (type & CUPS_PRINTER_REMOTE) {
        q.attributes = kAttributeNetwork;
        q.shareName = q.name;
    }
    if (shared)
        q.attributes |= kAttributeShared;
    if (isDefault)
        q.attributes |= kAttributeDefault;
    // An idle queue matches neither state and gets no status flag.
    if (state == IPP_PSTATE_STOPPED)
        q.status |= kStatusPaused;
    else if (state == IPP_PSTATE_PROCESSING)
        q.status |= kStatusPrinting;
    return true;
}

// An empty name stands for both no default and a failed request. The list is still built then,
// with no queue marked as default, because queues without a name are dropped before the comparison
// counts.
std::string defaultDestination(http_t* http) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::string name;
    if (response) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            name = textOf(a);
        ippDelete(response);
    }
    return name;
}

} // namespace

// An empty optional is a failure with the last error set; an empty vector is a server without
// printers, with the last error cleared.
std::optional<std::vector<PrinterQueue>> printerQueues() {
    CupsConnection http;
    if (!http) {
        os::setLastError(kErrorServerUnavailable);
        return std::nullopt;
    }
    const std::string defaultName = defaultDestination(http.get());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(sizeof kRequested / sizeof kRequested[0]), nullptr, kRequested);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http.get(), request, "/");
    if (!response) {
        os::logMessage(os::LogLevel::Warning, "spooler",
                       std::string("printer list refused: ") + cupsLastErrorString());
        os::setLastError(kErrorServerUnavailable);
        return std::nullopt;
    }
    std::vector<PrinterQueue> queues;
    // CUPS answers not-found when it has no printers at all, so that status passes and ends in an
    // empty list. Other codes above the successful range are failures.
    if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE &&
        ippGetStatusCode(response) != IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        os::setLastError(kErrorServerUnavailable);
        return std::nullopt;
    }
    PrinterQueue q;
    int type = 0, state = 0;
    bool shared = false, inGroup = false;
    // Closes the printer collected so far. Type and state are held back until this point because
    // the attributes may come in any order, and finishQueue() needs them together with the URI.
    auto flush = [&] {
        if (inGroup && !q.name.empty() &&
            finishQueue(q, type, state, shared,
                        strcasecmp(q.name.c_str(), defaultName.c_str()) == 0))
            queues.push_back(std::move(q));
        // The reset runs even when nothing was stored. It gives the moved-from q a known value
        // again and keeps one printer's fields from leaking into the next.
        q = PrinterQueue{};
        type = state = 0;
        shared = inGroup = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        // libcups puts a nameless separator between groups. With two printers, the operation
        // attributes flush nothing, the separator stores the first printer, and the flush after
        // the loop stores the second.
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !name) {
            flush();
            continue;
        }
        inGroup = true;
        std::string_view n = name;
        if (n == "printer-name")
            q.name = textOf(a);
        else if (n == "device-uri")
            q.deviceUri = textOf(a);
        else if (n == "printer-make-and-model")
            q.driverName = textOf(a);
        else if (n == "printer-info")
            q.comment = textOf(a);
        else if (n == "printer-location")
            q.location = textOf(a);
        else if (n == "printer-state")
            state = ippGetInteger(a, 0);
        else if (n == "printer-type")
            type = ippGetInteger(a, 0);
        else if (n == "printer-is-shared")
            shared = ippGetBoolean(a, 0) != 0;
        else if (n == "queued-job-count")
            q.jobs = static_cast<uint32_t>(ippGetInteger(a, 0));
    }
    // No separator need follow the last printer, so without this call it would be lost.
    flush();
    ippDelete(response);
    os::setLastError(0);
    return queues;
}

// Fetches the whole list on every call and compares names without regard to case. The last error
// tells a server failure, left as printerQueues() set it, from an unknown name.
std::optional<PrinterQueue> findPrinterQueue(std::string_view name) {
    auto queues = printerQueues();
    if (!queues)
        return std::nullopt;
    const std::string wanted(name);
    for (auto& q : *queues)
        if (strcasecmp(q.name.c_str(), wanted.c_str()) == 0)
            return std::move(q);
    os::setLastError(kErrorInvalidPrinterName);
    return std::nullopt;
}

// May wait on a name lookup when the device URI holds a host name. A queue on a local device, such
// as a usb one, ends in kErrorNotFound.
std::optional<std::string> printerAddress(std::string_view printer) {
    auto q = findPrinterQueue(printer);
    if (!q)
        return std::nullopt;
    auto address = deviceUriAddress(q->deviceUri);
    if (!address)
        os::setLastError(os::kErrorNotFound);
    return address;
}

// Once the arguments pass the check, out is a terminated string on every return: empty on failure,
// never a cut-off address.
bool copyPrinterAddress(const char* printer, char* out, uint32_t outSize) {
    if (!printer || !*printer || !out || outSize == 0) {
        os::setLastError(os::kErrorInvalidParameter);
        return false;
    }
    out[0] = '\0';
    auto address = printerAddress(printer);
    if (!address)
        return false;
    if (address->size() >= outSize) {
        os::setLastError(os::kErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(out, address->c_str(), address->size() + 1);
    return true;
}

std::optional<std::vector<PortInfo>> ports() {
    auto queues = printerQueues();
    if (!queues)
        return std::nullopt;
    std::vector<PortInfo> result;
    std::set<std::string> seen;
    for (const auto& q : *queues) {
        // Several queues may share one port. The first in the server's order supplies the entry
        // and later ones are skipped.
        if (q.portName.empty() || !seen.insert(q.portName).second)
            continue;
        const std::string uri = q.deviceUri;
        const std::size_t colon = uri.find(':');
        result.push_back({q.portName, colon == std::string::npos ? uri : uri.substr(0, colon),
                          portDescriptionForDeviceUri(uri)});
    }
    return result;
}

// The paths are put together from names and not checked for existence, so a result does not prove
// that the files are there.
std::optional<DriverInfo> driverInfo(std::string_view printer) {
    auto q = findPrinterQueue(printer);
    if (!q)
        return std::nullopt;
    DriverInfo d;
    d.name = q->driverName;
    d.environment = "Linux x86-64";
    const std::filesystem::path folder = os::suiteFolder();
    // A queue without make and model lends its own name to the files, while d.name stays empty.
    // The name is escaped before it becomes part of a path.
    const std::string file = os::escapeObjectName(q->driverName.empty() ? q->name : q->driverName);
    d.driverPath = (folder / (file + ".drv")).string();
    d.dataFile = (folder / (file + ".ppd")).string();
    d.configFile = d.driverPath;
    d.monitorName = "";
    d.defaultDataType = "RAW";
    return d;
}

} // namespace platform::spooler
