// The lock table's bookkeeping on a table of its own: the first free slot takes a new name, a
// full table refuses, and concurrent registration keeps every name in exactly one slot; and the
// waits of an entry, which spend their pauses waiting on the lock itself.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "semaphore-table.h"

using platform::os::WaitResult;
using tools::LockKind;
using tools::SemaphoreTable;

namespace {

std::string name(std::string_view stem) {
    return std::string(stem) + "_" + std::to_string(::getpid());
}

} // namespace

TEST(SemaphoreTableSlots, FirstFreeSlotTakesANewName) {
    SemaphoreTable table(8);
    table.begin();
    for (const char* n : {"a", "b", "c"}) {
        ASSERT_TRUE(table.create(name(n), LockKind::Block));
    }
    EXPECT_EQ(table.slotOf(name("a")), 0);
    EXPECT_EQ(table.slotOf(name("c")), 2);
    table.release(name("b")); // a block lock is pinned: public release keeps it
    EXPECT_EQ(table.slotOf(name("b")), 1);
    table.releaseHeld(name("b"));
    EXPECT_EQ(table.slotOf(name("b")), -1);
    ASSERT_TRUE(table.create(name("d"), LockKind::Block));
    EXPECT_EQ(table.slotOf(name("d")), 1);
    table.releaseHeld(name("c"));
    table.releaseHeld(name("a"));
    ASSERT_TRUE(table.create(name("e"), LockKind::Block));
    ASSERT_TRUE(table.create(name("f"), LockKind::Block));
    ASSERT_TRUE(table.create(name("g"), LockKind::Block));
    EXPECT_EQ(table.slotOf(name("e")), 0);
    EXPECT_EQ(table.slotOf(name("f")), 2);
    EXPECT_EQ(table.slotOf(name("g")), 3);
}

TEST(SemaphoreTableSlots, AFullTableRefusesAndRecovers) {
    SemaphoreTable table(2);
    table.begin();
    ASSERT_TRUE(table.create(name("x"), LockKind::Block));
    ASSERT_TRUE(table.create(name("y"), LockKind::Block));
    EXPECT_FALSE(table.create(name("z"), LockKind::Block));
    EXPECT_TRUE(table.create(name("x"), LockKind::Block)); // already registered
    EXPECT_EQ(table.registeredCount(), 2u);
    table.releaseHeld(name("x"));
    EXPECT_TRUE(table.create(name("z"), LockKind::Block));
    EXPECT_EQ(table.slotOf(name("z")), 0);
}

TEST(SemaphoreTableSlots, ConcurrentChangesKeepEveryNameInOneSlot) {
    SemaphoreTable table(64);
    table.begin();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&table, t] {
            for (int i = 0; i < 500; ++i) {
                std::string own = name("t" + std::to_string(t) + "_" + std::to_string(i % 5));
                table.create(own, LockKind::Block);
                table.create(name("shared"), LockKind::Block);
                if (i % 3 == 0) {
                    table.releaseHeld(own);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int> slots;
    size_t found = 0;
    for (int t = 0; t < 8; ++t) {
        for (int i = 0; i < 5; ++i) {
            int slot = table.slotOf(name("t" + std::to_string(t) + "_" + std::to_string(i)));
            if (slot >= 0) {
                EXPECT_TRUE(slots.insert(slot).second);
                ++found;
            }
        }
    }
    int shared = table.slotOf(name("shared"));
    ASSERT_GE(shared, 0);
    EXPECT_TRUE(slots.insert(shared).second);
    EXPECT_EQ(table.registeredCount(), found + 1);
}

TEST(SemaphoreTableSlots, EntryOnAReleasedNameFails) {
    SemaphoreTable table(4);
    table.begin();
    ASSERT_TRUE(table.create(name("gone"), LockKind::Block));
    ASSERT_EQ(table.entry(name("gone"), 1), tools::EntryResult::Taken);
    table.releaseHeld(name("gone"));
    EXPECT_EQ(table.entry(name("gone"), 1), tools::EntryResult::Unknown);
    EXPECT_FALSE(table.isEntry(name("gone")));
}

// A thread keeps its last look-ups: they never find a lock of another table under the same
// name, nor the lock a name had before it was released and registered again.
TEST(SemaphoreTableSlots, KeptLookUpsEndWithTheirNameAndTable) {
    SemaphoreTable first(4);
    SemaphoreTable second(4);
    first.begin();
    second.begin();
    const std::string n = name("kept");
    ASSERT_TRUE(first.create(n, LockKind::Block));
    ASSERT_TRUE(second.create(n, LockKind::Block));
    ASSERT_EQ(first.entry(n, 1), tools::EntryResult::Taken);
    EXPECT_EQ(second.entry(n, 1), tools::EntryResult::Taken);
    EXPECT_TRUE(first.isEntry(n));
    second.leave(n);
    EXPECT_FALSE(second.isEntry(n));
    EXPECT_TRUE(first.isEntry(n));

    first.releaseHeld(n);
    ASSERT_TRUE(first.create(n, LockKind::Block));
    EXPECT_EQ(first.entry(n, 1), tools::EntryResult::Taken); // the new lock, not the retired one
    EXPECT_TRUE(first.isEntry(n));
    EXPECT_EQ(first.entry(n, 1), tools::EntryResult::Failed); // held
    first.leave(n);
    EXPECT_EQ(first.entry(n, 1), tools::EntryResult::Taken);
    first.leave(n);
}

// Entries and leaves read the table without its lock while other threads register names, free
// them and so rebuild the index: every look-up finds the live names, a lock keeps one holder at
// a time, and nothing freed is read (the sanitizer build checks that).
TEST(SemaphoreTableReads, LookUpsRunWhileNamesComeAndGo) {
    SemaphoreTable table(4096);
    table.begin();
    constexpr int kReaders = 4;
    const std::string contested = name("contested");
    ASSERT_TRUE(table.create(contested, LockKind::Block));
    for (int r = 0; r < kReaders; ++r) {
        ASSERT_TRUE(table.create(name("own" + std::to_string(r)), LockKind::Block));
    }
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> lost{0};
    std::atomic<bool> churning{true};
    auto holdContested = [&] {
        if (table.entry(contested, 0) != tools::EntryResult::Taken) {
            ++lost;
            return;
        }
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        inside.fetch_sub(1);
        table.leave(contested);
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            const std::string own = name("own" + std::to_string(r));
            for (int i = 0; i < 8000; ++i) {
                if (table.entry(own, 1) != tools::EntryResult::Taken || !table.isEntry(own)) {
                    ++lost;
                }
                table.leave(own);
                // A name the churning thread registers and frees: any result but a crash.
                const std::string passing = name("churn" + std::to_string(i % 700));
                if (table.entry(passing, 1) == tools::EntryResult::Taken) {
                    table.leave(passing);
                }
                for (int k = 1; k <= 8; ++k) {
                    table.isExist(name("churn" + std::to_string((i + k * 7) % 700)));
                }
                holdContested();
            }
        });
    }
    std::thread churner([&] {
        for (int i = 0; churning; ++i) {
            const std::string passing = name("churn" + std::to_string(i % 700));
            if (table.create(passing, LockKind::Block) &&
                table.entry(passing, 1) == tools::EntryResult::Taken) {
                table.releaseHeld(passing);
            }
            if (i % 16 == 0) {
                holdContested();
            }
        }
    });
    for (auto& reader : readers) {
        reader.join();
    }
    churning = false;
    churner.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(table.slotOf(contested), 0);
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_EQ(table.slotOf(name("own" + std::to_string(r))), r + 1);
    }
}

