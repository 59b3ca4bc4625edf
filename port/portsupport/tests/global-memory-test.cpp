// Global memory blocks: live and freed handles, locks, fixed blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"

namespace {

using namespace portsupport::gmem;

// Follows global memory blocks from allocation through locking and resizing to freeing, and checks
// what dead or foreign handles report. A movable handle differs from its data address and counts
// its locks, whereas a fixed block's handle is the address itself. The steps of a test build on
// one another, so their order matters.
TEST(GlobalMemory, MovableBlockLivesUntilFreed) {
    HANDLE h = globalAlloc(kMoveable | kZeroInit, 16);
    ASSERT_TRUE(h);
    EXPECT_EQ(globalFlags(h), 0u);
    EXPECT_EQ(globalSize(h), 16u);
    auto* p = static_cast<unsigned char*>(globalLock(h));
    ASSERT_TRUE(p);
    EXPECT_NE(static_cast<void*>(p), h) << "a movable handle is not its address";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], 0);
    EXPECT_EQ(globalFlags(h) & kLockCountMask, 1u);
    EXPECT_FALSE(globalReAlloc(h, 32, kMoveable)) << "a locked block does not move";
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorBusy);
    EXPECT_TRUE(globalUnlock(h));
    // The first unlock already took the count from 1 to 0, so this one has nothing to release.
    EXPECT_FALSE(globalUnlock(h));
    EXPECT_EQ(globalReAlloc(h, 32, kMoveable | kZeroInit), h);
    EXPECT_EQ(globalSize(h), 32u);
    EXPECT_EQ(globalFree(h), nullptr);
    EXPECT_EQ(globalFlags(h), kInvalidHandle);
    EXPECT_EQ(globalLock(h), nullptr);
    EXPECT_EQ(globalFree(h), h) << "a second free is refused";
}

TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
    HANDLE h = globalAlloc(kZeroInit, 8);
    ASSERT_TRUE(h);
    EXPECT_EQ(globalLock(h), h);
    EXPECT_TRUE(globalUnlock(h));
    // Seven letters and the NUL fill the 8 bytes exactly.
    std::memcpy(h, "abcdefg", 8);
    EXPECT_EQ(globalFree(h), nullptr);
    EXPECT_FALSE(isLive(h));
}

TEST(GlobalMemory, ForeignPointersAreNotLive) {
    int local = 0;
    EXPECT_EQ(globalFlags(&local), kInvalidHandle);
    EXPECT_EQ(globalFlags(nullptr), kInvalidHandle);
    EXPECT_EQ(globalSize(&local), 0u);
    EXPECT_EQ(globalAlloc(kMoveable, 0), nullptr);
}

} // namespace
