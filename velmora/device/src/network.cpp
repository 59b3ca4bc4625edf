// The SNMP transport: the user code read with a get request, settings written with one set.
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "pending-answers.h"
#include "platform/os/lasterror.h"
#include "platform/os/profile.h"
#include "portsupport/snmp-results.h"
#include "velmora/device/port-access.h"
#include "velmora/model/text.h"

namespace velmora::device {

namespace os = platform::os;

namespace {

// The default of the maker's enterprise arc, and where the suite keeps its setting.
constexpr const char* kDefaultEnterpriseArc = "1.3.6.1.4.1.99999";
// Begins with a dot because it is appended directly to the arc, which is expected to end without
// one.
constexpr const char* kUserCodeSuffix = ".1.1.1.1.1.3000.0";

// Read from the profile at each call, so a changed setting takes effect with the next user code
// request.
std::string enterpriseArc() {
    std::string arc = os::profileString("VKDevInf.ini", "SNMP", "ENTERPRISE_ARC");
    return arc.empty() ? kDefaultEnterpriseArc : arc;
}

// A request in progress: the client's thread fills it, the requester waits on it.
struct PendingRequest {
    // Guards the fields below once the request is posted, since the reply can arrive on another
    // thread.
    std::mutex mutex;
    std::condition_variable done;
    bool pending = true;
    uint32_t error = 0;
    std::vector<std::string> values;
    // The longest value accepted for each variable, at the same index as in values.
    std::vector<size_t> rooms;
};

PendingAnswers<PendingRequest> g_requests;

// The context is an id, not a pointer. A reply whose request is no longer registered finds nothing
// and is dropped; otherwise the shared pointer keeps the request alive here, even if the requester
// gives up meanwhile.
void onReply(void* context, SNMP_MESSAGE* reply) {
    const std::shared_ptr<PendingRequest> request =
        g_requests.find(reinterpret_cast<uintptr_t>(context));
    if (!request) {
        return;
    }
    std::lock_guard lock(request->mutex);
    // A null reply is recorded as a busy network, and an error status is translated; in both cases
    // the values stay empty.
    if (!reply) {
        request->error = kErrorNetworkBusy;
    } else if (reply->errorStatus != 0) {
        request->error = portsupport::errorOfSnmpStatus(reply->errorStatus);
    } else {
        // Bounded by both counts: surplus bindings are ignored, and variables without one keep an
        // empty value.
        for (int32_t i = 0;
             i < reply->bindingCount && i < static_cast<int32_t>(request->values.size()); ++i) {
            const SNMP_VARBIND& binding = reply->bindings[i];
            const size_t length = binding.length > 0 ? static_cast<size_t>(binding.length) : 0;
            // A value that is too long is left out, not cut. With a room of 2048, 2048 bytes are
            // taken, while 2049 leave the value empty without setting an error.
            if (binding.value && length <= request->rooms[static_cast<size_t>(i)]) {
                request->values[static_cast<size_t>(i)].assign(
                    static_cast<const char*>(binding.value), length);
            }
        }
    }
    // Cleared last and under the lock, so the waiting side sees either no answer or a complete
    // one.
    request->pending = false;
    request->done.notify_all();
}

} // namespace

NetworkAccess::~NetworkAccess() {
    close();
}

// Returns 1 or 0. The client is loaded once and survives close(), so reopening only needs a new
// port.
int NetworkAccess::open() {
    if (!m_client) {
        m_client = m_environment.loadSnmpClient ? m_environment.loadSnmpClient() : nullptr;
    }
    if (!m_client) {
        os::setLastError(os::kErrorModNotFound);
        return 0;
    }
    m_port = m_client->openPort(1, 0);
    // Only positive numbers are ports. In this case close() just resets m_port to 0.
    if (m_port <= 0) {
        close();
        return 0;
    }
    return 1;
}

int NetworkAccess::close() {
    if (m_client && m_port > 0) {
        m_client->closePort(m_port);
    }
    m_port = 0;
    return 1;
}

// Sends all variables in one message and waits for the answer, which replaces their values. A
// reply with an error empties them, while a failed post or a timeout leaves them unchanged. Every
// failure sets the last error.
bool NetworkAccess::request(int32_t pduType, std::vector<Variable>& variables) {
    if (variables.empty() || variables[0].oid.empty()) {
        os::setLastError(os::kErrorInvalidParameter);
        return false;
    }
    if (!m_client || m_port <= 0) {
        os::setLastError(os::kErrorInvalidHandle);
        return false;
    }
    if (!m_environment.hasNetwork(m_address)) {
        os::setLastError(kErrorNetworkAccessDenied);
        return false;
    }
    // Registered before posting, because the reply may come before postSnmpMessage returns. For
    // the same reason the lock is taken only after the post.
    const PendingAnswers<PendingRequest>::Ticket request(g_requests);
    std::vector<SNMP_VARBIND> bindings(variables.size());
    for (size_t i = 0; i < variables.size(); ++i) {
        Variable& v = variables[i];
        // The bindings point into the strings of variables, so these must not be changed while the
        // message is being posted.
        bindings[i].oid = v.oid.c_str();
        bindings[i].type = v.type;
        bindings[i].length = static_cast<int32_t>(v.value.size());
        bindings[i].value = v.value.empty() ? nullptr : v.value.data();
        request->values.emplace_back();
        request->rooms.push_back(v.room);
    }
    SNMP_MESSAGE message{};
    message.address = m_address.c_str();
    message.pduType = pduType;
    message.totalTimeoutMs = 5000;
    message.firstWaitMs = 3000;
    message.retryWaitMs = 1000;
    message.bindingCount = static_cast<int32_t>(bindings.size());
    message.bindings = bindings.data();
    message.callback = onReply;
    message.context = reinterpret_cast<void*>(request.id());
    uint32_t error = 0;
    const int32_t posted = m_client->postSnmpMessage(m_port, &message);
    // Only a negative result is a failure; no reply is then waited for.
    if (posted < 0) {
        error = portsupport::errorOfSnmpPost(posted);
    } else {
        // Polled in slices, so that a network lost meanwhile ends the wait.
        std::unique_lock lock(request->mutex);
        uint32_t waited = 0;
        while (request->pending) {
            // waited counts slices, not measured time, and a wake without an answer counts as a
            // full slice. A limit of 250 ends after three slices, at 300. Running out of time
            // gives the same error as a lost network.
            if (waited >= m_environment.answerWaitMs || !m_environment.hasNetwork(m_address)) {
                error = kErrorNetworkAccessDenied;
                break;
            }
            request->done.wait_for(lock, std::chrono::milliseconds(100));
            waited += 100;
        }
        if (!request->pending) {
            error = request->error;
            for (size_t i = 0; i < variables.size(); ++i) {
                variables[i].value = request->values[i];
            }
        }
    }
    if (error != 0) {
        os::setLastError(error);
        return false;
    }
    return true;
}

// The command has up to four fields: identifier, type, length and fixed value. An empty or absent
// type means an octet string.
NetworkAccess::Variable NetworkAccess::parseCommand(std::string_view command,
                                                    std::string_view value) {
    const std::vector<std::string> fields = model::splitAll(command, ',');
    Variable v;
    v.oid = fields.size() > 0 ? fields[0] : std::string();
    v.type = fields.size() > 1 && !fields[1].empty() ? model::parseInt32(fields[1])
                                                     : SNMP_TYPE_OCTET_STRING;
    const std::string fixed = fields.size() > 3 ? fields[3] : std::string();
    // A fixed value in the command wins over the one passed in; an empty field or the word NULL
    // leaves the passed one in place.
    v.value = fixed.empty() || fixed == "NULL" ? std::string(value) : fixed;
    if (fields.size() > 2 && !fields[2].empty()) {
        // Cuts the value or fills it up with zero bytes: "ABC" with length 5 gets two of them. A
        // negative length counts as 0, and an empty field keeps the natural length.
        v.value.resize(static_cast<size_t>(std::max(0, model::parseInt32(fields[2]))));
    }
    return v;
}

// The value can only come from the command's fourth field. The room of 1024 limits the answer, not
// what is sent.
bool NetworkAccess::sendText(std::string_view text) {
    std::vector<Variable> variables{parseCommand(text, "")};
    variables[0].room = 1024;
    return request(SNMP_PDU_SET, variables);
}

bool NetworkAccess::writeSettings(const std::vector<std::string>& commands,
                                  const std::vector<std::string>& values) {
    std::vector<Variable> variables;
    // Pairs the lists up to the shorter one. When no pair results, request refuses the empty list.
    for (size_t i = 0; i < commands.size() && i < values.size(); ++i) {
        variables.push_back(parseCommand(commands[i], values[i]));
        // The answer to a set may be as long as the value sent, and no longer.
        variables.back().room = variables.back().value.size();
    }
    return request(SNMP_PDU_SET, variables);
}

// On failure code keeps its former content.
bool NetworkAccess::getUserCode(std::string& code) {
    std::vector<Variable> variables{{enterpriseArc() + kUserCodeSuffix, SNMP_TYPE_NULL, "", 2048}};
    if (!request(SNMP_PDU_GET, variables)) {
        return false;
    }
    code = variables[0].value;
    return true;
}

} // namespace velmora::device
