// Discovery records.
#include <strings.h>

#include <cstring>

#include "finder.h"
#include "platform/devnode/device-id.h"
#include "portsupport/global-memory.h"

namespace devfinder {
namespace {

// The cursor is taken by reference and left one past the text's NUL, so successive calls pack
// texts without gaps. An empty view may hold a null pointer, so memcpy is skipped for it, yet it
// still takes one byte.
char* put(char*& cursor, std::string_view text) {
    char* start = cursor;
    if (!text.empty())
        std::memcpy(cursor, text.data(), text.size());
    cursor += text.size() + 1; // the block is zero-filled: the NUL is there
    return start;
}

} // namespace

int32_t localMakerFlag(std::string_view manufacturer) {
    // A view need not end with a NUL, which strcasecmp needs, hence the copy.
    const std::string text(manufacturer);
    return strcasecmp(text.c_str(), platform::devnode::kDeviceMaker) == 0 ? 0 : -1;
}

DISCOVERY_RECORD* makeRecord(DWORD type, DWORD subtype, int32_t makerFlag, std::string_view address,
                             std::string_view extra, std::string_view model,
                             std::string_view description, std::string_view manufacturer) {
    // The 5 counts one NUL for each text: "USB001", "", "Y", "Z" and "X" need 6+0+1+1+1+5 = 14
    // bytes after the struct.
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
    // The texts start right behind the struct, and the order of the put calls fixes their layout.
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
