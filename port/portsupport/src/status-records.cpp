// Status record lists: parsed blocks become STATUS_BUFFER records in fixed global memory, each
// with its STATUS_ENTRY chain; StatusBufferFree gives a list back.
#include <cstring>

#include "internal.h"
#include "portsupport/global-memory.h"
#include "portsupport/shared.h"
#include "portsupport/status.h"

namespace portsupport::shared {
namespace {

namespace gmem = portsupport::gmem;

// A fixed, zero-filled block of the given size; its handle is its address.
void* allocateRecord(std::size_t bytes) {
    return gmem::globalAlloc(gmem::kZeroInit, bytes);
}

// A missing callback and a callback without an answer both give level 0, so a record's level 0 can
// also mean that its code was not rated.
uint32_t levelOf(const StatusRecordOptions& options, uint32_t code, uint32_t online) {
    if (!options.level)
        return 0;
    return options.level(code, online).value_or(0);
}

STATUS_ENTRY* buildEntry(const ParsedStatusEntry& e, const StatusRecordOptions& options,
                         uint32_t online) {
    // The text shares the entry's block, right behind the struct, with one byte more for its
    // terminator: a text of 5 characters takes sizeof(STATUS_ENTRY) + 6 bytes. Freeing the entry
    // therefore frees its text too, and the text must not be freed by itself.
    const std::size_t bytes = sizeof(STATUS_ENTRY) + (e.hasText ? e.text.size() + 1 : 0);
    auto* entry = static_cast<STATUS_ENTRY*>(allocateRecord(bytes));
    if (!entry)
        return nullptr;
    entry->size = static_cast<DWORD>(bytes);
    entry->index = e.index;
    entry->code = e.code;
    entry->level = levelOf(options, e.code, online);
    if (e.hasText) {
        char* text = reinterpret_cast<char*>(entry + 1);
        // Only the characters are copied; the terminator is the last byte of the zero-filled
        // block.
        std::memcpy(text, e.text.data(), e.text.size());
        entry->text = text;
        entry->textLength = static_cast<DWORD>(e.text.size());
    }
    return entry;
}

// The record of one block, or null when its block cannot be allocated. An entry that cannot be
// allocated ends the record's entries there.
STATUS_BUFFER* buildRecord(const ParsedStatusBlock& block, const StatusRecordOptions& options) {
    // The block must have at least one entry; buildStatusRecords skips empty blocks before it
    // calls this.
    const ParsedStatusEntry& first = block.entries.front();
    // With nullDisplayWhenNone set, a status without text keeps the null display pointer of the
    // zero-filled block.
    const bool display = first.hasText || !options.nullDisplayWhenNone;
    const std::size_t bytes = sizeof(STATUS_BUFFER) + (display ? first.text.size() + 1 : 0);
    auto* record = static_cast<STATUS_BUFFER*>(allocateRecord(bytes));
    if (!record)
        return nullptr;
    record->size = static_cast<DWORD>(bytes);
    record->code = first.code;
    record->level = levelOf(options, first.code, block.online);
    if (display) {
        char* text = reinterpret_cast<char*>(record + 1);
        std::memcpy(text, first.text.data(), first.text.size());
        record->display = text;
        record->displayLength = static_cast<DWORD>(first.text.size());
    }
    record->online = block.online;
    record->kind = block.kind;
    // The tail is the address of the link to fill next, so the first entry needs no special case.
    // The last link stays null from the zero fill and ends the chain.
    STATUS_ENTRY** tail = &record->entries;
    // Entry 0 is the status and already sits in the record itself, so the chain starts with entry
    // 1.
    for (std::size_t i = 1; i < block.entries.size(); ++i) {
        STATUS_ENTRY* entry = buildEntry(block.entries[i], options, block.online);
        if (!entry)
            break;
        *tail = entry;
        tail = &entry->next;
    }
    return record;
}

} // namespace

STATUS_BUFFER* buildStatusRecords(const std::vector<ParsedStatusBlock>& blocks,
                                  const StatusRecordOptions& options, int* built) {
    STATUS_BUFFER* head = nullptr;
    STATUS_BUFFER** tail = &head;
    int count = 0;
    try {
        for (const auto& block : blocks) {
            if (block.entries.empty())
                continue;
            // A block whose record cannot be allocated is skipped and the later ones are still
            // tried, so the count may be smaller than the number of blocks.
            STATUS_BUFFER* record = buildRecord(block, options);
            if (!record)
                continue;
            *tail = record;
            tail = &record->next;
            ++count;
        }
    } catch (...) {
        // The caller never receives head when an exception leaves, so the records linked so far
        // are given back here.
        freeStatusRecords(head);
        throw;
    }
    if (built)
        *built = count;
    return head;
}

void freeStatusRecords(STATUS_BUFFER* list) {
    while (list && gmem::isLive(list)) {
        // Both links are read before the block that holds them is freed. The walk ends at the
        // first pointer that gmem does not report as live.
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

} // namespace portsupport::shared

SUITE_API BOOL StatusBufferFree(STATUS_BUFFER* list) {
    return portsupport::detail::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!list) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        portsupport::shared::freeStatusRecords(list);
        return TRUE;
    });
}
