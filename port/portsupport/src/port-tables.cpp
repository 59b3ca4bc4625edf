// Port tables of the port typing.
#include "port-tables.h"

#include <strings.h>

#include <cstdio>

#include "platform/os/profile.h"
#include "portsupport/portsupport.h"

namespace portsupport::detail {
namespace {

struct TypeName {
    const char* name;
    uint32_t value;
};

// Searched from the top by portTypeValue without regard to case, so port_usb in a settings file
// also matches. A type missing here cannot be named in a file, and a line using it is dropped.
constexpr TypeName kTypeNames[] = {
    {"PORT_ILLIGAL", PORT_ILLIGAL},
    {"PORT_LPT", PORT_LPT},
    {"PORT_COM", PORT_COM},
    {"PORT_USB", PORT_USB},
    {"PORT_SHAREPRINTER", PORT_SHAREPRINTER},
    {"PORT_NETWORK", PORT_NETWORK},
    {"PORT_QORUSB", PORT_QORUSB},
    {"PORT_MSUSB", PORT_MSUSB},
    {"PORT_DIRECT_IP", PORT_DIRECT_IP},
    {"PORT_LPRUTY", PORT_LPRUTY},
    {"PORT_MSLPR", PORT_MSLPR},
    {"PORT_IPP", PORT_IPP},
    {"PORT_QORIP", PORT_QORIP},
    {"PORT_JCIIP", PORT_JCIIP},
    {"PORT_ESIIP", PORT_ESIIP},
    {"PORT_JCLPR", PORT_JCLPR},
    {"PORT_IPPJCL", PORT_IPPJCL},
    {"PORT_IPXSPX", PORT_IPXSPX},
    {"PORT_ESIIPX", PORT_ESIIPX},
};

// Longest first field a line may have, in bytes after quotes and escapes are resolved. A longer
// one rejects the whole line; it is not cut short.
constexpr std::size_t kTextLimit = 39;
// Misses in a row that are tolerated: the 31st ends the reading, which bounds the look-ups when
// Number is far larger than the list.
constexpr int kMissLimit = 30;

// The next token of a line, or nothing at its end.
std::optional<std::string> nextToken(std::string_view line, std::size_t& pos) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos < line.size() && blank(line[pos]))
        ++pos;
    // Nothing means the end of the line, whereas a quoted empty field ("") comes back as an empty
    // token and keeps its position.
    if (pos >= line.size())
        return std::nullopt;
    std::string token;
    bool quoted = false;
    while (pos < line.size()) {
        char c = line[pos];
        if (c == '\\' && pos + 1 < line.size()) {
            token += line[pos + 1];
            pos += 2;
            continue;
        }
        // Quotes only switch blank handling and never end a token: a"b c"d is the one token ab cd.
        // An unclosed quote runs to the end of the line.
        if (c == '"') {
            quoted = !quoted;
            ++pos;
            continue;
        }
        if (!quoted && blank(c))
            break;
        token += c;
        ++pos;
    }
    return token;
}

} // namespace

std::optional<uint32_t> portTypeValue(std::string_view name) {
    // strcasecmp needs a terminating NUL, which a string_view does not promise.
    const std::string n(name);
    for (const auto& t : kTypeNames)
        if (strcasecmp(t.name, n.c_str()) == 0)
            return t.value;
    return std::nullopt;
}

std::vector<std::string> settingsTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (auto token = nextToken(line, pos))
        tokens.push_back(std::move(*token));
    return tokens;
}

// A line reads like "USB Port" PORT_USB PORT_MSUSB; tokens after the third are ignored. Both types
// must be known names, or the line yields nothing.
std::optional<PortTableEntry> parsePortTableLine(std::string_view line) {
    const auto tokens = settingsTokens(line);
    if (tokens.size() < 3 || tokens[0].empty() || tokens[0].size() > kTextLimit)
        return std::nullopt;
    auto t = portTypeValue(tokens[1]);
    auto s = portTypeValue(tokens[2]);
    if (!t || !s)
        return std::nullopt;
    return PortTableEntry{tokens[0], *t, *s};
}

// keyPattern must take exactly one int, since it is used as the snprintf format: MND%03d with 7
// gives MND007. Keys count from 1, and a Number that is absent, zero or negative gives an empty
// table.
std::vector<PortTableEntry> readPortTable(const std::string& file, const char* header,
                                          const char* dataSection, const char* keyPattern) {
    std::vector<PortTableEntry> table;
    const int count =
        static_cast<int>(platform::os::getPrivateProfileInt(header, "Number", 0, file.c_str()));
    int misses = 0;
    for (int i = 1; i <= count && misses <= kMissLimit; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, keyPattern, i);
        auto value = platform::os::profileValue(file, dataSection, key);
        auto entry = value ? parsePortTableLine(*value) : std::nullopt;
        if (!entry) {
            ++misses;
            continue;
        }
        // Only consecutive misses count, so scattered gaps or bad lines never stop the reading.
        misses = 0;
        table.push_back(std::move(*entry));
    }
    return table;
}

// The descriptions the spooler layer gives its ports (platform/spooler), and those of the
// device maker's and other firms' port monitors that a settings file may also list.
const std::vector<PortTableEntry>& builtInMonitorTable() {
    static const std::vector<PortTableEntry> table = {
        {"Virtual printer port for USB", PORT_USB, PORT_MSUSB},
        {"Veririd USB Port", PORT_USB, PORT_QORUSB},
        {"Standard TCP/IP Port", PORT_NETWORK, PORT_MSLPR},
        {"Internet Port", PORT_NETWORK, PORT_IPP},
        {"Veririd LPR Port", PORT_NETWORK, PORT_LPRUTY},
        {"Veririd IP Port", PORT_NETWORK, PORT_QORIP},
        {"Veririd Network LPR Port", PORT_NETWORK, PORT_JCIIP},
        {"Veririd Network IP Monitor", PORT_NETWORK, PORT_ESIIP},
        {"VERIRID Network IP Monitor", PORT_NETWORK, PORT_ESIIP},
        {"LPR Port", PORT_NETWORK, PORT_MSLPR},
        {"Network LPR Monitor", PORT_NETWORK, PORT_JCLPR},
        {"Network IPP Port", PORT_NETWORK, PORT_IPPJCL},
        {"Veririd Network IPX/SPX Monitor", PORT_NETWORK, PORT_ESIIPX},
        {"VERIRID Network IPX/SPX Monitor", PORT_NETWORK, PORT_ESIIPX},
    };
    return table;
}

const std::vector<PortTableEntry>& builtInPortNameTable() {
    static const std::vector<PortTableEntry> table = {
        {"LPT", PORT_LPT, PORT_LPT},
        {"VQ1USB", PORT_USB, PORT_QORUSB},
        {"USB", PORT_USB, PORT_MSUSB},
        {"QORLPR", PORT_NETWORK, PORT_LPRUTY},
        {"\\\\", PORT_SHAREPRINTER, PORT_SHAREPRINTER},
    };
    return table;
}

// One valid line in the file is enough to replace the built-in table entirely; the two are never
// merged.
std::vector<PortTableEntry> monitorTable(const std::string& file) {
    auto table = readPortTable(file, "MNHeader", "MNData", "MND%03d");
    return table.empty() ? builtInMonitorTable() : table;
}

std::vector<PortTableEntry> portNameTable(const std::string& file) {
    auto table = readPortTable(file, "PNHeader", "PNData", "PND%03d");
    return table.empty() ? builtInPortNameTable() : table;
}

} // namespace portsupport::detail
