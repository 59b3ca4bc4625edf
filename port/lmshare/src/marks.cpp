// Presence and operation marks, and their holders.
#include "marks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lmshare {

namespace {

// Free has to be 0, because slots are freed, and a new table is set up, by filling the memory with
// zeros.
constexpr uint32_t kSlotFree = 0;
constexpr uint32_t kSlotLive = 1;
// Marks a holder found dead whose marks are still in the block. liveMarks passes over such a slot,
// while validSlot still accepts it so that it can be withdrawn.
constexpr uint32_t kSlotDying = 2;

// Picks the counter for a mask: 0x0C gives 2. A mask of 0 would give 32, so the callers test for 0
// first.
uint32_t lowestBitIndex(uint32_t bits) {
    return static_cast<uint32_t>(std::countr_zero(bits));
}

// Refuses the -1 of a handle that got no slot, so its calls to the record and withdraw functions
// do nothing.
bool validSlot(const HolderTable& table, int slot) {
    return slot >= 0 && slot < static_cast<int>(kHolderSlots) &&
           table.slots[slot].inUse != kSlotFree;
}

// The presence bits of counter index and the operation bits still set by live holders other
// than skip.
void liveMarks(const HolderTable& table, int skip, uint32_t index, uint32_t& presence,
               uint32_t& operations) {
    presence = 0;
    operations = 0;
    for (uint32_t i = 0; i < kHolderSlots; ++i) {
        const HolderSlot& s = table.slots[i];
        if (static_cast<int>(i) == skip || s.inUse != kSlotLive) {
            continue;
        }
        if (s.counts[index] > 0) {
            presence |= s.bits[index];
        }
        operations |= s.operationBits;
    }
}

} // namespace

// A mask counts once, on the counter of its lowest bit, however many bits it has: 0x6 sets bits 1
// and 2 but raises just useCounters[1]. Operation bits are set without being counted.
void markOn(Block& block, uint32_t presenceBits, uint32_t operationBits) {
    if (presenceBits != 0) {
        block.presenceBits |= presenceBits;
        uint32_t& counter = block.useCounters[lowestBitIndex(presenceBits)];
        if (counter != UINT32_MAX) {
            ++counter;
        }
    }
    if (operationBits != 0) {
        block.operationBits |= operationBits;
    }
}

// Needs a mask with the same lowest bit as the On call, or it lowers a different counter. After
// two On calls with 0x4, the first Off takes the counter from 2 to 1 and the bit stays; the second
// clears it. Operation bits go at the first Off.
void markOff(Block& block, uint32_t presenceBits, uint32_t operationBits) {
    if (presenceBits != 0) {
        uint32_t& counter = block.useCounters[lowestBitIndex(presenceBits)];
        if (counter > 0) {
            --counter;
        }
        if (counter == 0) {
            block.presenceBits &= ~presenceBits;
        }
    }
    if (operationBits != 0) {
        block.operationBits &= ~operationBits;
    }
}

int claimHolderSlot(HolderTable& table) {
    table.slotCount = kHolderSlots;
    for (uint32_t i = 0; i < kHolderSlots; ++i) {
        HolderSlot& s = table.slots[i];
        if (s.inUse == kSlotFree) {
            std::memset(&s, 0, sizeof s);
            s.inUse = kSlotLive;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void releaseHolderSlot(HolderTable& table, int slot) {
    if (slot >= 0 && slot < static_cast<int>(kHolderSlots)) {
        std::memset(&table.slots[slot], 0, sizeof(HolderSlot));
    }
}

void recordMarksOn(HolderTable& table, int slot, uint32_t presenceBits, uint32_t operationBits) {
    if (!validSlot(table, slot)) {
        return;
    }
    // Uses the same index rule as markOn, so that counts[index] can later be subtracted from the
    // block's useCounters[index].
    HolderSlot& s = table.slots[slot];
    if (presenceBits != 0) {
        const uint32_t index = lowestBitIndex(presenceBits);
        if (s.counts[index] != UINT32_MAX) {
            ++s.counts[index];
        }
        // Masks that share a lowest bit are gathered under one index: 0x4 and 0xC both count at
        // index 2 and leave 0xC here.
        s.bits[index] |= presenceBits;
    }
    s.operationBits |= operationBits;
}

void recordMarksOff(HolderTable& table, int slot, uint32_t presenceBits, uint32_t operationBits) {
    if (!validSlot(table, slot)) {
        return;
    }
    HolderSlot& s = table.slots[slot];
    if (presenceBits != 0) {
        const uint32_t index = lowestBitIndex(presenceBits);
        if (s.counts[index] > 0) {
            --s.counts[index];
        }
        if (s.counts[index] == 0) {
            s.bits[index] = 0;
        }
    }
    s.operationBits &= ~operationBits;
}

void withdrawHolder(HolderTable& table, int slot, Block& block) {
    if (!validSlot(table, slot)) {
        return;
    }
    HolderSlot& s = table.slots[slot];
    uint32_t livePresence = 0;
    uint32_t liveOperations = 0;
    for (uint32_t index = 0; index < kCounterSlots; ++index) {
        if (s.counts[index] == 0) {
            continue;
        }
        uint32_t& counter = block.useCounters[index];
        // Subtracting the smaller of the two keeps the counter from wrapping: a counter of 2 with
        // 3 recorded ends at 0.
        counter -= std::min(counter, s.counts[index]);
        if (counter == 0) {
            liveMarks(table, slot, index, livePresence, liveOperations);
            // Clears what this holder set except the bits a live holder also records at this
            // index: with 0x6 here and 0x4 there, just 0x2 goes.
            block.presenceBits &= ~(s.bits[index] & ~livePresence);
        }
    }
    // Operation bits do not depend on the index, so 0 merely fills the argument. The call is
    // needed because the loop may not have reached liveMarks at all.
    liveMarks(table, slot, 0, livePresence, liveOperations);
    block.operationBits &= ~(s.operationBits & ~liveOperations);
    std::memset(&s, 0, sizeof s);
}

// Works in two passes: every dead slot is marked before the first one is withdrawn, so liveMarks
// does not take a dead holder for a live one during the withdrawals.
void sweepHolders(HolderTable& table, Block& block, const HolderAlive& alive) {
    bool anyDead = false;
    for (uint32_t i = 0; i < kHolderSlots; ++i) {
        HolderSlot& s = table.slots[i];
        if (s.inUse == kSlotLive) {
            if (!alive(i)) {
                s.inUse = kSlotDying;
                anyDead = true;
            }
        } else if (s.inUse != kSlotFree) {
            // Any state other than free or live counts as dead, such as a dying slot whose sweep
            // ended before withdrawing it.
            anyDead = true;
        }
    }
    if (!anyDead) {
        return;
    }
    for (uint32_t i = 0; i < kHolderSlots; ++i) {
        if (table.slots[i].inUse != kSlotFree && table.slots[i].inUse != kSlotLive) {
            withdrawHolder(table, static_cast<int>(i), block);
        }
    }
}

} // namespace lmshare
