// Discovery through the scripted discovery library, ended by a host timer the test drives.
#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include "devora/devora.h"
#include "devora/host-timer.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

// The host timer of the test: timers are recorded and fired by the test on its own thread.
struct TestTimers {
    std::mutex mutex;
    std::map<UINT_PTR, std::pair<DevoraTimerProc, void*>> live;
    std::vector<UINT> elapses;
    UINT_PTR lastId = 0;
    std::function<void()> pending; // what processPending runs
    int pendingCalls = 0;

    static UINT_PTR set(void* context, UINT elapseMs, DevoraTimerProc proc, void* procContext) {
        auto* t = static_cast<TestTimers*>(context);
        std::lock_guard<std::mutex> guard(t->mutex);
        t->elapses.push_back(elapseMs);
        t->live[++t->lastId] = {proc, procContext};
        return t->lastId;
    }
    static void kill(void* context, UINT_PTR id) {
        auto* t = static_cast<TestTimers*>(context);
        std::lock_guard<std::mutex> guard(t->mutex);
        t->live.erase(id);
    }
    static void process(void* context) {
        auto* t = static_cast<TestTimers*>(context);
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(t->mutex);
            ++t->pendingCalls;
            work = t->pending;
        }
        // Runs the copy with the mutex released: a stop made from here may kill the timer, which
        // locks the same non-recursive mutex.
        if (work) {
            work();
        }
    }
    // Fires every live timer once; false when none is live.
    bool fire() {
        // Works from a snapshot, because a proc may end the discovery and erase its own entry from
        // live while the loop runs. The result tells whether a timer was live at the start, not
        // whether one still is.
        std::vector<std::pair<DevoraTimerProc, void*>> due;
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (auto& [id, timer] : live) {
                due.push_back(timer);
            }
        }
        for (auto& [proc, context] : due) {
            proc(context);
        }
        return !due.empty();
    }
    size_t liveCount() {
        std::lock_guard<std::mutex> guard(mutex);
        return live.size();
    }
};

// Shared by the tests through one global, because onHit receives no context pointer. The during
// hook can hold a hit inside the callback for as long as a test needs.
struct Hits {
    std::mutex mutex;
    std::vector<std::string> records; // "<end>" for the (NULL, 0) notice
    std::function<void()> during;
};
Hits g_hits;

void onHit(const void* record, DWORD value) {
    // The hook runs before the record is stored and without the mutex, so a test can call hits()
    // while a hit is blocked and will not find that hit yet. The end notice skips the hook.
    if (record && g_hits.during) {
        g_hits.during();
    }
    std::lock_guard<std::mutex> guard(g_hits.mutex);
    g_hits.records.push_back(record ? static_cast<const char*>(record) + std::string("/") +
                                          std::to_string(value)
                                    : std::string("<end>"));
}

// Binds a fresh set of timers to the library for each test. The service struct points into this
// object, so it has to be unset before the fixture is destroyed.
class DevoraDiscovery : public DevoraTest {
protected:
    void SetUp() override {
        DevoraTest::SetUp();
        service = {&timers, TestTimers::set, TestTimers::kill, TestTimers::process};
        ASSERT_EQ(Devora_SetTimerService(&service), 1);
        std::lock_guard<std::mutex> guard(g_hits.mutex);
        // g_hits outlives a test, so leftovers go here; an old hook could also refer to locals of
        // a finished test.
        g_hits.records.clear();
        g_hits.during = nullptr;
    }
    void TearDown() override {
        // Comes first because the timer service cannot be changed while a discovery runs. The
        // result is ignored, as a test may already have ended the discovery, which gives 0.
        Devora_StopPrinterDiscovery();
        Devora_SetTimerService(nullptr);
        DevoraTest::TearDown();
    }
    BOOL start(int32_t durationMs = 10000, DWORD flags = 0x11) {
        // Each entry ends in a NUL, and the literal's own terminator adds the empty entry that
        // closes the list.
        static const char targets[] = "127.0.0.2\0"
                                      "127.0.0.3\0";
        return Devora_StartPrinterDiscovery(flags, onHit, targets, 0, &durationMs);
    }
    std::vector<std::string> hits() {
        std::lock_guard<std::mutex> guard(g_hits.mutex);
        return g_hits.records;
    }

