// The application presence and operation marks of a block, and the table of the handles that
// hold the block with what each of them counts in it. The table lets the marks of a holder that
// died, or let go of its handle, be withdrawn at once rather than stay in the block until its
// last user leaves.
#pragma once

#include <cstdint>
#include <functional>

#include "block.h"

namespace lmshare {

// The On and Off rules of the presence and operation words.
void markOn(Block& block, uint32_t presenceBits, uint32_t operationBits);
void markOff(Block& block, uint32_t presenceBits, uint32_t operationBits);

inline constexpr uint32_t kHolderSlots = 64;

// One holder's part. While a handle holds slot i it keeps the slot's liveness lock open (a named
// lock of the port and i), which the kernel lets go of when the holder dies.
struct HolderSlot {
    uint32_t inUse;                 // 1 while a handle holds the slot
    uint32_t counts[kCounterSlots]; // what the holder added to each use counter
    uint32_t bits[kCounterSlots];   // the presence bits it set with each counter
    uint32_t operationBits;         // the operation bits it set
    uint32_t reserved;
};

struct HolderTable {
    uint32_t slotCount; // kHolderSlots once initialised
    uint32_t reserved;
    HolderSlot slots[kHolderSlots];
};

// Tells whether the holder of a slot is still alive.
using HolderAlive = std::function<bool(uint32_t slot)>;

// Takes a free slot, or -1 when the table is full.
int claimHolderSlot(HolderTable& table);
// Gives a slot back without touching the block.
void releaseHolderSlot(HolderTable& table, int slot);
// Notes what a holder's On and Off calls did.
void recordMarksOn(HolderTable& table, int slot, uint32_t presenceBits, uint32_t operationBits);
void recordMarksOff(HolderTable& table, int slot, uint32_t presenceBits, uint32_t operationBits);
// Takes the holder's remaining marks out of the block (bits another live holder also set stay)
// and frees its slot.
void withdrawHolder(HolderTable& table, int slot, Block& block);
// Withdraws every holder that is no longer alive.
void sweepHolders(HolderTable& table, Block& block, const HolderAlive& alive);

} // namespace lmshare
