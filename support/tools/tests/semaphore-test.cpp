// The named-lock table through its exports: names, registration, entry with tries, leave, the
// Off state, cross-process sharing and the bounded waits of release and end.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "test-support.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

using tools_test::uniqueName;

namespace {

// A thread that takes a lock and holds it until told to leave.
class Holder {
public:
    // The new thread does both the entry and the leave, while the constructor waits for the
    // outcome of the entry. Tries of 0 wait without limit, so constructing a Holder on a lock that
    // stays taken never returns. An unregistered name also gives taken() == true, because entry
    // succeeds there without locking; create the name first.
    explicit Holder(const std::string& name) : m_name(name) {
        std::promise<bool> taken;
        auto result = taken.get_future();
        m_thread = std::thread([this, &taken] {
            taken.set_value(SemaphoreEntry(m_name.c_str(), 0, 0) == 1);
            m_leave.get_future().wait();
            SemaphoreLeave(m_name.c_str(), 0);
        });
        // Blocks until the thread has its answer, so m_taken is written by the constructing thread
        // alone and taken() needs no synchronisation.
        m_taken = result.get();
    }
    // The signal must come before the join: the thread waits on m_leave, so joining first would
    // hang. The join also ensures the lock has been left before the next statement of the test
    // runs.
    ~Holder() {
        m_leave.set_value();
        m_thread.join();
    }
    bool taken() const { return m_taken; }

private:
    std::string m_name;
    std::promise<void> m_leave;
    std::thread m_thread;
    bool m_taken = false;
};

// A successful take is not undone: the lock stays entered after the helper thread ends. Tries of 0
// on a held lock would block the caller in get(). The async policy forces a real thread, where the
// default one could run the call on the caller's own.
bool takeFromOtherThread(const std::string& name, UINT tries) {
    return std::async(std::launch::async, [&] {
               return SemaphoreEntry(name.c_str(), 0, tries);
           }).get() == 1;
}

} // namespace

TEST(SemaphoreNames, ValueNamesAreEightHexDigits) {
    // An empty text and a null one both hand the naming over to the value: 0x1A2B becomes
    // "00001a2b", so either form reaches the same slot.
    ASSERT_EQ(SemaphoreCreate("", 0x1A2B), 1);
    EXPECT_EQ(SemaphoreIsExist("00001a2b", 0), 1);
    EXPECT_EQ(SemaphoreIsExist(nullptr, 0x1A2B), 1);
    SemaphoreRelease(nullptr, 0x1A2B);
    EXPECT_EQ(SemaphoreIsExist("00001a2b", 0), 0);
    // At least eight lower-case digits, as many more as the value needs (a block's address).
    const std::pair<uintptr_t, const char*> cases[] = {
        {0, "00000000"},
        {0xDEADBEEF, "deadbeef"},
        {0x123456789, "123456789"},
        {0x7F57C322A010, "7f57c322a010"},
        {UINTPTR_MAX, "ffffffffffffffff"},
    };
    for (const auto& [value, name] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(SemaphoreCreate(nullptr, value), 1);
        EXPECT_EQ(SemaphoreIsExist(name, 0), 1);
        // Created by value, released by text, then looked up by value, so the two forms must agree
        // in both directions. Zero is a name like the others, and 0x123456789 keeps its ninth
        // digit instead of being cut to "23456789".
        SemaphoreRelease(name, 0);
        EXPECT_EQ(SemaphoreIsExist(nullptr, value), 0);
    }
}

