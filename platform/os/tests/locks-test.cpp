// Named semaphores and mutexes within one process and across processes (forked children), with
// dead holders, forks while a lock is held, and many names at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../src/lock-table-layout.h"
#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/locks.h"
#include "platform/os/mapping.h"
#include "test-util.h"

namespace os = platform::os;
using os::WaitResult;
using os::test::ForkedChild;
using os::test::uniqueName;

TEST(NamedSemaphore, TwoProcessesExcludeEachOther) {
    const std::string name = uniqueName("sem");
    ForkedChild child([&](ForkedChild& self) {
        auto sem = os::NamedSemaphore::open(name, 1, 2);
        if (!sem || sem->wait(1000) != WaitResult::Acquired) {
            return 1;
        }
        self.tellParent('H');
        self.awaitParent();
        if (!sem->release()) {
            return 2;
        }
        self.tellParent('F');
        self.awaitParent();
        return sem->wait(0) == WaitResult::Timeout ? 0 : 3; // the parent holds it now
    });
    ASSERT_EQ(child.awaitChild(), 'H');
    bool existed = false;
    auto sem = os::NamedSemaphore::open(name, 1, 2, &existed);
    ASSERT_TRUE(sem);
    EXPECT_TRUE(existed);
    EXPECT_EQ(sem->wait(0), WaitResult::Timeout);
    EXPECT_EQ(sem->wait(20), WaitResult::Timeout);
    child.tellChild('R');
    ASSERT_EQ(child.awaitChild(), 'F');
    EXPECT_EQ(sem->wait(2000), WaitResult::Acquired);
    EXPECT_TRUE(sem->heldHere());
    child.tellChild('C');
    EXPECT_EQ(child.wait(), 0);
}

TEST(NamedSemaphore, UnmatchedReleaseNeverLetsTwoHoldersIn) {
    const std::string name = uniqueName("unmatched");
    ForkedChild child([&](ForkedChild& self) {
        self.awaitParent();
        auto sem = os::NamedSemaphore::open(name, 1, 2);
        return sem && sem->wait(0) == WaitResult::Timeout ? 0 : 1;
    });
    auto sem = os::NamedSemaphore::open(name, 1, 2);
    ASSERT_TRUE(sem);
    EXPECT_FALSE(sem->release());
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    EXPECT_FALSE(sem->release());

    long previous = -1;
    ASSERT_EQ(sem->wait(0), WaitResult::Acquired);
    // A second handle, another thread and another process all find it taken.
    auto other = os::NamedSemaphore::open(name, 1, 2);
    EXPECT_EQ(other->wait(0), WaitResult::Timeout);
    WaitResult fromThread = WaitResult::Failed;
    std::thread([&] { fromThread = sem->wait(10); }).join();
    EXPECT_EQ(fromThread, WaitResult::Timeout);
    child.tellChild('G');
    EXPECT_EQ(child.wait(), 0);

    // Any thread of the holding process may give it back, once.
    bool released = false;
    std::thread([&] { released = other->release(&previous); }).join();
    EXPECT_TRUE(released);
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(sem->heldHere());
    EXPECT_FALSE(sem->release());
}

