// The fields of an IEEE-1284 device ID.
#include "platform/devnode/device-id.h"

#include <algorithm>
#include <cctype>

namespace platform::devnode {
namespace {

// Walks a device ID text once and copies the items it knows into DeviceIdFields. A table pairs
// each key name with a pointer to the member it fills, so several spellings share one field and a
// further spelling takes just one more row. No text counts as an error: whatever is not recognised
// is passed over and leaves its field unset.
struct KeyName {
    std::string_view name;
    std::optional<std::string> DeviceIdFields::*field;
};

constexpr KeyName kKeyNames[] = {
    {"MFG", &DeviceIdFields::manufacturer},
    {"MANUFACTURER", &DeviceIdFields::manufacturer},
    {"MANUFACTURE", &DeviceIdFields::manufacturer},
    {"MDL", &DeviceIdFields::model},
    {"MODEL", &DeviceIdFields::model},
    {"DES", &DeviceIdFields::description},
    {"DESCRIPTION", &DeviceIdFields::description},
    {"SN", &DeviceIdFields::serial},
    {"SERN", &DeviceIdFields::serial},
    {"SERIALNUMBER", &DeviceIdFields::serial},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

DeviceIdFields parseDeviceId(std::string_view id, DeviceIdKeys keys, std::size_t valueLimit) {
    DeviceIdFields fields;
    std::size_t pos = 0;
    while (pos < id.size()) {
        std::size_t end = id.find(';', pos);
        if (end == std::string_view::npos)
            end = id.size();
        const std::string_view item = id.substr(pos, end - pos);
        // When the last item has no ';', pos lands one past the size, which ends the loop.
        pos = end + 1;
        // Only the first colon divides the item; later ones stay in the value.
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Trimming touches the key alone, so blanks around the value are kept even in Lenient
        // mode.
        const std::string_view key =
            keys == DeviceIdKeys::Lenient ? trimmed(item.substr(0, colon)) : item.substr(0, colon);
        for (const KeyName& k : kKeyNames) {
            if (keys == DeviceIdKeys::Exact ? key == k.name : equalsNoCase(key, k.name)) {
                std::optional<std::string>& field = fields.*k.field;
                // An empty value also counts as set. "MDL:A;MODEL:B;" gives the model "A", and
                // "MDL:;MODEL:B;" gives "". With nothing after the colon, substr starts at the
                // item's end, which is allowed and yields "".
                if (!field)
                    field = std::string(item.substr(colon + 1, valueLimit));
                break;
            }
        }
    }
    return fields;
}

} // namespace platform::devnode