TEST(SemaphoreNames, CaseMattersAndLongNamesAreRefused) {
    const std::string upper = uniqueName("Case");
    const std::string lower = uniqueName("case");
    ASSERT_EQ(SemaphoreCreate(upper.c_str(), 0), 1);
    EXPECT_EQ(SemaphoreIsExist(lower.c_str(), 0), 0);
    ASSERT_EQ(SemaphoreCreate(lower.c_str(), 0), 1);
    // One thread takes both locks with a single try each. Were case ignored, the second entry
    // would meet a lock already held and return 0.
    ASSERT_EQ(SemaphoreEntry(upper.c_str(), 0, 1), 1);
    EXPECT_EQ(SemaphoreEntry(lower.c_str(), 0, 1), 1); // another lock
    SemaphoreLeave(upper.c_str(), 0);
    SemaphoreLeave(lower.c_str(), 0);

    std::string longest = uniqueName("L");
    longest.resize(63, 'x');
    EXPECT_EQ(SemaphoreCreate(longest.c_str(), 0), 1);
    std::string tooLong = longest + "y";
    EXPECT_EQ(SemaphoreCreate(tooLong.c_str(), 0), 0);
    // A refused name must not be shortened either: cut to 63 characters, it would equal the
    // longest name and be reported as existing.
    EXPECT_EQ(SemaphoreIsExist(tooLong.c_str(), 0), 0);
    EXPECT_EQ(SemaphoreIsExist(longest.c_str(), 0), 1);
}

// A name is found among the thread's last look-ups without being measured first: a text that
// ends where its memory ends (the last bytes of a page before one that cannot be read) is read
// no further, whether it is such a name, a shorter text or a longer one.
TEST(SemaphoreNames, TextsAtTheEndOfTheirMemoryAreReadNoFurther) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* pages = ::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // With the second page unreadable, a read one byte past the terminator faults instead of
    // passing unnoticed.
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, static_cast<size_t>(page), PROT_NONE),
              0);
    const std::string name = uniqueName("PageEnd");
    auto atPageEnd = [&](const std::string& text) {
        // Places the terminator on the last readable byte: with 4096-byte pages, a five-character
        // text starts at offset 4090 and its zero lies at 4095. Each call overwrites the same
        // area, so a returned pointer is good for one use.
        char* at = static_cast<char*>(pages) + page - static_cast<long>(text.size()) - 1;
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    };
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    ASSERT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 1); // now among the thread's look-ups
    EXPECT_EQ(SemaphoreIsEntry(atPageEnd(name), 0), 1);
    EXPECT_EQ(SemaphoreEntry(atPageEnd(name.substr(0, 5)), 0, 1), 1); // unknown: nothing taken
    // The name is held at this point, so a match on the first characters alone would make this
    // entry return 0 instead of 1.
    EXPECT_EQ(SemaphoreEntry(atPageEnd(name + "x"), 0, 1), 1);
    EXPECT_FALSE(takeFromOtherThread(name, 1));
    SemaphoreLeave(atPageEnd(name), 0);
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 0);
    SemaphoreRelease(name.c_str(), 0);
    ::munmap(pages, static_cast<size_t>(2 * page));
}

TEST(SemaphoreRegistration, SecondCreateKeepsOneSlot) {
    const std::string name = uniqueName("Twice");
    EXPECT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    // Registration is not counted: after two creates, a single release removes the name.
    EXPECT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    SemaphoreRelease(name.c_str(), 0);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
}

TEST(SemaphoreEntryRules, UnknownNameSucceedsWithoutLocking) {
    const std::string name = uniqueName("Unknown");
    // Success here says only that there was nothing to lock. Code that relies on exclusion must
    // create the name first, as an entry does not register it.
    EXPECT_EQ(SemaphoreEntry(name.c_str(), 0, 60), 1);
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 0);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
}

TEST(SemaphoreEntryRules, TriesAreOneMillisecondWaitsWithPauses) {
    const std::string name = uniqueName("Tries");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    Holder holder(name);
    ASSERT_TRUE(holder.taken());
    // Asked from a thread that does not hold the lock: the answer is whether anyone has entered,
    // not whether the caller has.
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 1);

    // This clock stands still while an entry waits on the lock, so the pauses are slept on it,
    // where they can be counted without taking real time.
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    EXPECT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 0);
    EXPECT_EQ(clock.sleepCount(), 0u);
    EXPECT_EQ(SemaphoreEntry(name.c_str(), 0, 60), 0);
    // Pauses lie between tries, not after the last: 60 tries give 59 pauses of 500 ms, 29,500 ms
    // in all, and the single try before added none.
    EXPECT_EQ(clock.sleepCount(), 59u);
    EXPECT_EQ(clock.sleptMs(), 59u * 500u);
}

