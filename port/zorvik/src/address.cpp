// Device address texts.
#include "address.h"

namespace zorvik {

namespace {
// Leading zeros count towards this length: twelve zeros followed by 255 still fit and read as 255.
constexpr std::size_t kMaxPartLength = 15; // the part buffer holds 16 bytes
constexpr std::size_t kMaxPortLength = 5;

// Five digits give at most 99999, so the sum cannot overflow before the range check. 09100 reads
// as 9100, while an empty text, as after a trailing colon, is refused.
std::optional<uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > kMaxPortLength)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace

std::optional<DeviceEndpoint> parseDeviceAddress(std::string_view text) {
    DeviceEndpoint endpoint;
    // Only the first colon splits the text; a second one lands in the port part and fails there as
    // a non-digit.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const auto port = parsePort(text.substr(colon + 1));
        if (!port)
            return std::nullopt;
        endpoint.port = *port;
        text = text.substr(0, colon);
    }
    uint32_t address = 0;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (++parts > 4 || part.size() > kMaxPartLength) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
            // Checked after each digit, so the value never gets beyond 2559 and cannot overflow
            // however long the part is.
            if (value > 255) {
                return std::nullopt;
            }
        }
        // The first part ends up in the top byte: parts 1, 2, 3 and 4 give 0x01020304.
        address = (address << 8) | value;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts != 4) {
        return std::nullopt;
    }
    endpoint.address = address;
    return endpoint;
}

} // namespace zorvik
