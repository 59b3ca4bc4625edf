// The status thread: what one pass reports for each printer, and the thread's start, skipped
// passes and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/clock.h"
#include "status-poller.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

namespace {

using setup::PollTarget;
using setup::StatusPoller;
using setup::StatusReport;

// Drives the status poller with a scripted environment in place of real ports and printers. A pass
// is run either directly on the test's thread or by the poller's own thread, which posts its
// reports back to the script. The handles are made-up numbers that are never followed; they only
// lead back to an address. The poller's thread and the test share the script's records under its
// mutex, and the thread's waiting is measured on a manual clock.
MEMSHARE_HANDLE* fakeHandle(int n) {
    return reinterpret_cast<MEMSHARE_HANDLE*>(static_cast<uintptr_t>(0x1000 + n));
}

// Waits until the thread has slept ms more on the manual clock; false when it did not within
// 30 seconds (the thread stopped sleeping).
bool threadSleeps(const platform::os::ManualClock& clock, uint64_t ms) {
    // Counted from the present total, so time slept before the call does not help to meet it.
    const uint64_t until = clock.sleptMs() + ms;
    // The limit is taken from the real clock, since the manual one would stand still if the thread
    // stopped sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (clock.sleptMs() < until) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A scripted environment: per address the port state and the query answer.
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    // An address without an entry reads as false, so ports are free unless a test says otherwise.
    std::map<std::string, bool> portBusy;
    // A number is reported as it is, while an entry that holds nothing leaves the printer out of
    // the report.
    std::map<std::string, std::optional<int>> answers; // missing: the query fails (0)
    std::map<MEMSHARE_HANDLE*, std::string> handles;
    std::vector<std::string> marked, cleared, queried;
    std::vector<std::vector<StatusReport>> posts;
    bool allowed = true;
    bool launchBusy = false;

    StatusPoller::Environment environment() {
        StatusPoller::Environment env;
        env.passAllowed = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            return allowed;
        };
        env.launchBusy = [this] { return launchBusy; };
        env.markPortBusy = [this](MEMSHARE_HANDLE* h) {
            std::lock_guard<std::mutex> lock(mutex);
            marked.push_back(handles[h]);
            // True means that the port was free and is now marked, so the query may go ahead. The
            // attempt is recorded either way.
            return !portBusy[handles[h]];
        };
        env.clearPortBusy = [this](MEMSHARE_HANDLE* h) {
            std::lock_guard<std::mutex> lock(mutex);
            cleared.push_back(handles[h]);
        };
        env.readStatus = [this](const std::string& address) -> std::optional<int> {
            std::lock_guard<std::mutex> lock(mutex);
            queried.push_back(address);
            auto it = answers.find(address);
            return it == answers.end() ? std::optional<int>(0) : it->second;
        };
        env.post = [this](std::vector<StatusReport> reports) {
            std::lock_guard<std::mutex> lock(mutex);
            posts.push_back(std::move(reports));
            changed.notify_all();
        };
        return env;
    }
    PollTarget target(const std::string& address, int n) {
        // Writes the map without the lock, so targets are made before the poller's thread starts.
        handles[fakeHandle(n)] = address;
        return {address, fakeHandle(n)};
    }
};

class StatusPollerTest : public testing::Test {
protected:
    void SetUp() override { SemaphoreControlBegin(); }
    void TearDown() override { SemaphoreControlEnd(); }
    // Made before each test's own poller and destroyed after it.
    testsupport::TempSuite suite; // a private runtime folder for the named locks
};

TEST_F(StatusPollerTest, APassReportsEachPrinterByItsPortAndItsAnswer) {
    Script script;
    script.answers["10.0.0.1"] = 1;
    script.answers["10.0.0.4"] = std::nullopt; // skipped: keeps its status
    script.portBusy["10.0.0.2"] = true;
    StatusPoller poller(script.environment());
    // In order: a free port answering 1, a busy port, no port handle, an answer that says skip, a
    // query that fails, and an empty address. The busy port, the missing handle and the failed
    // query all report 0; the skipped printer and the empty address give no report.
    std::vector<PollTarget> targets = {script.target("10.0.0.1", 1), script.target("10.0.0.2", 2),
                                       {"10.0.0.3", nullptr},        script.target("10.0.0.4", 4),
                                       script.target("10.0.0.5", 5), {"", fakeHandle(6)}};
    poller.setTargets(targets);
    std::vector<StatusReport> reports = poller.runPass();
    EXPECT_EQ(reports, (std::vector<StatusReport>{
                           {"10.0.0.1", 1}, {"10.0.0.2", 0}, {"10.0.0.3", 0}, {"10.0.0.5", 0}}));
    EXPECT_EQ(script.queried.back(), "10.0.0.5");
    // Every port marked for a query is cleared again; a busy port is not queried.
    EXPECT_EQ(script.cleared, (std::vector<std::string>{"10.0.0.1", "10.0.0.4", "10.0.0.5"}));
}

TEST_F(StatusPollerTest, ALaunchInProgressSkipsTheQueries) {
    Script script;
    script.launchBusy = true;
    StatusPoller poller(script.environment());
    poller.setTargets({script.target("10.0.0.1", 1)});
    // The result is empty rather than a list of zeros, so a launch does not make the printers look
    // unavailable.
    EXPECT_TRUE(poller.runPass().empty());
    EXPECT_TRUE(script.queried.empty());
}

TEST_F(StatusPollerTest, TheThreadPostsEachPassAndSkipsPassesWhileNotAllowed) {
    platform::os::ManualClock clock;
    // In place before the poller starts and, being declared earlier, removed only after the poller
    // is destroyed.
    platform::os::ScopedClock useClock(clock);
    Script script;
    script.answers["10.0.0.1"] = 1;
    StatusPoller poller(script.environment());
    ASSERT_TRUE(poller.start({script.target("10.0.0.1", 1)}));
    {
        std::unique_lock<std::mutex> lock(script.mutex);
        // Two posts are needed to show that the thread goes on after its first pass.
        ASSERT_TRUE(script.changed.wait_for(lock, std::chrono::seconds(30),
                                            [&] { return script.posts.size() >= 2; }));
        // Changed under the same mutex that passAllowed takes, so the thread sees either the old
        // value or the new one.
        script.allowed = false;
        script.posts.clear();
    }
    // Whatever pass was under way has ended within a few slices; no pass runs after it.
    ASSERT_TRUE(threadSleeps(clock, 4 * StatusPoller::kPassIntervalMs));
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // Throws away what a pass already under way may still have posted or queried, so that the
        // next stretch starts empty.
        script.posts.clear();
        script.queried.clear();
    }
    // Four more intervals, in which an allowed thread would have run passes.
    ASSERT_TRUE(threadSleeps(clock, 4 * StatusPoller::kPassIntervalMs));
    // Stopping first means that no thread is left to write the lists, which are then read without
    // the lock.
    poller.stop();
    EXPECT_FALSE(poller.running());
    EXPECT_TRUE(script.posts.empty());
    EXPECT_TRUE(script.queried.empty());
}

TEST_F(StatusPollerTest, WithoutPrintersTheThreadEndsAtOnce) {
    Script script;
    StatusPoller poller(script.environment());
    // Starting with no printers still succeeds, and stop() must cope with a thread that may
    // already have ended.
    ASSERT_TRUE(poller.start({}));
    poller.stop();
    EXPECT_TRUE(script.posts.empty());
    EXPECT_TRUE(script.marked.empty());
}

} // namespace