    TestTimers timers;
    DEVORA_TIMER_SERVICE service{};
};

} // namespace

TEST_F(DevoraDiscovery, ForwardsHitsAndEndsWhenTheTimerFires) {
    finder.hits = {"printer-a", "printer-b"};
    ASSERT_EQ(start(10000), 1);
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 1);
    EXPECT_EQ(finder.flags, 0x11u);
    EXPECT_EQ(finder.targets, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(finder.firstParam, 40000u); // the library's own limit is 30 s longer
    EXPECT_EQ(timers.elapses, (std::vector<UINT>{10000}));
    // The hits arrive on the finder's thread; firing before both are in could end the discovery
    // with a shorter list.
    ASSERT_TRUE(finder.waitForHits(2));
    EXPECT_EQ(start(), 0); // one discovery at a time

    // fire calls the timer proc on this thread, so the end notice and the cleanup are complete
    // when it returns and need no wait.
    ASSERT_TRUE(timers.fire());
    EXPECT_EQ(hits(), (std::vector<std::string>{"printer-a/0", "printer-b/0", "<end>"}));
    EXPECT_EQ(finder.ends, 1);
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 0);
    EXPECT_EQ(timers.liveCount(), 0u);
    // Once the caller was told, a new discovery may start.
    EXPECT_EQ(start(), 1);
}

TEST_F(DevoraDiscovery, AStopByTheCallerSendsNoEndNotice) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 1);
    EXPECT_EQ(hits(), std::vector<std::string>{});
    EXPECT_EQ(timers.liveCount(), 0u);
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 0); // nothing is bound any more
}

TEST_F(DevoraDiscovery, ASecondStopDuringAStopReturnsAtOnce) {
    // The finder's thread waits inside a hit until the nested stop has run.
    std::promise<void> entered, nested;
    // std::function needs a copyable lambda, which capturing a plain std::future would prevent;
    // the shared one can be captured by value.
    std::shared_future<void> nestedDone = nested.get_future().share();
    g_hits.during = [&entered, nestedDone] {
        entered.set_value();
        nestedDone.wait();
    };
    std::atomic<BOOL> inner{-1};
    timers.pending = [&] {
        BOOL expected = -1;
        // The argument is evaluated first, so the nested stop runs each time this is called, but
        // only the first result replaces -1. That also keeps set_value to one call; a second would
        // throw.
        if (inner.compare_exchange_strong(expected, Devora_StopPrinterDiscovery())) {
            nested.set_value();
        }
    };
    finder.hits = {"printer-a"};
    ASSERT_EQ(start(), 1);
    // Makes sure the finder is blocked in the hit, so the outer stop has to wait and process
    // pending work. That runs the nested stop, whose return frees the hit.
    entered.get_future().wait();
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 1);
    EXPECT_EQ(inner.load(), 1);
}

TEST_F(DevoraDiscovery, ARefusedStartLeavesNothingBehind) {
    finder.startResult = 0;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 0);
    EXPECT_EQ(timers.liveCount(), 0u);
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 0);
    finder.startResult = 1;
    EXPECT_EQ(start(), 1);

    folder->writeFile("Brisolt.ini", "[ComDevAcc]\r\nPrinterAccDLL=DevoraFakePort.dll\r\n");
    // Without this the next start would be refused just because a discovery is running, and would
    // say nothing about the new DLL setting.
    Devora_StopPrinterDiscovery();
    EXPECT_EQ(start(), 0);
}

