// The status thread's passes.
#include "status-poller.h"

#include <algorithm>

#include "locks.h"
#include "platform/os/clock.h"
#include "platform/os/log.h"

namespace setup {

StatusPoller::StatusPoller(Environment environment) : m_env(std::move(environment)) {}

StatusPoller::~StatusPoller() {
    stop();
}

bool StatusPoller::start(std::vector<PollTarget> targets) {
    // The handle stays joinable after run() has returned by itself, as it does with no targets, so
    // a second start() is refused until stop() has joined it.
    if (m_thread.joinable()) {
        return false;
    }
    // run() reads m_targets without a lock, so they are set before the thread exists; m_stop is
    // reset here too, since an earlier stop() leaves it true.
    setTargets(std::move(targets));
    m_stop = false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (...) {
        platform::os::logMessage(platform::os::LogLevel::Error, "setup",
                                 "the status thread cannot be started");
        return false;
    }
    return true;
}

void StatusPoller::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_stop = true;
    m_thread.join();
}

bool StatusPoller::waitOrStop(uint32_t ms) {
    while (ms > 0) {
        if (m_stop) {
            return false;
        }
        // A wait of 1000 ms is slept as 300, 300, 300 and 100, with m_stop read before each slice.
        uint32_t slice = std::min(ms, kSliceMs);
        platform::os::sleepMs(slice);
        ms -= slice;
    }
    return !m_stop;
}

void StatusPoller::run() {
    if (m_targets.empty()) {
        return;
    }
    // The lock other threads take around their device calls exists while this thread runs.
    SemaphoreCreate(kStatusLock, 0);
    uint32_t wait = kFirstWaitMs;
    while (waitOrStop(wait)) {
        // Set before the check below, so a pass that is not allowed is also followed by the
        // five-second wait.
        wait = kPassIntervalMs;
        if (!m_env.passAllowed()) {
            continue;
        }
        std::vector<StatusReport> reports = runPass();
        if (!reports.empty() && !m_stop) {
            m_env.post(std::move(reports));
        }
    }
    SemaphoreRelease(kStatusLock, 0);
}

std::vector<StatusReport> StatusPoller::runPass() {
    std::vector<StatusReport> reports;
    for (const PollTarget& target : m_targets) {
        if (m_stop) {
            break;
        }
        if (target.address.empty()) {
            continue;
        }
        // A null handle or a busy port is reported as 0, unlike a skipped query, which gives no
        // report.
        if (target.handle == nullptr || !m_env.markPortBusy(target.handle)) {
            reports.push_back({target.address, 0});
            continue;
        }
        // A busy lock or a skipped query leaves the printer's status as it is.
        std::optional<int> ready;
        {
            StatusLockEntry entry(1);
            if (entry.owns() && !m_env.launchBusy()) {
                ready = m_env.readStatus(target.address);
            }
        }
        // Comes before the stop check: leaving the loop first would keep the port marked busy.
        m_env.clearPortBusy(target.handle);
        if (m_stop) {
            break;
        }
        if (ready) {
            reports.push_back({target.address, *ready != 0 ? 1 : 0});
        }
    }
    return reports;
}

} // namespace setup
