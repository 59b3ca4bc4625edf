// A scripted SNMP client for the SNMP access library's fuzz entry point: the same three entry
// points as ZUVOZURI, answering each request with the next reply of the script the entry point
// sets (FuzzSnmp_SetScript). The reply comes at once, on the posting thread, followed by the
// client's "no reply came": a reply the library does not take ends its wait without a time-out.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "snmp-script.h"
#include "zuvozuri/zuvozuri.h"

namespace {

struct Request {
    int32_t pdu;
    std::string oid;
};

struct State {
    std::mutex lock;
    snmpfuzz::Script script;
    std::vector<Request> posted;
};

State& state() {
    static auto* s = new State;
    return *s;
}

} // namespace

SUITE_API int32_t ZuvOzuri_OpenPort(int32_t kind, int32_t reserved) {
    return kind == 1 && reserved == 0 ? 1 : 0;
}

SUITE_API int32_t ZuvOzuri_PostSnmpMessage(int32_t port, const SNMP_MESSAGE* m) {
    if (port != 1 || !m || !m->callback || !m->bindings || m->bindingCount != 1 ||
        !m->bindings[0].oid) {
        return ZUVOZURI_POST_BAD_MESSAGE;
    }
    snmpfuzz::ScriptReply reply;
    {
        State& s = state();
        std::lock_guard<std::mutex> g(s.lock);
        s.posted.push_back({m->pduType, m->bindings[0].oid});
        reply = s.script.next(m->bindings[0].oid);
    }
    if (reply.kind == snmpfuzz::ScriptReply::kNotPosted) {
        return reply.postAnswer;
    }
    if (reply.kind != snmpfuzz::ScriptReply::kNoReply) {
        // Values as the client hands them over: each followed by a NUL it does not count.
        std::vector<std::string> values;
        for (const snmpfuzz::ScriptBinding& b : reply.bindings) {
            values.push_back(b.value + '\0');
        }
        std::vector<SNMP_VARBIND> bindings;
        for (size_t i = 0; i < reply.bindings.size(); ++i) {
            bindings.push_back({reply.bindings[i].oid.c_str(), reply.bindings[i].type,
                                static_cast<int32_t>(reply.bindings[i].value.size()),
                                values[i].data()});
        }
        SNMP_MESSAGE answer = *m;
        answer.errorStatus =
            reply.kind == snmpfuzz::ScriptReply::kErrorStatus ? reply.errorStatus : 0;
        answer.bindingCount = static_cast<int32_t>(bindings.size());
        answer.bindings = bindings.data();
        m->callback(m->context, &answer);
    }
    m->callback(m->context, nullptr);
    return 0;
}

SUITE_API int32_t ZuvOzuri_ClosePort(int32_t port) {
    return port == 1 ? 1 : 0;
}

// The script of the next requests.
SUITE_API void FuzzSnmp_SetScript(const uint8_t* data, size_t size) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.script = snmpfuzz::Script(data, size);
    s.posted.clear();
}

// The requests posted since the script was set: count, and each one's PDU type and OID.
SUITE_API int32_t FuzzSnmp_Posted(int32_t index, int32_t* pdu, char* oid, int32_t oidSize) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (index < 0 || static_cast<size_t>(index) >= s.posted.size()) {
        return static_cast<int32_t>(s.posted.size());
    }
    *pdu = s.posted[static_cast<size_t>(index)].pdu;
    std::snprintf(oid, static_cast<size_t>(oidSize), "%s",
                  s.posted[static_cast<size_t>(index)].oid.c_str());
    return static_cast<int32_t>(s.posted.size());
}