TEST(NamedSemaphore, ReleaseWhileAThreadStillWaitsOnAnotherProcessFails) {
    const std::string name = uniqueName("pending");
    ForkedChild child([&](ForkedChild& self) {
        auto sem = os::NamedSemaphore::open(name);
        if (!sem || sem->wait(1000) != WaitResult::Acquired) {
            return 1;
        }
        self.tellParent('H');
        self.awaitParent();
        return sem->release() ? 0 : 2;
    });
    ASSERT_EQ(child.awaitChild(), 'H');
    auto sem = os::NamedSemaphore::open(name);
    std::atomic<bool> got{false};
    std::thread waiter([&] { got = sem->wait(10'000) == WaitResult::Acquired; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The waiter is polling the other process's lock: nothing here holds it yet.
    EXPECT_FALSE(sem->heldHere());
    EXPECT_FALSE(sem->release());
    child.tellChild('R');
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(sem->wait(0), WaitResult::Timeout);
    EXPECT_EQ(child.wait(), 0);
}

TEST(NamedSemaphore, WaiterGetsItWhenTheHolderReleases) {
    auto sem = os::NamedSemaphore::open(uniqueName("handover"));
    ASSERT_EQ(sem->wait(0), WaitResult::Acquired);
    std::atomic<bool> got{false};
    std::thread waiter([&] { got = sem->wait(os::kInfinite) == WaitResult::Acquired; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got);
    EXPECT_TRUE(sem->release());
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(sem->release());
}

TEST(NamedSemaphore, ZeroInitialCountStartsTakenByItsCreator) {
    const std::string name = uniqueName("zero");
    auto sem = os::NamedSemaphore::open(name, 0, 1);
    ASSERT_TRUE(sem);
    EXPECT_TRUE(sem->heldHere());
    EXPECT_TRUE(sem->release());
    EXPECT_EQ(sem->wait(0), WaitResult::Acquired);
    EXPECT_FALSE(os::NamedSemaphore::open(name, 3, 2));
    EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    EXPECT_FALSE(os::NamedSemaphore::open("", 1, 1));
}

TEST(NamedSemaphore, TimedWaitsUseRealTimeUnderAManualClock) {
    os::ManualClock manual;
    os::ScopedClock scoped(manual);
    auto sem = os::NamedSemaphore::open(uniqueName("manual"));
    ASSERT_EQ(sem->wait(0), WaitResult::Acquired);
    WaitResult r = WaitResult::Failed;
    std::thread([&] { r = sem->wait(30); }).join();
    EXPECT_EQ(r, WaitResult::Timeout);
    EXPECT_EQ(manual.sleepCount(), 0u);
}

TEST(NamedMutex, RecursionAndNonOwnerRelease) {
    auto mutex = os::NamedMutex::open(uniqueName("mutex"));
    ASSERT_TRUE(mutex);
    EXPECT_FALSE(mutex->release());
    EXPECT_EQ(os::lastError(), os::kErrorNotOwner);

    ASSERT_EQ(mutex->wait(0), WaitResult::Acquired);
    ASSERT_EQ(mutex->wait(0), WaitResult::Acquired);
    auto inThread = [&](auto fn) {
        decltype(fn()) result{};
        std::thread([&] { result = fn(); }).join();
        return result;
    };
    EXPECT_FALSE(inThread([&] { return mutex->release(); }));
    EXPECT_EQ(inThread([&] { return mutex->wait(0); }), WaitResult::Timeout);
    EXPECT_TRUE(mutex->release());
    EXPECT_EQ(inThread([&] { return mutex->wait(0); }), WaitResult::Timeout); // one level left
    EXPECT_TRUE(mutex->release());
    EXPECT_FALSE(mutex->release());
    // Now another thread takes it; it stays held after that thread is gone.
    EXPECT_EQ(inThread([&] { return mutex->wait(0); }), WaitResult::Acquired);
    EXPECT_EQ(mutex->wait(0), WaitResult::Timeout);
}

TEST(NamedMutex, InitialOwnerAndScopedLock) {
    const std::string name = uniqueName("owner");
    bool existed = true;
    auto first = os::NamedMutex::open(name, true, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    auto second = os::NamedMutex::open(name, true, &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(os::lastError(), os::kErrorAlreadyExists);
    {
        os::ScopedNamedLock lock(*second, 0); // same thread: recursion
        EXPECT_TRUE(lock.owns());
    }
    EXPECT_TRUE(first->release());
    EXPECT_FALSE(first->release());
}

// A creator's initial ownership must be in place before any other process can see the name: a
// rival that polls for the name and grabs the lock the moment it shows must never get it.
TEST(InitialOwnership, IsTakenBeforeAnotherProcessCanSeeTheName) {
    for (int i = 0; i < 60; ++i) {
        const std::string name = uniqueName("initial");
        ForkedChild rival([&](ForkedChild& self) {
            self.tellParent('R');
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!os::namedObjectExists(name)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return 4;
                }
            }
            auto mutex = os::NamedMutex::open(name);
            if (!mutex) {
                return 3;
            }
            return mutex->wait(0) == WaitResult::Acquired ? 1 : 0;
        });
        ASSERT_EQ(rival.awaitChild(), 'R');
        bool existed = true;
        if (i % 2 == 0) {
            auto mutex = os::NamedMutex::open(name, true, &existed);
            ASSERT_TRUE(mutex);
            EXPECT_EQ(rival.wait(), 0) << "the rival took a new mutex from its creator";
            EXPECT_TRUE(mutex->release());
        } else {
            auto sem = os::NamedSemaphore::open(name, 0, 1, &existed);
            ASSERT_TRUE(sem);
            EXPECT_EQ(rival.wait(), 0) << "the rival took a new semaphore from its creator";
            EXPECT_TRUE(sem->heldHere());
        }
        EXPECT_FALSE(existed);
        if (HasFailure()) {
            break;
        }
    }
}

// A holder killed while it holds frees the lock for a waiter that was already asleep, and the
// names it had open are gone with it.
TEST(NamedMutex, KilledHolderLeavesItFree) {
    const std::string name = uniqueName("killed");
    const std::string other = uniqueName("killed-open");
    ForkedChild child([&](ForkedChild& self) {
        auto mutex = os::NamedMutex::open(name);
        auto sem = os::NamedSemaphore::open(other);
        if (!mutex || !sem || mutex->wait(1000) != WaitResult::Acquired) {
            return 1;
        }
        self.tellParent('H');
        self.awaitParent(); // killed while waiting here
        return 2;
    });
    ASSERT_EQ(child.awaitChild(), 'H');
    EXPECT_TRUE(os::namedObjectExists(name));
    EXPECT_TRUE(os::namedObjectExists(other));
    auto mutex = os::NamedMutex::open(name);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(mutex->wait(0), WaitResult::Timeout);
    WaitResult asleep = WaitResult::Failed;
    std::thread waiter([&] { asleep = mutex->wait(10'000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    child.kill();
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    waiter.join();
    EXPECT_EQ(asleep, WaitResult::Acquired);
    EXPECT_FALSE(os::namedObjectExists(other));
    // The waiting thread took it for the whole process: the mutex is that thread's.
    EXPECT_EQ(mutex->wait(0), WaitResult::Timeout);
}

// A child forked while the parent holds a lock holds nothing of it: it waits like any other
// process and takes the lock once the parent gives it back.
TEST(NamedSemaphore, AForkedChildHoldsNothingOfItsParent) {
    const std::string name = uniqueName("forked");
    auto sem = os::NamedSemaphore::open(name);
    ASSERT_TRUE(sem);
    ASSERT_EQ(sem->wait(0), WaitResult::Acquired);
    ForkedChild child([&](ForkedChild& self) {
        if (sem->heldHere() || sem->release() || sem->wait(0) != WaitResult::Timeout) {
            return 1;
        }
        self.tellParent('W');
        if (sem->wait(10'000) != WaitResult::Acquired || !sem->heldHere()) {
            return 2;
        }
        self.tellParent('T');
        self.awaitParent();
        return 0;
    });
    ASSERT_EQ(child.awaitChild(), 'W');
    EXPECT_TRUE(sem->heldHere());
    EXPECT_TRUE(sem->release());
    ASSERT_EQ(child.awaitChild(), 'T');
    EXPECT_EQ(sem->wait(0), WaitResult::Timeout);
    child.tellChild('E');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(sem->wait(1000), WaitResult::Acquired);
}

// However many names a process holds, it keeps the same open files, and other processes see
// the names.
TEST(NamedSemaphore, FiftyThousandNamesKeepTheOpenFilesConstant) {
    auto openFiles = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/self/fd")) {
            ++n;
        }
        return n;
    };
    const std::string stem = uniqueName("many");
    auto first = os::NamedSemaphore::open(stem + "-0");
    ASSERT_TRUE(first);
    const size_t before = openFiles();
    std::vector<std::unique_ptr<os::NamedSemaphore>> held;
    held.reserve(50'000);
    for (int i = 1; i <= 50'000; ++i) {
        held.push_back(os::NamedSemaphore::open(stem + "-" + std::to_string(i)));
        ASSERT_TRUE(held.back()) << "name " << i << ", error " << os::lastError();
        ASSERT_EQ(held.back()->wait(0), WaitResult::Acquired);
    }
    EXPECT_EQ(openFiles(), before);
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    ::close(fd);
    ForkedChild child([&](ForkedChild&) {
        auto last = os::NamedSemaphore::open(stem + "-50000");
        return last && last->wait(0) == WaitResult::Timeout ? 0 : 1;
    });
    EXPECT_EQ(child.wait(), 0);
}

TEST(NamedObjectExists, SeesHandlesOfThisAndOtherProcesses) {
    const std::string name = uniqueName("exists");
    EXPECT_FALSE(os::namedObjectExists(name));
    {
        auto sem = os::NamedSemaphore::open(name);
        EXPECT_TRUE(os::namedObjectExists(name));
    }
    EXPECT_FALSE(os::namedObjectExists(name));

    ForkedChild child([&](ForkedChild& self) {
        auto mutex = os::NamedMutex::open(name);
        self.tellParent(mutex ? 'O' : 'X');
        self.awaitParent();
        return 0;
    });
    ASSERT_EQ(child.awaitChild(), 'O');
    EXPECT_TRUE(os::namedObjectExists(name));
    bool existed = false;
    auto mine = os::NamedMutex::open(name, false, &existed);
    EXPECT_TRUE(existed);
    child.tellChild('E');
    EXPECT_EQ(child.wait(), 0);
    mine.reset();
    EXPECT_FALSE(os::namedObjectExists(name));
}

// A process that died holding the table's own lock may have left the table half changed: the next
// process to change it takes the lock over and rebuilds the table from its records, and every
// name still open stays the lock it was.
TEST(LockTable, ALockLeftByADeadProcessIsTakenOverAndTheTableRebuilt) {
    namespace detail = os::detail;
    // A table of its own: other test processes change the shared one meanwhile.
    os::test::TempFolder runtime;
    os::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    const std::string name = uniqueName("rebuilt");
    auto sem = os::NamedSemaphore::open(name);
    ASSERT_TRUE(sem);
    ASSERT_EQ(sem->wait(0), WaitResult::Acquired);
    {
        auto raw = os::SharedMapping::open(detail::kTableName, sizeof(detail::SharedLockTable));
        ASSERT_TRUE(raw);
        auto* table = static_cast<detail::SharedLockTable*>(raw->data());
        // The id of a process slot that never had this generation: a process that is gone.
        const uint32_t dead = (0x7FFFFu << detail::kSlotBits) | detail::kProcessSlots;
        std::atomic_ref<uint32_t>(table->header.tableLock).store(dead);
        std::memset(table->index, 0, sizeof table->index);
    }
    auto other = os::NamedSemaphore::open(uniqueName("after"));
    ASSERT_TRUE(other);
    ForkedChild child([&](ForkedChild&) {
        // Found again by its name, and still held by the parent.
        return sem->wait(0) == WaitResult::Timeout && os::namedObjectExists(name) ? 0 : 1;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(sem->heldHere());
    EXPECT_TRUE(sem->release());
}
