// Discovery records and the device-ID texts they carry.
#include <strings.h>

#include <cstring>

#include "finder.h"
#include "portsupport/global-memory.h"

namespace devfinder {
namespace {

// The device maker's IEEE-1284 manufacturer text.
constexpr const char* kDeviceMaker = "Veririd";
// Each device-ID value is taken into a 260-byte field.
constexpr std::size_t kFieldLimit = 259;

char* put(char*& cursor, std::string_view text) {
    char* start = cursor;
    if (!text.empty())
        std::memcpy(cursor, text.data(), text.size());
    cursor += text.size() + 1; // the block is zero-filled: the NUL is there
    return start;
}

} // namespace

DeviceIdTexts parseDeviceId(std::string_view id) {
    DeviceIdTexts t;
    bool haveManufacturer = false, haveDescription = false;
    std::size_t pos = 0;
    while (pos < id.size()) {
        std::size_t end = id.find(';', pos);
        if (end == std::string_view::npos)
            end = id.size();
        const std::string_view item = id.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = item.substr(0, colon + 1);
        const std::string_view value = item.substr(colon + 1, kFieldLimit);
        if (key == "MANUFACTURER:" || key == "MANUFACTURE:" || key == "MFG:") {
            if (!haveManufacturer)
                t.manufacturer = value;
            haveManufacturer = true;
        } else if (key == "MODEL:" || key == "MDL:") {
            if (!t.hasModel)
                t.model = value;
            t.hasModel = true;
        } else if (key == "DESCRIPTION:" || key == "DES:") {
            if (!haveDescription)
                t.description = value;
            haveDescription = true;
        }
    }
    return t;
}

int32_t localMakerFlag(std::string_view manufacturer) {
    const std::string text(manufacturer);
    return strcasecmp(text.c_str(), kDeviceMaker) == 0 ? 0 : -1;
}

DISCOVERY_RECORD* makeRecord(DWORD type, DWORD subtype, int32_t makerFlag, std::string_view address,
                             std::string_view extra, std::string_view model,
                             std::string_view description, std::string_view manufacturer) {
    const std::size_t size = sizeof(DISCOVERY_RECORD) + address.size() + extra.size() +
                             model.size() + description.size() + manufacturer.size() + 5;
    auto* record = static_cast<DISCOVERY_RECORD*>(
        portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, size));
    if (!record)
        return nullptr;
    record->size = static_cast<DWORD>(size);
    record->type = type;
    record->subtype = subtype;
    record->makerFlag = makerFlag;
    char* cursor = reinterpret_cast<char*>(record + 1);
    record->address = put(cursor, address);
    record->extra = put(cursor, extra);
    record->model = put(cursor, model);
    record->description = put(cursor, description);
    record->manufacturer = put(cursor, manufacturer);
    return record;
}

void freeRecord(DISCOVERY_RECORD* record) {
    if (record)
        portsupport::gmem::globalFree(record);
}

} // namespace devfinder