namespace {

// A lock that is taken from its freeAt-th wait on. Until then each wait times out after passing
// the time it asked for on the manual clock, as a real wait passes it on the real clock, or
// none when the clock is to stand still.
class ScriptedLock final : public tools::SlotLock {
public:
    ScriptedLock(platform::os::ManualClock& clock, size_t freeAt, bool clockMoves = true)
        : SlotLock(nullptr), m_clock(clock), m_freeAt(freeAt), m_clockMoves(clockMoves) {}
    std::vector<uint32_t> waits;

protected:
    WaitResult waitHere(uint32_t timeoutMs) override {
        waits.push_back(timeoutMs);
        if (waits.size() >= m_freeAt) {
            return WaitResult::Acquired;
        }
        if (m_clockMoves) {
            m_clock.advance(timeoutMs);
        }
        return WaitResult::Timeout;
    }
    bool releaseHere() override { return true; }

private:
    platform::os::ManualClock& m_clock;
    size_t m_freeAt;
    bool m_clockMoves;
};

} // namespace

TEST(SemaphoreTableWaits, PausesWaitOnTheLockAndEndWhenItIsFree) {
    using Waits = std::vector<uint32_t>;
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);

    // Three tries: three 1 ms waits with two pauses between, spent waiting on the lock.
    ScriptedLock held(clock, SIZE_MAX);
    EXPECT_FALSE(tools::takeWithin(held, 3, tools::kNoDeadline));
    EXPECT_EQ(held.waits, (Waits{1, 500, 1, 500, 1}));
    EXPECT_EQ(clock.sleepCount(), 0u);

    // A holder that leaves during the second pause ends it at once.
    ScriptedLock leaves(clock, 4);
    EXPECT_TRUE(tools::takeWithin(leaves, 60, tools::kNoDeadline));
    EXPECT_EQ(leaves.waits, (Waits{1, 500, 1, 500}));

    // A deadline (the end of the table, a release) cuts the last pause short.
    ScriptedLock bounded(clock, SIZE_MAX);
    EXPECT_FALSE(tools::takeWithin(bounded, 0, platform::os::steadyMs() + 700));
    EXPECT_EQ(bounded.waits, (Waits{1, 500, 1, 198, 1}));

    // A clock that stands still (a test's): the pauses are slept on it.
    ScriptedLock still(clock, SIZE_MAX, false);
    EXPECT_FALSE(tools::takeWithin(still, 3, tools::kNoDeadline));
    EXPECT_EQ(still.waits, (Waits{1, 1, 1}));
    EXPECT_EQ(clock.sleepCount(), 2u);
    EXPECT_EQ(clock.sleptMs(), 1000u);
}
