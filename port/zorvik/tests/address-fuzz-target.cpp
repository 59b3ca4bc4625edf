// The fuzz entry point: the address reader's promises, for the fixed-seed test and for libFuzzer.
#include "address-fuzz-target.h"

#include <optional>
#include <string_view>
#include <vector>

#include "address.h"
#include "testsupport/fuzz-driver.h"

namespace zorvik_fuzz {
namespace {

// The endpoint the rule of the connect gives a text, read apart from the reader's code: the text
// before the first ":" is the address, the text after it the port.
std::optional<zorvik::DeviceEndpoint> byTheRule(std::string_view text) {
    zorvik::DeviceEndpoint endpoint;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = text.substr(colon + 1);
        // The length test comes before the conversion, so std::stoul gets one to five digits and
        // can't throw. Leading zeros count as digits: "00080" is port 80, "000080" is refused.
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const unsigned long value = std::stoul(std::string(port));
        if (value < 1 || value > 65535) {
            return std::nullopt;
        }
        endpoint.port = static_cast<uint16_t>(value);
        text = text.substr(0, colon);
    }
    std::vector<std::string_view> parts;
    // One part more than there are dots, empty ones included: "1..2." gives "1", "", "2", "". With
    // no further dot, npos as the count takes the rest of the text.
    for (size_t start = 0;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() != 4) {
        return std::nullopt;
    }
    uint32_t address = 0;
    for (std::string_view part : parts) {
        // Fifteen digits fit an unsigned long long, so std::stoull below can't overflow.
        if (part.size() > 15 || part.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        // std::stoull throws on an empty string, so an empty part is given its 0 here.
        const unsigned long long value = part.empty() ? 0 : std::stoull(std::string(part));
        if (value > 255) {
            return std::nullopt;
        }
        address = (address << 8) | static_cast<uint32_t>(value);
    }
    endpoint.address = address;
    return endpoint;
}

// Two refusals count as the same; the !a test keeps an empty optional from being dereferenced.
bool same(const std::optional<zorvik::DeviceEndpoint>& a,
          const std::optional<zorvik::DeviceEndpoint>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->address == b->address && a->port == b->port));
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<zorvik::DeviceEndpoint> read = zorvik::parseDeviceAddress(text);
    if (!same(read, byTheRule(text))) {
        return read ? "an address taken that the rule refuses"
                    : "an address refused that the rule takes";
    }
    if (!read) {
        return "";
    }
    std::string written;
    // Shifts of 24, 16, 8 and 0 take the parts from the top byte down, with a dot after the first
    // three.
    for (int shift = 24; shift >= 0; shift -= 8) {
        written += std::to_string((read->address >> shift) & 0xFF) + (shift ? "." : "");
    }
    // The default port is left out, so the second read must supply it by itself.
    if (read->port != zorvik::kDevicePort) {
        written += ":" + std::to_string(read->port);
    }
    if (!same(zorvik::parseDeviceAddress(written), read)) {
        return "an address that does not read back as written";
    }
    return "";
}

} // namespace zorvik_fuzz

SUITE_FUZZ_ENTRY_POINT(zorvik_fuzz::check)