TEST(SemaphoreEntryRules, NoTriesWaitsUntilTheHolderLeaves) {
    const std::string name = uniqueName("Forever");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    ASSERT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 1);
    std::atomic<bool> returned{false};
    auto waiter = std::async(std::launch::async, [&] {
        BOOL r = SemaphoreEntry(name.c_str(), 0, 0);
        returned = true;
        return r;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);
    SemaphoreLeave(name.c_str(), 0);
    EXPECT_EQ(waiter.get(), 1);
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 1);
    // The waiter's thread took the lock and has finished, yet this thread can leave it: a leave is
    // not tied to the thread that entered.
    SemaphoreLeave(name.c_str(), 0);
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 0);
}

TEST(SemaphoreEntryRules, LeavingWhatWasNotEnteredNeverLetsTwoIn) {
    const std::string name = uniqueName("Unmatched");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    SemaphoreLeave(name.c_str(), 0);
    SemaphoreLeave(name.c_str(), 0);
    // The two surplus leaves must not add up. If each raised a count, this entry would use one and
    // the other thread could still get in.
    ASSERT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 1);
    EXPECT_FALSE(takeFromOtherThread(name, 1));
    SemaphoreLeave(name.c_str(), 0);
    SemaphoreLeave(name.c_str(), 0);
    ASSERT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 1);
    EXPECT_FALSE(takeFromOtherThread(name, 1));
    SemaphoreLeave(name.c_str(), 0);
}

TEST(SemaphoreSharing, CallerLocksAreSharedWithOtherProcesses) {
    const std::string name = uniqueName("Desktop");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    // The peer succeeds while the lock is free, so its refusal below can be put down to this
    // process holding it.
    EXPECT_TRUE(tools_test::peerCanTakeLock(name));
    ASSERT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 1);
    EXPECT_FALSE(tools_test::peerCanTakeLock(name));
    SemaphoreLeave(name.c_str(), 0);
}

TEST(SemaphoreOffState, EverythingFailsUntilBegin) {
    const std::string kept = uniqueName("Kept");
    ASSERT_EQ(SemaphoreCreate(kept.c_str(), 0), 1);
    SemaphoreControlBegin(); // a second Begin keeps the table
    EXPECT_EQ(SemaphoreIsExist(kept.c_str(), 0), 1);

    EXPECT_EQ(SemaphoreControlEnd(), 1);
    EXPECT_EQ(SemaphoreControlEnd(), 0);
    const std::string name = uniqueName("Off");
    EXPECT_EQ(SemaphoreCreate(name.c_str(), 0), 0);
    // With the table on, an unknown name gives 1; in the Off state the same call gives 0, so
    // nobody proceeds as if the lock had been obtained.
    EXPECT_EQ(SemaphoreEntry(name.c_str(), 0, 1), 0);
    EXPECT_EQ(SemaphoreIsEntry(name.c_str(), 0), 0);
    EXPECT_EQ(SemaphoreIsExist(kept.c_str(), 0), 0);
    SemaphoreLeave(name.c_str(), 0);
    SemaphoreRelease(name.c_str(), 0);
    // The value and heap helpers depend on the table too: 1 would normally give 2, but the Off
    // state gives 0.
    EXPECT_EQ(IncrementValue(1), 0);
    HEAPMNGR_HEAD* list = nullptr;
    EXPECT_EQ(AllocHeapAreaAndSetData(&list, "x", 1), 0);
    EXPECT_EQ(GlobalAllocEx(GMEM_ZEROINIT, 16), nullptr);

    // Begin starts an empty table, so names from before the end must be created again. It also
    // turns the table back on for the tests that follow in this process.
    SemaphoreControlBegin();
    EXPECT_EQ(SemaphoreIsExist(kept.c_str(), 0), 0);
    EXPECT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
}

