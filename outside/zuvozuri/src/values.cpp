// Message texts and net-snmp objects.
#include "values.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace zuvozuri {

namespace {

// Turns message texts into the raw bytes that net-snmp objects hold, and net-snmp reply variables
// back into text. Plain numbers go through one strict parser that takes the whole text or nothing,
// and both directions share the OID functions. Encoding answers nullopt for a value that does not
// read as its type, whereas decoding has no failure result and gives an empty string instead. No
// function keeps state between calls.
template <typename T> std::vector<u_char> bytesOf(const T& value) {
    std::vector<u_char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// from_chars skips no blanks and takes '-' only for a signed T. Comparing p with end refuses
// leftovers, so "12x" fails instead of reading as 12.
template <typename T> std::optional<T> decimal(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::vector<oid>> parseOid(std::string_view text) {
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<oid> name;
    while (true) {
        const std::size_t dot = text.find('.');
        // Without a further dot, substr(0, npos) is the whole rest. An empty part, as in "1..3" or
        // after a trailing dot, fails in decimal.
        const std::optional<unsigned long> part = decimal<unsigned long>(text.substr(0, dot));
        // unsigned long may be wider than the 32 bits of a sub-identifier, hence the explicit
        // limit. The count is tested before the push, so name never grows past MAX_OID_LEN.
        if (!part || *part > 0xFFFFFFFFul || name.size() >= MAX_OID_LEN) {
            return std::nullopt;
        }
        name.push_back(static_cast<oid>(*part));
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return name;
}

std::string formatOid(const oid* name, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        if (i != 0) {
            text += '.';
        }
        text += std::to_string(name[i]);
    }
    return text;
}

std::string replyValue(const netsnmp_variable_list& v) {
    switch (v.type) {
    case ASN_INTEGER:
        return v.val.integer != nullptr ? std::to_string(*v.val.integer) : std::string();
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        // The mask keeps the low 32 bits, so a value sign-extended in a wider long still prints
        // unsigned: -1 gives 4294967295.
        return v.val.integer != nullptr
                   ? std::to_string(static_cast<unsigned long>(*v.val.integer) & 0xFFFFFFFFul)
                   : std::string();
    case ASN_COUNTER64:
        if (v.val.counter64 == nullptr) {
            return {};
        }
        // high 2 and low 1 give 8589934593. low is masked because its type may be wider than 32
        // bits and stray upper bits would mix into high.
        return std::to_string((static_cast<unsigned long long>(v.val.counter64->high) << 32) |
                              (v.val.counter64->low & 0xFFFFFFFFull));
    case ASN_OBJECT_ID:
        // val_len counts bytes, while formatOid wants the number of sub-identifiers.
        return v.val.objid != nullptr ? formatOid(v.val.objid, v.val_len / sizeof(oid))
                                      : std::string();
    case ASN_IPADDRESS: {
        if (v.val.string == nullptr || v.val_len != 4) {
            return {};
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, v.val.string, text, sizeof text);
        return text;
    }
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
    case ASN_BIT_STR:
        // The explicit length keeps NUL bytes inside the value.
        return v.val.string != nullptr
                   ? std::string(reinterpret_cast<const char*>(v.val.string), v.val_len)
                   : std::string();
    default: // NULL and the v2c exceptions carry no value
        return {};
    }
}

std::optional<EncodedValue> encodeSetValue(int type, std::string_view value) {
    switch (type) {
    case ASN_INTEGER:
        if (const auto n = decimal<long>(value)) {
            return EncodedValue{ASN_INTEGER, bytesOf(*n)};
        }
        return std::nullopt;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
        if (const auto n = decimal<unsigned long>(value); n && *n <= 0xFFFFFFFFul) {
            return EncodedValue{static_cast<u_char>(type), bytesOf(*n)};
        }
        return std::nullopt;
    case ASN_COUNTER64:
        if (const auto n = decimal<unsigned long long>(value)) {
            counter64 c = {};
            c.high = static_cast<u_long>(*n >> 32);
            c.low = static_cast<u_long>(*n & 0xFFFFFFFFull);
            return EncodedValue{ASN_COUNTER64, bytesOf(c)};
        }
        return std::nullopt;
    case ASN_OBJECT_ID:
        if (const auto name = parseOid(value)) {
            std::vector<u_char> bytes(name->size() * sizeof(oid));
            std::memcpy(bytes.data(), name->data(), bytes.size());
            return EncodedValue{ASN_OBJECT_ID, std::move(bytes)};
        }
        return std::nullopt;
    case ASN_IPADDRESS: {
        in_addr address = {};
        // inet_pton needs a terminated string, which a string_view does not promise.
        const std::string text(value);
        if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
            return std::nullopt;
        }
        // s_addr is already in network order, so its bytes are copied as they stand.
        return EncodedValue{ASN_IPADDRESS, bytesOf(address.s_addr)};
    }
    case ASN_OCTET_STR:
    case ASN_OPAQUE:
        return EncodedValue{static_cast<u_char>(type),
                            std::vector<u_char>(value.begin(), value.end())};
    default:
        return std::nullopt;
    }
}

bool isIpv4Address(const std::string& text) {
    in_addr address = {};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace zuvozuri
