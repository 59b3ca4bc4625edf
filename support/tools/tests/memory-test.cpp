// Record lists and tracked blocks: list order and cursors, too-small buffers, removal by key,
// the list lock that stays registered, tracked-block locks private to the process, and frees
// that wait boundedly for a holder; large freed blocks handed out again zero-filled, boundedly
// and from many threads.
#include <malloc.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/locks.h"
#include "test-support.h"
#include "tools/memory.h"
#include "tools/semaphore.h"
#include "tools/text.h"

namespace {

// A list built from texts, freed at the end of the scope.
struct List {
    HEAPMNGR_HEAD* head = nullptr;
    List(std::initializer_list<std::string> records) {
        for (const std::string& r : records) {
            EXPECT_EQ(AllocHeapAreaAndSetData(&head, r.data(), static_cast<DWORD>(r.size())), 1);
        }
    }
    ~List() { FreeHeapArea(&head); }
};

std::string nameOf(const void* block) {
    char name[32] = {};
    std::snprintf(name, sizeof name, "%08" PRIxPTR, reinterpret_cast<uintptr_t>(block));
    return name;
}

} // namespace

TEST(RecordList, AppendCreatesAHeadThatIsRecognised) {
    List list({"abc"});
    ASSERT_NE(list.head, nullptr);
    EXPECT_EQ(std::memcmp(list.head->signature, "HEAPMNGR", 8), 0);
    EXPECT_EQ(list.head->count, 1u);
    EXPECT_EQ(list.head->first->len, 3u);
    EXPECT_EQ(IsHeapAddress(list.head), 1);
    EXPECT_EQ(IsHeapAddress(list.head->first), 0);
    EXPECT_EQ(IsHeapAddress(nullptr), 0);
    EXPECT_EQ(AllocHeapAreaAndSetData(&list.head, nullptr, 3), 0);
    EXPECT_EQ(AllocHeapAreaAndSetData(&list.head, "x", 0), 0);
}

TEST(RecordList, DrainingReturnsRecordsInOrderAndFreesTheHead) {
    List list({"one", "two", "three"});
    char out[16];
    EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 3u);
    EXPECT_STREQ(out, "one");
    EXPECT_EQ(list.head->count, 2u);
    EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 3u);
    EXPECT_STREQ(out, "two");
    EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 5u);
    EXPECT_STREQ(out, "three");
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 0u);
}

TEST(RecordList, ACursorStaysOnARecordTooLargeForTheBuffer) {
    List list({"0123456789", "ab"});
    HEAPMNGR_HEAD* cursor = list.head;
    char small[8];
    char large[16];
    EXPECT_EQ(FetchHeapData(&cursor, small, sizeof small), 0u);
    EXPECT_EQ(FetchHeapData(&cursor, large, sizeof large), 10u);
    EXPECT_EQ(std::string(large, 10), "0123456789");
    EXPECT_EQ(FetchHeapData(&cursor, large, sizeof large), 2u);
    EXPECT_STREQ(large, "ab");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(FetchHeapData(&cursor, large, sizeof large), 0u);
    EXPECT_EQ(list.head->count, 2u);
}

TEST(RecordList, LastRecordCanBeReadAndRemoved) {
    List list({"first", "middle", "last"});
    char out[16];
    EXPECT_EQ(FetchHeapLastData(&list.head, out, sizeof out), 4u);
    EXPECT_STREQ(out, "last");
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, 3), 0u); // does not fit: kept
    EXPECT_EQ(list.head->count, 3u);
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, sizeof out), 4u);
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, sizeof out), 6u);
    EXPECT_STREQ(out, "middle");
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, sizeof out), 5u);
    EXPECT_EQ(list.head, nullptr);
}

