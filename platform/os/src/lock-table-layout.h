// The layout of the per-user lock table's mapping (see lock-table.cpp). Inside the lock layer
// and its tests only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lock-table.h"

namespace platform::os::detail {

inline constexpr const char* kTableName = "lock-table-1"; // the mapping's name
inline constexpr const char* kOwnersPrefix = "lock-";
inline constexpr const char* kOwnersName = "owners-1";

inline constexpr uint32_t kSlotBits = 12;
inline constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
inline constexpr uint32_t kProcessSlots = kSlotMask; // slot + 1 fills the low bits of an id
inline constexpr uint32_t kGenerationMask = (kLockWaiters - 1) >> kSlotBits;

inline constexpr uint32_t kRecordCount = 1u << 18;
inline constexpr uint32_t kOpenerCount = 1u << 18;
inline constexpr uint32_t kIndexSize = 1u << 19; // at most half full with every record in use
inline constexpr uint32_t kIndexEmpty = 0;
inline constexpr uint32_t kIndexGone = 0xFFFF'FFFFu;
inline constexpr uint32_t kNone = 0xFFFF'FFFFu;

inline constexpr size_t kTextBytes = 40;
inline constexpr size_t kMaxNameBytes = 4096;

enum : uint8_t { kFreeRecord = 0, kLockRecord = 1, kNameChunk = 2 };

struct Record {
    uint32_t word;    // lock records: the lock word
    uint32_t hash;    // lock records: hash of the whole name
    uint32_t openers; // lock records: first opener (index + 1)
    uint32_t next;    // lock record: first chunk; chunk: next chunk; free: next free (index + 1)
    uint32_t nameLen; // lock records: bytes of the name
    uint8_t kind;
    uint8_t reserved[3];
    char text[kTextBytes]; // the name's first bytes, or a chunk's share of it
};
static_assert(sizeof(Record) == 64, "a record is one cache line");

struct Opener {
    uint32_t record; // lock record (index + 1); 0 while free
    uint32_t owner;  // id of the process
    uint32_t next;   // next opener of the record, or next free opener (index + 1)
    uint32_t reserved;
};
static_assert(sizeof(Opener) == 16, "an opener record is 16 bytes");

struct Header {
    uint32_t tableLock;
    uint32_t recordHigh; // records from here on were never used
    uint32_t recordFree; // first free record below recordHigh (index + 1)
    uint32_t openerHigh;
    uint32_t openerFree;
    uint32_t indexUsed; // index entries naming a record
    uint32_t indexGone; // index entries of removed names
    uint32_t generation[kProcessSlots];
};

struct SharedLockTable {
    alignas(64) Header header;
    alignas(64) uint32_t index[kIndexSize];
    alignas(64) Record records[kRecordCount];
    alignas(64) Opener openers[kOpenerCount];
};

} // namespace platform::os::detail
