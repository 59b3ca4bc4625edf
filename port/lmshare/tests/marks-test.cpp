// The holder table: what a holder that is gone takes out of the block, and what stays because a
// live holder also set it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "marks.h"

using namespace lmshare;

namespace {

class HoldersTest : public ::testing::Test {
protected:
    // A zeroed table is one with all slots free, and a zeroed block carries no marks.
    HoldersTest() {
        std::memset(&block, 0, sizeof block);
        std::memset(&table, 0, sizeof table);
    }
    int holder() { return claimHolderSlot(table); }
    // The block and the table must change together: a sweep can take out only what the table
    // recorded for the slot.
    void on(int slot, uint32_t presence, uint32_t operations) {
        markOn(block, presence, operations);
        recordMarksOn(table, slot, presence, operations);
    }
    void off(int slot, uint32_t presence, uint32_t operations) {
        markOff(block, presence, operations);
        recordMarksOff(table, slot, presence, operations);
    }
    // The callback answers whether a slot's holder is alive, so each slot that is not listed
    // counts as living.
    void sweepWithDead(std::set<uint32_t> dead) {
        sweepHolders(table, block, [&](uint32_t slot) { return dead.count(slot) == 0; });
    }

    Block block;
    HolderTable table;
};

} // namespace

TEST_F(HoldersTest, DeadHolderLeavesOnlyWhatLiveHoldersSet) {
    const int a = holder();
    const int b = holder();
    ASSERT_NE(a, b);
    // Both holders mark bits 2 and 3, so each counter stands at 2 and falls to 1 when b is swept.
    on(a, 0x4, 0x4);
    on(b, 0x4, 0x0);
    on(b, 0x8, 0x8);
    on(a, 0x8, 0x8);
    sweepWithDead({static_cast<uint32_t>(b)});
    EXPECT_EQ(block.presenceBits, 0xCu);
    EXPECT_EQ(block.useCounters[2], 1u);
    EXPECT_EQ(block.useCounters[3], 1u);
    EXPECT_EQ(block.operationBits, 0xCu); // a still holds both operation bits
    sweepWithDead({static_cast<uint32_t>(a)});
    EXPECT_EQ(block.presenceBits, 0u);
    EXPECT_EQ(block.operationBits, 0u);
    EXPECT_EQ(block.useCounters[2], 0u);
    EXPECT_EQ(claimHolderSlot(table), 0); // both slots are free again
}

TEST_F(HoldersTest, BalancedHolderWithdrawsNothing) {
    const int a = holder();
    const int b = holder();
    on(a, 0x4, 0);
    on(b, 0x14, 0x10);
    off(b, 0x14, 0x10);
    // Comparing whole blocks shows that b, whose marks are all taken back already, changes nothing
    // at all, not even a's count on bit 2.
    const Block before = block;
    withdrawHolder(table, b, block);
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
    EXPECT_EQ(block.useCounters[2], 1u);
}

TEST_F(HoldersTest, MarksOfOtherWritersStay) {
    const int a = holder();
    // These marks go into the block without a table entry, so sweeping a must leave bit 8 and its
    // counter alone.
    markOn(block, 0x100, 0x100); // a writer that holds no slot
    on(a, 0x4, 0x4);
    sweepWithDead({static_cast<uint32_t>(a)});
    EXPECT_EQ(block.presenceBits, 0x100u);
    EXPECT_EQ(block.operationBits, 0x100u);
    EXPECT_EQ(block.useCounters[8], 1u);
}

TEST_F(HoldersTest, FullTableGivesNoSlotAndRecordsNothing) {
    for (uint32_t i = 0; i < kHolderSlots; ++i) {
        ASSERT_EQ(holder(), static_cast<int>(i));
    }
    EXPECT_EQ(holder(), -1);
    // With slot -1 the marks still reach the block but are recorded nowhere, so the withdrawal
    // finds nothing to remove.
    on(-1, 0x4, 0x4);
    withdrawHolder(table, -1, block);
    EXPECT_EQ(block.presenceBits, 0x4u);
}