// Appends and reads of the last record go straight to the list's end, which must follow every
// removal; a last record whose link mark was overwritten stops an append.
TEST(RecordList, TheEndFollowsEveryRemoval) {
    List list({"a", "b", "c"});
    char out[8];
    auto append = [&](const char* text) {
        return AllocHeapAreaAndSetData(&list.head, text, static_cast<DWORD>(std::strlen(text)));
    };
    auto last = [&] {
        std::memset(out, 0, sizeof out);
        FetchHeapLastData(&list.head, out, sizeof out);
        return std::string(out);
    };
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "c", 1, nullptr, 0), 0u); // the last, by key
    EXPECT_EQ(last(), "b");
    ASSERT_EQ(append("d"), 1);
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, sizeof out), 1u);
    EXPECT_STREQ(out, "d");
    ASSERT_EQ(append("e"), 1);
    EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 1u); // the first
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "b", 1, nullptr, 0), 0u);
    EXPECT_EQ(last(), "e");
    EXPECT_EQ(FetchAndFreeHeapLastData(&list.head, out, sizeof out), 1u);
    EXPECT_EQ(list.head, nullptr);
    ASSERT_EQ(append("f"), 1);
    ASSERT_EQ(append("g"), 1);
    EXPECT_EQ(last(), "g");
    EXPECT_EQ(list.head->count, 2u);

    // The byte after the last record's data is the first of its link mark.
    HEAPMNGR_ITEM* g = nullptr;
    std::memcpy(&g, reinterpret_cast<const char*>(list.head->first) + sizeof(DWORD) + 1 + 8,
                sizeof g);
    reinterpret_cast<char*>(g)[sizeof(DWORD) + 1] = 'X';
    EXPECT_EQ(append("h"), 0);
    EXPECT_EQ(list.head->count, 2u);
    reinterpret_cast<char*>(g)[sizeof(DWORD) + 1] = 'N';
    EXPECT_EQ(append("h"), 1);
    EXPECT_EQ(last(), "h");
}

TEST(RecordList, SearchRemovesTheFirstMatchAndNeverReadsPastARecord) {
    List list({"ab", "abcdef", "abcxyz"});
    char out[16];
    // A key longer than the first record skips it rather than reading past its end.
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "abc", 3, out, sizeof out), 6u);
    EXPECT_STREQ(out, "abcdef");
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "abc", 3, nullptr, 0), 0u);
    EXPECT_EQ(list.head->count, 1u);
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "zz", 2, out, sizeof out), 0u);
    EXPECT_EQ(SearchAndFreeHeapData(&list.head, "ab", 2, out, sizeof out), 2u);
    EXPECT_EQ(list.head, nullptr);
}

TEST(RecordList, FreeHeapAreaAlwaysReturnsZero) {
    HEAPMNGR_HEAD* none = nullptr;
    EXPECT_EQ(FreeHeapArea(&none), 0);
    List list({"a", "b"});
    EXPECT_EQ(FreeHeapArea(&list.head), 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(RecordList, ListOperationsStaySerialisedAfterAListIsFreed) {
    { List gone({"x"}); }
    ASSERT_EQ(SemaphoreIsExist(HEAP_SEMAPHORE_CONTROL, 0), 1);
    // Another thread holds the list lock: a list operation gives up after its 60 tries and
    // changes nothing.
    List list({"kept"});
    std::promise<void> leave;
    std::promise<void> held;
    std::thread holder([&] {
        SemaphoreEntry(HEAP_SEMAPHORE_CONTROL, 0, 0);
        held.set_value();
        leave.get_future().wait();
        SemaphoreLeave(HEAP_SEMAPHORE_CONTROL, 0);
    });
    held.get_future().wait();
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        char out[8];
        EXPECT_EQ(FetchAndFreeHeapData(&list.head, out, sizeof out), 0u);
        EXPECT_EQ(clock.sleepCount(), 59u);
    }
    leave.set_value();
    holder.join();
    EXPECT_EQ(list.head->count, 1u);
}

TEST(TrackedBlock, AllocationZeroFillsAndRegistersTheBlocksLock) {
    EXPECT_EQ(GlobalAllocEx(0, 0), nullptr);
    const DWORD before = GlobalAreaCount();
    auto* block = static_cast<unsigned char*>(GlobalAllocEx(GMEM_ZEROINIT, 100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalAreaCount(), before + 1);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(block[i], 0);
    }
    const std::string name = nameOf(block);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 1);
    EXPECT_EQ(ChangeAsciiToPtr(name.c_str(), static_cast<int>(name.size())), block);
    EXPECT_EQ(GlobalFreeExEx(block), nullptr);
    EXPECT_EQ(GlobalAreaCount(), before);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
    EXPECT_EQ(HeapFreeExEx(nullptr), 1);
}

