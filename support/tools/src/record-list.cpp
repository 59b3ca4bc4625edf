// Record lists: heap heads and records with their signature and link marks, walked under the
// process-wide list lock. Beside the heads (whose layout is public) the library keeps where each
// list ends, so that appends and reads of the last record do not walk the list.
#include "record-list.h"
#include "platform/os/export-guard.h"

#include <cstdlib>
#include <unordered_map>

#include "semaphore-table.h"
#include "tools/semaphore.h"
#include "tools/text.h"

namespace tools {

namespace {

constexpr uint32_t kListLockTries = 60;
constexpr size_t kMarkLen = 8;
// len, link mark and next pointer around the data.
constexpr size_t kItemOverhead = sizeof(DWORD) + kMarkLen + sizeof(void*);

BYTE* bytesOf(HEAPMNGR_ITEM* item) {
    return reinterpret_cast<BYTE*>(item);
}
const BYTE* bytesOf(const HEAPMNGR_ITEM* item) {
    return reinterpret_cast<const BYTE*>(item);
}

DWORD lenOf(const HEAPMNGR_ITEM* item) {
    return item->len;
}
const BYTE* dataOf(const HEAPMNGR_ITEM* item) {
    return bytesOf(item) + sizeof(DWORD);
}

// Whether 8 bytes read an all-letter text of 8 characters, ignoring case. With letters alone,
// setting the bit that tells a capital from a small letter in every byte is enough: only the
// two cases of a letter give its small letter so.
bool isLetters8NoCase(const void* bytes, const char (&letters)[9]) {
    constexpr uint64_t kSmall = 0x2020202020202020ull;
    uint64_t have = 0;
    uint64_t want = 0;
    std::memcpy(&have, bytes, 8);
    std::memcpy(&want, letters, 8);
    return (have | kSmall) == (want | kSmall);
}

bool markOk(const HEAPMNGR_ITEM* item) {
    return isLetters8NoCase(dataOf(item) + lenOf(item), HEAPMNGR_LINK_MARK);
}

HEAPMNGR_ITEM* nextOf(const HEAPMNGR_ITEM* item) {
    HEAPMNGR_ITEM* next = nullptr;
    std::memcpy(&next, dataOf(item) + lenOf(item) + kMarkLen, sizeof next);
    return next;
}

void setNext(HEAPMNGR_ITEM* item, HEAPMNGR_ITEM* next) {
    std::memcpy(bytesOf(item) + sizeof(DWORD) + lenOf(item) + kMarkLen, &next, sizeof next);
}

HEAPMNGR_ITEM* newItem(const void* data, DWORD len) {
    auto* item = static_cast<HEAPMNGR_ITEM*>(std::calloc(1, len + kItemOverhead));
    if (!item) {
        return nullptr;
    }
    item->len = len;
    std::memcpy(bytesOf(item) + sizeof(DWORD), data, len);
    std::memcpy(bytesOf(item) + sizeof(DWORD) + len, HEAPMNGR_LINK_MARK, kMarkLen);
    return item;
}

void freeItem(HEAPMNGR_ITEM* item) {
    std::memset(item, 0, lenOf(item) + kItemOverhead);
    std::free(item);
}

// The last record of every list this library made, with the count it had then. Changed only
// under the list lock, by the operations that change the lists.
struct ListEnd {
    HEAPMNGR_ITEM* last;
    DWORD count;
};

std::unordered_map<const HEAPMNGR_HEAD*, ListEnd>& listEnds() {
    static auto* ends = new std::unordered_map<const HEAPMNGR_HEAD*, ListEnd>; // kept until exit
    return *ends;
}

void noteEnd(const HEAPMNGR_HEAD* head, HEAPMNGR_ITEM* last) {
    listEnds()[head] = ListEnd{last, head->count};
}

void freeHead(HEAPMNGR_HEAD** list) {
    listEnds().erase(*list);
    std::memset(*list, 0, sizeof(HEAPMNGR_HEAD));
    std::free(*list);
    *list = nullptr;
}

// Copies a record into out (zero-filled over outSize); false when it does not fit.
bool copyOut(const HEAPMNGR_ITEM* item, void* out, DWORD outSize) {
    if (lenOf(item) > outSize) {
        return false;
    }
    std::memcpy(out, dataOf(item), lenOf(item));
    return true;
}

// The last record and the one before it; the walk never goes beyond count records.
HEAPMNGR_ITEM* walkToLast(const HEAPMNGR_HEAD* head, HEAPMNGR_ITEM** before) {
    HEAPMNGR_ITEM* prev = nullptr;
    HEAPMNGR_ITEM* item = head->first;
    for (DWORD steps = 1; item && steps < head->count; ++steps) {
        HEAPMNGR_ITEM* next = nextOf(item);
        if (!next) {
            break;
        }
        prev = item;
        item = next;
    }
    if (before) {
        *before = prev;
    }
    return item;
}

// The last record as noted, when the note still fits the list: the count is the same, and the
// record ends the list with its link mark intact. Null otherwise.
HEAPMNGR_ITEM* notedLast(const HEAPMNGR_HEAD* head) {
    auto it = listEnds().find(head);
    if (it == listEnds().end() || it->second.count != head->count || !it->second.last) {
        return nullptr;
    }
    HEAPMNGR_ITEM* last = it->second.last;
    return markOk(last) && !nextOf(last) ? last : nullptr;
}

// The last record of a list that has records, from the note or else by a walk.
HEAPMNGR_ITEM* lastOf(const HEAPMNGR_HEAD* head) {
    HEAPMNGR_ITEM* last = notedLast(head);
    if (!last) {
        last = walkToLast(head, nullptr);
        noteEnd(head, last);
    }
    return last;
}

// Unlinks item (after prev, or the first record), frees it, and frees the head with the last
// record.
void dropRecord(HEAPMNGR_HEAD** list, HEAPMNGR_ITEM* prev, HEAPMNGR_ITEM* item) {
    HEAPMNGR_HEAD* head = *list;
    HEAPMNGR_ITEM* next = nextOf(item);
    const bool wasLast = !next;
    if (prev) {
        setNext(prev, next);
    } else {
        head->first = next;
    }
    freeItem(item);
    if (!head->first) {
        freeHead(list);
        return;
    }
    HEAPMNGR_ITEM* last = wasLast ? prev : notedLast(head);
    --head->count;
    if (last) {
        noteEnd(head, last);
    } else {
        listEnds().erase(head);
    }
}

// Zero-fills out, then runs body(head) on a recognised list that has records, under the list
// lock. 0 for bad arguments, an unrecognised list or the lock not taken; a list without records
// is freed (the owner's pointer becomes NULL) with 0.
template <typename Body>
DWORD onListWithOutput(HEAPMNGR_HEAD** list, void* out, DWORD outSize, Body body) {
    if (!out || outSize == 0) {
        return 0;
    }
    std::memset(out, 0, outSize);
    if (!list) {
        return 0;
    }
    ListLock lock;
    if (!lock.held() || !isListHead(*list)) {
        return 0;
    }
    if (!(*list)->first) {
        freeHead(list);
        return 0;
    }
    return body(*list);
}

} // namespace

ListLock::ListLock() {
    SemaphoreTable& table = processLockTable();
    // Registered by the first list operation (and again after the table was switched off and
    // on); an entry on a name not registered takes nothing and says so.
    EntryResult r = table.entry(HEAP_SEMAPHORE_CONTROL, kListLockTries);
    if (r == EntryResult::Unknown && table.create(HEAP_SEMAPHORE_CONTROL, LockKind::Pinned)) {
        r = table.entry(HEAP_SEMAPHORE_CONTROL, kListLockTries);
    }
    m_held = r == EntryResult::Taken;
}

ListLock::~ListLock() {
    if (m_held) {
        processLockTable().leave(HEAP_SEMAPHORE_CONTROL);
    }
}

bool isListHead(const void* p) {
    return p && isLetters8NoCase(p, HEAPMNGR_SIGNATURE);
}

std::vector<std::string> listRecordsLocked(const HEAPMNGR_HEAD* head, size_t maxLen) {
    std::vector<std::string> records;
    if (!isListHead(head)) {
        return records;
    }
    DWORD steps = 0;
    for (const HEAPMNGR_ITEM* item = head->first; item && steps < head->count;
         item = nextOf(item), ++steps) {
        if (!markOk(item) || lenOf(item) > maxLen) {
            break;
        }
        records.emplace_back(reinterpret_cast<const char*>(dataOf(item)), lenOf(item));
    }
    return records;
}

} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;
using tools::isListHead;
using tools::ListLock;

