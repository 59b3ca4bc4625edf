// The replies of a fuzz input to the SNMP access library's requests, read the same way by the
// scripted client (which sends them) and by the fuzz entry point (which checks what the library
// made of them). Each request takes the next reply of the script; a script that has ended answers
// "no reply came".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zuvozuri/zuvozuri.h"

namespace snmpfuzz {

struct ScriptBinding {
    std::string oid;
    int32_t type = 0;
    std::string value;
};

struct ScriptReply {
    enum Kind { kBindings, kNoReply, kNotPosted, kErrorStatus } kind = kNoReply;
    int32_t postAnswer = 0;  // kNotPosted: the client's (negative) answer to the post
    int32_t errorStatus = 0; // kErrorStatus: the agent's error-status
    std::vector<ScriptBinding> bindings;
};

// An object another than the requested one.
inline constexpr const char* kOtherOid = "1.3.6.1.2.1.1.5.0";

class Script {
public:
    Script() = default;
    Script(const uint8_t* data, size_t size) : m_bytes(reinterpret_cast<const char*>(data), size) {}

    // The reply to a request for oid.
    ScriptReply next(const std::string& oid) {
        ScriptReply reply;
        if (m_pos >= m_bytes.size()) {
            return reply; // no reply came
        }
        const uint8_t c = byte();
        switch (c & 3) {
        case 1:
            return reply;
        case 2:
            reply.kind = ScriptReply::kNotPosted;
            reply.postAnswer = -1 - static_cast<int32_t>((c >> 2) % 7);
            return reply;
        case 3:
            reply.kind = ScriptReply::kErrorStatus;
            reply.errorStatus = static_cast<int32_t>((c >> 2) % 20);
            return reply;
        default:
            break;
        }
        reply.kind = ScriptReply::kBindings;
        for (int n = (c >> 2) % 4; n > 0; --n) {
            ScriptBinding b;
            const uint8_t s = byte();
            switch (s % 4) {
            case 0:
                b.oid = oid;
                break;
            case 1:
                b.oid = "." + oid;
                break;
            case 2:
                b.oid = kOtherOid;
                break;
            default: // an OID is a C string
                b.oid = text(byte() % 40);
                b.oid.resize(std::strlen(b.oid.c_str()));
            }
            static const int32_t kTypes[] = {
                SNMP_TYPE_OCTET_STRING,    SNMP_TYPE_INTEGER,        SNMP_TYPE_NULL,
                SNMP_TYPE_OBJECT_ID,       SNMP_TYPE_NO_SUCH_OBJECT, SNMP_TYPE_NO_SUCH_INSTANCE,
                SNMP_TYPE_END_OF_MIB_VIEW, SNMP_TYPE_COUNTER32};
            b.type = kTypes[(s >> 2) % 8];
            size_t length = byte();
            if (length == 255) {
                length = static_cast<size_t>(byte()) * 256 + byte();
            }
            b.value = text(length);
            reply.bindings.push_back(std::move(b));
        }
        return reply;
    }

private:
    uint8_t byte() { return m_pos < m_bytes.size() ? static_cast<uint8_t>(m_bytes[m_pos++]) : 0; }
    std::string text(size_t length) {
        length = std::min(length, m_bytes.size() - std::min(m_pos, m_bytes.size()));
        std::string out = m_bytes.substr(std::min(m_pos, m_bytes.size()), length);
        m_pos += length;
        return out;
    }

    std::string m_bytes;
    size_t m_pos = 0;
};

} // namespace snmpfuzz