TEST(SemaphoreClosing, EndWaitsBoundedlyForAHolderThatNeverLeaves) {
    const std::string name = uniqueName("Stuck");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    Holder holder(name);
    ASSERT_TRUE(holder.taken());
    platform::os::ManualClock clock;
    {
        platform::os::ScopedClock scoped(clock);
        // End still reports 1 although the holder never left: it gives up after a bounded wait
        // rather than hanging or failing.
        EXPECT_EQ(SemaphoreControlEnd(), 1);
    }
    EXPECT_GE(clock.sleptMs(), 30'000u);
    EXPECT_LE(clock.sleptMs(), 31'000u);
    SemaphoreControlBegin();
    // The holder's own leave comes later, in its destructor, when the name is no longer
    // registered; that leave must be harmless to the new table.
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
}

TEST(SemaphoreClosing, ReleaseKeepsTheNameWhileTheHolderStays) {
    const std::string name = uniqueName("Held");
    ASSERT_EQ(SemaphoreCreate(name.c_str(), 0), 1);
    {
        Holder holder(name);
        ASSERT_TRUE(holder.taken());
        platform::os::ManualClock clock;
        platform::os::ScopedClock scoped(clock);
        SemaphoreRelease(name.c_str(), 0);
        // Release returns nothing, so this look-up is what shows that it gave up and kept the
        // name. The holder leaves at the closing brace, after which the same call succeeds.
        EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 1);
        EXPECT_LE(clock.sleptMs(), 31'000u);
    }
    SemaphoreRelease(name.c_str(), 0);
    EXPECT_EQ(SemaphoreIsExist(name.c_str(), 0), 0);
}

TEST(SemaphoreClosing, TheLibrarysOwnLocksCannotBeReleasedByName) {
    HEAPMNGR_HEAD* list = nullptr;
    ASSERT_EQ(AllocHeapAreaAndSetData(&list, "x", 1), 1);
    FreeHeapArea(&list);
    EXPECT_EQ(SemaphoreIsExist(HEAP_SEMAPHORE_CONTROL, 0), 1);
    // No result tells the caller that the release was refused; the name simply stays registered.
    SemaphoreRelease(HEAP_SEMAPHORE_CONTROL, 0);
    EXPECT_EQ(SemaphoreIsExist(HEAP_SEMAPHORE_CONTROL, 0), 1);
}

TEST(SemaphoreTableConsistency, ConcurrentCreateAndReleaseKeepOneSlotPerName) {
    const std::string shared = uniqueName("Shared");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &shared] {
            for (int i = 0; i < 50; ++i) {
                std::string own = uniqueName("T" + std::to_string(t));
                EXPECT_EQ(SemaphoreCreate(own.c_str(), 0), 1);
                // Eight threads create this name 400 times in all. Had two of them filled separate
                // slots, the single release at the end would leave one behind and the last look-up
                // would still find it.
                EXPECT_EQ(SemaphoreCreate(shared.c_str(), 0), 1);
                EXPECT_EQ(SemaphoreIsExist(own.c_str(), 0), 1);
                SemaphoreRelease(own.c_str(), 0);
                EXPECT_EQ(SemaphoreIsExist(own.c_str(), 0), 0);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(SemaphoreIsExist(shared.c_str(), 0), 1);
    SemaphoreRelease(shared.c_str(), 0);
    EXPECT_EQ(SemaphoreIsExist(shared.c_str(), 0), 0);
}

TEST(SemaphoreValues, ResultsComeFromTheArgumentAlone) {
    // A 0 is ambiguous: it is the proper result for -1 and also what the Off state returns.
    EXPECT_EQ(IncrementValue(-1), 0);
    EXPECT_EQ(IncrementValue(41), 42);
    EXPECT_EQ(DecrementValue(43), 42);
    int target = 3;
    EXPECT_EQ(SetValue(&target, 7), 7);
    // SetValue and ResetValue return the new value but do not store it, so a caller must assign
    // the result itself.
    EXPECT_EQ(target, 3);
    EXPECT_EQ(ResetValue(&target), 0);
    EXPECT_EQ(target, 3);
    EXPECT_EQ(SemaphoreIsExist(VALUE_OP_SEMAPHORE_CONTROL, 0), 1);
}