SUITE_API BOOL AllocHeapAreaAndSetData(HEAPMNGR_HEAD** list, const void* data, DWORD len) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!list || !data || len == 0) {
            return 0;
        }
        ListLock lock;
        if (!lock.held()) {
            return 0;
        }
        HEAPMNGR_HEAD* head = *list;
        if (head && !isListHead(head)) {
            return 0;
        }
        bool created = false;
        if (!head) {
            head = static_cast<HEAPMNGR_HEAD*>(std::calloc(1, sizeof(HEAPMNGR_HEAD)));
            if (!head) {
                return 0;
            }
            created = true;
        }
        auto giveUp = [&]() -> BOOL {
            if (created) {
                tools::freeHead(&head);
            }
            return 0;
        };
        std::memcpy(head->signature, HEAPMNGR_SIGNATURE, 8);
        // The end comes from the note kept for the list. A list without a fitting note (one
        // changed behind the library's back) is walked, checking every link mark; a broken list
        // is not appended to.
        HEAPMNGR_ITEM* last = head->first ? tools::notedLast(head) : nullptr;
        if (head->first && !last) {
            DWORD steps = 0;
            for (HEAPMNGR_ITEM* item = head->first; item; item = tools::nextOf(item)) {
                if (!tools::markOk(item) || ++steps > head->count) {
                    return giveUp();
                }
                last = item;
            }
        }
        HEAPMNGR_ITEM* item = tools::newItem(data, len);
        if (!item) {
            return giveUp();
        }
        if (last) {
            tools::setNext(last, item);
        } else {
            head->first = item;
        }
        ++head->count;
        tools::noteEnd(head, item);
        *list = head;
        return 1;
    });
}

