// SNMP get requests through the outside SNMP client, which is loaded for each request: the
// message is posted, the reply comes back on the client's thread, and the caller's thread waits
// for it in 1 ms steps.
#include <strings.h>

#include <cstring>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "portsupport/snmp-results.h"
#include "session.h"
#include "zuvozuri/zuvozuri.h"

namespace rawport {
namespace {

using namespace platform::os;

constexpr uint32_t kReplyWaitMs = 15000;
constexpr DWORD kErrorNetworkAccessDenied = 65;

// The reply as the waiting thread reads it.
struct Request {
    std::mutex mutex;
    std::string oid;
    bool arrived = false;
    DWORD result = 0;
    std::optional<std::string> value; // the value of the requested object
};

std::string_view bareOid(std::string_view oid) {
    if (!oid.empty() && oid.front() == '.')
        oid.remove_prefix(1);
    return oid;
}

bool sameOid(std::string_view a, std::string_view b) {
    a = bareOid(a);
    b = bareOid(b);
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void onReply(void* context, SNMP_MESSAGE* reply) {
    auto* request = static_cast<Request*>(context);
    if (!request)
        return;
    std::lock_guard lock(request->mutex);
    if (request->arrived)
        return;
    if (!reply) {
        request->result = kErrorTimeout;
        request->arrived = true;
        return;
    }
    request->result = portsupport::errorOfSnmpStatus(reply->errorStatus);
    if (request->result != 0) {
        request->arrived = true;
        return;
    }
    for (int32_t i = 0; i < reply->bindingCount && reply->bindings; ++i) {
        const SNMP_VARBIND& b = reply->bindings[i];
        if (!b.oid || !sameOid(b.oid, request->oid))
            continue;
        const bool missing = b.type == SNMP_TYPE_NO_SUCH_OBJECT ||
                             b.type == SNMP_TYPE_NO_SUCH_INSTANCE ||
                             b.type == SNMP_TYPE_END_OF_MIB_VIEW;
        if (!missing && b.value && b.length > 0)
            request->value =
                std::string(static_cast<const char*>(b.value), static_cast<std::size_t>(b.length));
        request->arrived = true;
        return;
    }
    // A reply that does not carry the requested object is not the answer; the wait goes on.
}

// The client library's file name: beside the programs, else in the printer driver's folder.
std::optional<std::string> clientName(const Session& s) {
    auto& b = supportBinding();
    auto select = b.get<PFN_GetSelectInformation>("GetSelectInformation");
    auto appModule = b.get<PFN_ExistCheckApplicationModule>("ExistCheckApplicationModule");
    auto drvModule = b.get<PFN_ExistCheckDriverModule>("ExistCheckDriverModule");
    char name[PORTSUPPORT_PATH_SIZE] = {};
    char path[PORTSUPPORT_PATH_SIZE] = {};
    if (!select(SELECT_INFO_QORSNMP_DLL, name, sizeof name))
        std::strcpy(name, "ZUVOZURI.DLL");
    if (appModule(name, path))
        return std::string(name);
    if (s.printer.empty())
        return std::nullopt;
    if (!select(SELECT_INFO_QORSNMP_DRV, name, sizeof name))
        std::strcpy(name, "RIVORIRE.DLL");
    if (drvModule(s.printer.c_str(), name, path))
        return std::string(name);
    return std::nullopt;
}

} // namespace

std::optional<std::string> snmpGet(const Session& s, const std::string& oid, DWORD& error) {
    error = 0;
    auto name = clientName(s);
    if (!name) {
        error = kErrorDllNotFound;
        return std::nullopt;
    }
    Module client(*name);
    auto openPort = client.symbol<ZUVOZURI_OPEN_PORT>("ZuvOzuri_OpenPort");
    auto post = client.symbol<ZUVOZURI_POST_SNMP_MESSAGE>("ZuvOzuri_PostSnmpMessage");
    auto closePort = client.symbol<ZUVOZURI_CLOSE_PORT>("ZuvOzuri_ClosePort");
    if (!client || !openPort || !post || !closePort) {
        error = kErrorDllNotFound;
        return std::nullopt;
    }
    const int32_t port = openPort(1, 0);
    if (port <= 0) {
        error = portsupport::kErrorSnmpGeneral;
        return std::nullopt;
    }
    Request request;
    request.oid = oid;
    SNMP_VARBIND binding{oid.c_str(), SNMP_TYPE_NULL, 0, nullptr};
    SNMP_MESSAGE message{};
    message.address = s.host.c_str();
    message.pduType = SNMP_PDU_GET;
    message.totalTimeoutMs = 5000;
    message.firstWaitMs = 3000;
    message.retryWaitMs = 1000;
    message.bindingCount = 1;
    message.bindings = &binding;
    message.callback = onReply;
    message.context = &request;
    if (const int32_t answer = post(port, &message); answer < 0) {
        error = portsupport::errorOfSnmpPost(answer);
    } else {
        const uint64_t start = steadyMs();
        while (true) {
            {
                std::lock_guard lock(request.mutex);
                if (request.arrived)
                    break;
            }
            if (s.networkError() != 0) {
                error = kErrorNetworkAccessDenied;
                break;
            }
            if (steadyMs() - start > kReplyWaitMs) {
                error = kErrorTimeout;
                break;
            }
            sleepMs(1);
        }
    }
    // No reply routine runs once the port is closed, so the request may go out of scope.
    closePort(port);
    std::lock_guard lock(request.mutex);
    if (error == 0)
        error = request.result;
    if (error != 0) {
        logMessage(LogLevel::Info, "rawport",
                   "SNMP get of " + oid + " at " + s.host + " failed: " + std::to_string(error));
        return std::nullopt;
    }
    return request.value;
}

} // namespace rawport
