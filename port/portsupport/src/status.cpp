// The status exports: the parsed blocks of a reply become STATUS_BUFFER records in global memory,
// each code rated through the status tables loaded for the call.
#include <cstring>

#include "internal.h"
#include "portsupport/global-memory.h"
#include "portsupport/status.h"
#include "status-parse.h"
#include "status-tables.h"

namespace portsupport::detail {
namespace {

namespace gmem = portsupport::gmem;

// A fixed, zero-filled block of the given size; its handle is its address.
void* allocateRecord(std::size_t bytes) {
    return gmem::globalAlloc(gmem::kZeroInit, bytes);
}

STATUS_ENTRY* buildEntry(const ParsedStatusEntry& e, const StatusTables& tables, uint32_t online) {
    const std::size_t bytes = sizeof(STATUS_ENTRY) + (e.hasText ? e.text.size() + 1 : 0);
    auto* entry = static_cast<STATUS_ENTRY*>(allocateRecord(bytes));
    if (!entry)
        return nullptr;
    entry->size = static_cast<DWORD>(bytes);
    entry->index = e.index;
    entry->code = e.code;
    const auto rating = rateStatusCode(tables, e.code, online);
    entry->level = rating.found ? rating.level : 0;
    if (e.hasText) {
        char* text = reinterpret_cast<char*>(entry + 1);
        std::memcpy(text, e.text.data(), e.text.size());
        entry->text = text;
        entry->textLength = static_cast<DWORD>(e.text.size());
    }
    return entry;
}

// The record of one block, or null when its block cannot be allocated. An entry that cannot be
// allocated ends the record's entries there.
STATUS_BUFFER* buildRecord(const ParsedStatusBlock& block, const StatusTables& tables) {
    const ParsedStatusEntry& first = block.entries.front();
    const std::size_t bytes = sizeof(STATUS_BUFFER) + first.text.size() + 1;
    auto* record = static_cast<STATUS_BUFFER*>(allocateRecord(bytes));
    if (!record)
        return nullptr;
    record->size = static_cast<DWORD>(bytes);
    record->code = first.code;
    const auto rating = rateStatusCode(tables, first.code, block.online);
    record->level = rating.found ? rating.level : 0;
    char* display = reinterpret_cast<char*>(record + 1);
    std::memcpy(display, first.text.data(), first.text.size());
    record->display = display;
    record->displayLength = static_cast<DWORD>(first.text.size());
    record->online = block.online;
    record->kind = block.kind;
    STATUS_ENTRY** tail = &record->entries;
    for (std::size_t i = 1; i < block.entries.size(); ++i) {
        STATUS_ENTRY* entry = buildEntry(block.entries[i], tables, block.online);
        if (!entry)
            break;
        *tail = entry;
        tail = &entry->next;
    }
    return record;
}

void freeRecords(STATUS_BUFFER* list) {
    while (list && gmem::isLive(list)) {
        STATUS_BUFFER* next = list->next;
        STATUS_ENTRY* entry = list->entries;
        while (entry && gmem::isLive(entry)) {
            STATUS_ENTRY* following = entry->next;
            gmem::globalFree(entry);
            entry = following;
        }
        gmem::globalFree(list);
        list = next;
    }
}

} // namespace
} // namespace portsupport::detail

using namespace portsupport::detail;

SUITE_API BOOL GetStatusCodeFromReadData(int* format, const char* data, DWORD length,
                                         STATUS_BUFFER** list, int* count, int* pages) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (pages)
            *pages = 0;
        if (!data || length == 0 || !list) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        *list = nullptr;
        if (count)
            *count = 0;
        const ParsedStatusReply reply = parseStatusReply(std::string_view(data, length));
        if (pages)
            *pages = reply.pages;
        if (reply.blocks.empty()) {
            platform::os::setLastError(platform::os::kErrorSuccess);
            return FALSE;
        }
        const StatusTables tables = currentStatusTables();
        STATUS_BUFFER* head = nullptr;
        STATUS_BUFFER** tail = &head;
        int built = 0;
        try {
            for (const auto& block : reply.blocks) {
                STATUS_BUFFER* record = buildRecord(block, tables);
                if (!record)
                    continue;
                *tail = record;
                tail = &record->next;
                ++built;
            }
        } catch (...) {
            freeRecords(head);
            throw;
        }
        if (built == 0) {
            platform::os::setLastError(platform::os::kErrorNotEnoughMemory);
            return FALSE;
        }
        *list = head;
        if (count)
            *count = built;
        if (format)
            *format = STATUS_FORMAT_RECORDS;
        platform::os::setLastError(platform::os::kErrorSuccess);
        return TRUE;
    });
}

SUITE_API BOOL StatusBufferFree(STATUS_BUFFER* list) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!list) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        freeRecords(list);
        return TRUE;
    });
}

SUITE_API BOOL GetStatusLevel(DWORD code, DWORD online, STATUS_RATING* out) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!out) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        const auto rating = rateStatusCode(currentStatusTables(), code, online);
        out->code = code;
        out->category = rating.category;
        out->level = rating.level;
        return rating.found ? TRUE : FALSE;
    });
}
