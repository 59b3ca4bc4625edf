// Device address texts.
#include "address.h"

namespace zorvik {

namespace {
constexpr std::size_t kMaxPartLength = 15; // the part buffer holds 16 bytes
}

std::optional<uint32_t> parseDeviceAddress(std::string_view text) {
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
            if (value > 255) {
                return std::nullopt;
            }
        }
        address = (address << 8) | value;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts != 4) {
        return std::nullopt;
    }
    return address;
}

} // namespace zorvik