TEST(TrackedBlock, ABlocksLockIsPrivateToTheProcess) {
    void* block = GlobalAllocEx(0, 32);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalAreaEntry(block), 1);
    EXPECT_EQ(GlobalAreaIsEntry(block), 1);
    const std::string name = nameOf(block);
    // Another process's lock of the same name is another lock.
    EXPECT_FALSE(platform::os::namedObjectExists(name));
    EXPECT_TRUE(tools_test::peerCanTakeLock(name));
    GlobalAreaLeave(block);
    EXPECT_EQ(GlobalAreaIsEntry(block), 0);
    GlobalFreeEx(block);
}

TEST(TrackedBlock, SecondEntryWaitsForTheFirstHolder) {
    void* block = GlobalAllocEx(0, 8);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(GlobalAreaEntry(block), 1);
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        EXPECT_EQ(std::async(std::launch::async, [&] { return GlobalAreaEntry(block); }).get(), 0);
    }
    auto second = std::async(std::launch::async, [&] {
        BOOL taken = GlobalAreaEntry(block);
        GlobalAreaLeave(block);
        return taken;
    });
    GlobalAreaLeave(block);
    EXPECT_EQ(second.get(), 1);
    GlobalFreeExEx(block);
}

TEST(TrackedBlock, FreeingABlockThatIsNeverLeftGivesUpAndKeepsIt) {
    auto* block = static_cast<char*>(GlobalAllocEx(GMEM_ZEROINIT, 16));
    ASSERT_NE(block, nullptr);
    std::strcpy(block, "still here");
    ASSERT_EQ(GlobalAreaEntry(block), 1);
    platform::os::ManualClock clock;
    {
        platform::os::ScopedClock scoped(clock);
        GlobalFreeExEx(block); // entered by this thread: waits boundedly, then leaves it alone
        GlobalFreeEx(block);   // cannot take the lock this thread holds: the same
    }
    EXPECT_LE(clock.sleptMs(), 2 * 31'000u);
    EXPECT_STREQ(block, "still here");
    EXPECT_EQ(GlobalAreaIsEntry(block), 1);
    GlobalAreaLeave(block);
    GlobalFreeExEx(block);
    EXPECT_EQ(SemaphoreIsExist(nameOf(block).c_str(), 0), 0);
}

TEST(TrackedBlock, OnlyTrackedBlocksAreFreed) {
    char onStack[16] = "not a block";
    EXPECT_EQ(GlobalFreeEx(onStack), nullptr);
    void* block = GlobalAllocEx(0, 16);
    ASSERT_NE(block, nullptr);
    GlobalFreeEx(block);
    GlobalFreeEx(block); // a second free finds no record and does nothing
    EXPECT_STREQ(onStack, "not a block");
}

TEST(TrackedBlock, LumpFreeFreesEveryBlockLeft) {
    void* blocks[3];
    for (void*& b : blocks) {
        b = GlobalAllocEx(GMEM_ZEROINIT, 64);
        ASSERT_NE(b, nullptr);
    }
    EXPECT_EQ(GlobalAreaLumpFree(), 1);
    for (void* b : blocks) {
        EXPECT_EQ(SemaphoreIsExist(nameOf(b).c_str(), 0), 0);
    }
    // With no tracked block left, entering a block does not lock.
    char any[4];
    EXPECT_EQ(GlobalAreaEntry(any), 1);
    EXPECT_EQ(GlobalAreaIsEntry(any), 0);
    EXPECT_EQ(GlobalAreaLumpFree(), 1);
}

namespace {

constexpr DWORD kLargeBlock = 256 * 1024; // as large as a list block of a few hundred rows

// Whether every byte of a block is zero.
bool allZero(const void* block, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes(); // of the sanitizer's run-time
#endif

// Bytes the process heap has handed out and not taken back.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace

TEST(TrackedBlock, ALargeBlockFreedIsHandedOutAgainZeroFilledUnderANewRegistration) {
    const DWORD before = GlobalAreaCount();
    auto* first = static_cast<unsigned char*>(GlobalAllocEx(GMEM_ZEROINIT, kLargeBlock));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xA5, kLargeBlock);
    const std::string name = nameOf(first);
    ASSERT_EQ(GlobalAreaEntry(first), 1);
    GlobalAreaLeave(first);
    GlobalFreeExEx(first);
    EXPECT_EQ(GlobalAreaCount(), before);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
    GlobalFreeEx(first); // a second free of a kept block finds no record and does nothing

    // The next request of the size gets that block back, scrubbed; requests of other sizes, and
    // the size again, get zero-filled blocks too.
    bool again = true;
    for (DWORD size : {kLargeBlock, kLargeBlock + 8, kLargeBlock - 8, kLargeBlock}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(GlobalAllocEx(GMEM_ZEROINIT, size));
        ASSERT_NE(block, nullptr);
        if (again) {
            EXPECT_EQ(block, first); // the block just freed, kept for a request of its size
            again = false;
        }
        EXPECT_TRUE(allZero(block, size));
        EXPECT_EQ(GlobalAreaCount(), before + 1);
        // Registered anew: its lock exists again and works, and it is freed as any block is.
        EXPECT_EQ(SemaphoreIsExist(nameOf(block).c_str(), 0), 1);
        ASSERT_EQ(GlobalAreaEntry(block), 1);
        EXPECT_EQ(GlobalAreaIsEntry(block), 1);
        GlobalAreaLeave(block);
        std::memset(block, 0x5A, size);
        GlobalFreeExEx(block);
        EXPECT_EQ(SemaphoreIsExist(nameOf(block).c_str(), 0), 0);
        EXPECT_EQ(GlobalAreaCount(), before);
    }
}

TEST(TrackedBlock, FreedLargeBlocksAreKeptOnlyBoundedly) {
    // 24 blocks of 4 MiB freed: the heap gets nearly all of them back (a few may be kept).
    constexpr DWORD kSize = 4 * 1024 * 1024;
    constexpr size_t kBlocks = 24;
    const size_t start = heapInUse();
    std::vector<void*> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(GlobalAllocEx(GMEM_ZEROINIT, kSize));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_GE(heapInUse(), start + kBlocks * kSize);
    for (void* block : blocks) {
        GlobalFreeExEx(block);
    }
    EXPECT_LE(heapInUse(), start + 8 * size_t{kSize});
    // Blocks handed out then are zero, kept or fresh.
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks[i] = GlobalAllocEx(GMEM_ZEROINIT, kSize);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_TRUE(allZero(blocks[i], kSize)) << i;
    }
    EXPECT_EQ(GlobalAreaLumpFree(), 1);
}

TEST(TrackedBlock, LargeBlocksFromManyThreadsAreEachZeroAndTheirOwn) {
    const DWORD before = GlobalAreaCount();
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&faults, t] {
            for (int round = 0; round < 40; ++round) {
                // Two sizes, so that threads share kept blocks of one size and pass others by.
                const DWORD size = kLargeBlock + static_cast<DWORD>((round + t) % 2) * 4096;
                auto* block = static_cast<unsigned char*>(GlobalAllocEx(GMEM_ZEROINIT, size));
                if (!block || !allZero(block, size)) {
                    ++faults;
                    continue;
                }
                std::memset(block, t + 1, size);
                std::this_thread::yield();
                // No other thread got the block meanwhile: it still holds this thread's bytes.
                if (block[0] != t + 1 || block[size - 1] != t + 1) {
                    ++faults;
                }
                GlobalFreeExEx(block);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(GlobalAreaCount(), before);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(TrackedBlockDeathTest, AReadOfAKeptBlockIsAUseAfterFree) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(GlobalAllocEx(GMEM_ZEROINIT, kLargeBlock));
            GlobalFreeExEx(const_cast<char*>(block));
            std::printf("%d\n", block[kLargeBlock / 2]);
        },
        "use-after-poison|use-after-free");
}
#endif