SUITE_API DWORD FetchHeapData(HEAPMNGR_HEAD** cursor, void* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!out || outSize == 0) {
            return 0;
        }
        std::memset(out, 0, outSize);
        if (!cursor || !*cursor) {
            return 0;
        }
        ListLock lock;
        if (!lock.held()) {
            return 0;
        }
        HEAPMNGR_ITEM* item = nullptr;
        if (isListHead(*cursor)) {
            item = (*cursor)->first;
            *cursor = reinterpret_cast<HEAPMNGR_HEAD*>(item);
        } else {
            item = reinterpret_cast<HEAPMNGR_ITEM*>(*cursor);
        }
        if (!item || !tools::markOk(item) || !tools::copyOut(item, out, outSize)) {
            return 0;
        }
        *cursor = reinterpret_cast<HEAPMNGR_HEAD*>(tools::nextOf(item));
        return tools::lenOf(item);
    });
}

SUITE_API DWORD FetchAndFreeHeapData(HEAPMNGR_HEAD** list, void* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        return tools::onListWithOutput(list, out, outSize, [&](HEAPMNGR_HEAD* head) -> DWORD {
            HEAPMNGR_ITEM* item = head->first;
            if (!tools::copyOut(item, out, outSize)) {
                return 0;
            }
            const DWORD len = tools::lenOf(item);
            tools::dropRecord(list, nullptr, item);
            return len;
        });
    });
}

SUITE_API DWORD FetchHeapLastData(HEAPMNGR_HEAD** list, void* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        return tools::onListWithOutput(list, out, outSize, [&](HEAPMNGR_HEAD* head) -> DWORD {
            HEAPMNGR_ITEM* last = tools::lastOf(head);
            return tools::copyOut(last, out, outSize) ? tools::lenOf(last) : 0;
        });
    });
}

SUITE_API DWORD FetchAndFreeHeapLastData(HEAPMNGR_HEAD** list, void* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        return tools::onListWithOutput(list, out, outSize, [&](HEAPMNGR_HEAD* head) -> DWORD {
            // The record before the last is only found by a walk: the records link forwards.
            HEAPMNGR_ITEM* before = nullptr;
            HEAPMNGR_ITEM* last = tools::walkToLast(head, &before);
            if (!tools::copyOut(last, out, outSize)) {
                return 0;
            }
            const DWORD len = tools::lenOf(last);
            tools::dropRecord(list, before, last);
            return len;
        });
    });
}

SUITE_API DWORD SearchAndFreeHeapData(HEAPMNGR_HEAD** list, const void* key, DWORD keyLen,
                                      void* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!key || keyLen == 0 || !list) {
            return 0;
        }
        ListLock lock;
        if (!lock.held() || !isListHead(*list)) {
            return 0;
        }
        HEAPMNGR_HEAD* head = *list;
        HEAPMNGR_ITEM* prev = nullptr;
        HEAPMNGR_ITEM* item = head->first;
        DWORD steps = 0;
        for (; item && steps < head->count; prev = item, item = tools::nextOf(item), ++steps) {
            if (tools::lenOf(item) >= keyLen &&
                std::memcmp(tools::dataOf(item), key, keyLen) == 0) {
                break;
            }
        }
        if (!item || steps >= head->count) {
            return 0;
        }
        DWORD result = 0;
        if (out && outSize >= tools::lenOf(item)) {
            std::memset(out, 0, outSize);
            std::memcpy(out, tools::dataOf(item), tools::lenOf(item));
            result = tools::lenOf(item);
        }
        tools::dropRecord(list, prev, item);
        return result;
    });
}

SUITE_API int FreeHeapArea(HEAPMNGR_HEAD** list) {
    return guarded(kResultOnly, 0, [&] {
        if (!list) {
            return 0;
        }
        ListLock lock;
        if (!lock.held() || !isListHead(*list)) {
            return 0;
        }
        HEAPMNGR_HEAD* head = *list;
        HEAPMNGR_ITEM* item = head->first;
        for (DWORD steps = 0; item && steps < head->count; ++steps) {
            HEAPMNGR_ITEM* next = tools::nextOf(item);
            tools::freeItem(item);
            item = next;
        }
        tools::freeHead(list);
        return 0;
    });
}

SUITE_API BOOL IsHeapAddress(const void* pointer) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!pointer) {
            return 0;
        }
        ListLock lock;
        return lock.held() && isListHead(pointer) ? 1 : 0;
    });
}