TEST_F(DevoraDiscovery, OpeningADeviceDuringDiscoveryIsRefused) {
    finder.hits = {"printer-a"};
    ASSERT_EQ(start(), 1);
    ASSERT_TRUE(finder.waitForHits(1));
    EXPECT_EQ(Devora_OpenDevice(nullptr, "IP_127.0.0.1"), 0);
    int32_t ready = 0;
    EXPECT_EQ(Devora_GetDeviceStatus("IP_127.0.0.1", &ready, 0, 0, 0), 0);
    EXPECT_EQ(port.openCount(), 0);
    {
        std::lock_guard<std::mutex> guard(finder.mutex);
        EXPECT_TRUE(finder.threadRunning); // the library still runs under its thread
    }
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 1);
    // The same call succeeds now, so it was the discovery that blocked it.
    EXPECT_EQ(Devora_OpenDevice(nullptr, "IP_127.0.0.1"), 1);
    EXPECT_EQ(Devora_CloseDevice(), 1);
}

TEST_F(DevoraDiscovery, StartingDiscoveryClosesAnOpenDevice) {
    ASSERT_EQ(Devora_OpenDevice(nullptr, "IP_127.0.0.1"), 1);
    ASSERT_EQ(start(), 1);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(Devora_CloseDevice(), 0);
}

TEST_F(DevoraDiscovery, AStopDeliversTheHostsQueuedWorkWhileItWaits) {
    // A hit that waits for the host thread (as the setup engine's does) until the host runs its
    // queued work.
    std::promise<void> entered, delivered;
    std::shared_future<void> done = delivered.get_future().share();
    std::atomic<bool> once{false};
    g_hits.during = [&entered, done] {
        entered.set_value();
        done.wait();
    };
    timers.pending = [&] {
        // Pending work can run more than once during a stop, and a second set_value would throw.
        if (!once.exchange(true)) {
            delivered.set_value();
        }
    };
    finder.hits = {"printer-a"};
    ASSERT_EQ(start(), 1);
    entered.get_future().wait();
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 1);
    EXPECT_EQ(hits(), (std::vector<std::string>{"printer-a/0"}));
    EXPECT_GE(timers.pendingCalls, 1);
}

TEST_F(DevoraDiscovery, AStopThatCannotFinishIsCompletedLater) {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    g_hits.during = [&entered, released] {
        entered.set_value();
        released.wait();
    };
    finder.hits = {"printer-a"};
    ASSERT_EQ(start(), 1);
    entered.get_future().wait();
    // The timer's stop runs out of time: no end notice yet, the discovery is still ending.
    EXPECT_TRUE(timers.fire());
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 1);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(Devora_OpenDevice(nullptr, "IP_127.0.0.1"), 0);
    // The hit is still held in the hook, ahead of the point where it is recorded.
    EXPECT_EQ(hits(), std::vector<std::string>{});
    release.set_value();
    {
        // Waits for the thread to be gone, so the next tick finds nothing left to wait for.
        std::unique_lock<std::mutex> lock(finder.mutex);
        finder.changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return !finder.threadRunning; });
    }
    // The timer's next tick finishes the cleanup and owes the caller its notice.
    EXPECT_TRUE(timers.fire());
    EXPECT_EQ(hits(), (std::vector<std::string>{"printer-a/0", "<end>"}));
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 0);
}

TEST_F(DevoraDiscovery, WithoutAHostServiceTheBuiltInTimerEndsIt) {
    ASSERT_EQ(Devora_SetTimerService(nullptr), 1);
    ASSERT_EQ(start(20), 1);
    // Polls for about 5 s at worst (500 times 10 ms), far beyond the 20 ms asked for, and leaves
    // as soon as the discovery has ended.
    for (int i = 0; i < 500 && Devora_PrinterIsDiscovering(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Devora_PrinterIsDiscovering(), 0);
    EXPECT_EQ(hits(), std::vector<std::string>{"<end>"});
}

TEST_F(DevoraDiscovery, TheTimerServiceCannotChangeDuringDiscovery) {
    ASSERT_EQ(start(), 1);
    EXPECT_EQ(Devora_SetTimerService(nullptr), 0);
    DEVORA_TIMER_SERVICE incomplete = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(Devora_StopPrinterDiscovery(), 1);
    // Asked only after the stop, so the 0 is due to the missing functions and not to a running
    // discovery. A null service pointer, by contrast, is accepted and selects the built-in timer.
    EXPECT_EQ(Devora_SetTimerService(&incomplete), 0);
}
