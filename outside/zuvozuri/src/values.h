// Conversions between the client's message texts and net-snmp's objects, without any I/O.
#pragma once

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvozuri {

// Dotted decimal text (a leading "." allowed) into sub-identifiers; nothing for anything else
// or more than MAX_OID_LEN of them.
std::optional<std::vector<oid>> parseOid(std::string_view text);
std::string formatOid(const oid* name, size_t length);

// A reply value as the message carries it (see zuvozuri.h).
std::string replyValue(const netsnmp_variable_list& variable);

// A set value in the binary form net-snmp takes for its type; nothing for a type that cannot be
// set or a value that does not read as that type.
struct EncodedValue {
    u_char type;
    std::vector<u_char> bytes;
};
std::optional<EncodedValue> encodeSetValue(int type, std::string_view value);

// True for a dotted IPv4 address text.
bool isIpv4Address(const std::string& text);

} // namespace zuvozuri
