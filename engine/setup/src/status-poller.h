// The status thread: while the user works with the printer list it asks each listed printer for
// its status, one pass every five seconds (the first one second after the start), and hands what
// it learnt to the user-interface thread without waiting for it. It never touches the printer
// list: it works on the addresses and handles it was started with. Its waits are cut into slices
// of at most 300 ms, each preceded by a look at the stop request, and each device query is
// bounded by the port stack's own time-outs, so stop() returns within one query.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "memshare/memshare.h"

namespace setup {

struct PollTarget {
    std::string address;
    MEMSHARE_HANDLE* handle = nullptr; // the port's shared-information handle (may be null)
};

struct StatusReport {
    std::string address;
    int status = 0; // 0 not available, 1 ready
    bool operator==(const StatusReport&) const = default;
};

class StatusPoller {
public:
    // What the thread asks; every function runs on the poller's thread.
    struct Environment {
        // False while a pass must be skipped (a tool runs or is being launched, a page is open).
        std::function<bool()> passAllowed;
        // True while a launch is busy (the query of a printer is then skipped).
        std::function<bool()> launchBusy;
        // Checks that the port is idle and marks the suite's operation on it; false: busy.
        std::function<bool(MEMSHARE_HANDLE*)> markPortBusy;
        // Clears the suite's operation mark.
        std::function<void(MEMSHARE_HANDLE*)> clearPortBusy;
        // Queries the device: its ready flag (0 when the query failed), or nothing when the
        // query was skipped (the device library reports a discovery).
        std::function<std::optional<int>(const std::string& address)> readStatus;
        // Hands the reports of one pass to the user-interface thread (must not wait for it).
        std::function<void(std::vector<StatusReport>)> post;
    };

    // Waits of the thread, in milliseconds.
    static constexpr uint32_t kFirstWaitMs = 1000;
    static constexpr uint32_t kPassIntervalMs = 5000;
    static constexpr uint32_t kSliceMs = 300;

    explicit StatusPoller(Environment environment);
    ~StatusPoller();
    StatusPoller(const StatusPoller&) = delete;
    StatusPoller& operator=(const StatusPoller&) = delete;

    // Starts the thread for the targets (a thread with no target ends at once). False when it
    // runs already or cannot be started.
    bool start(std::vector<PollTarget> targets);
    // Asks the thread to end and waits until it has ended. Nothing when none runs.
    void stop();
    bool running() const { return m_thread.joinable(); }

    // The targets of the passes (start sets them; tests set them to run passes of their own).
    void setTargets(std::vector<PollTarget> targets) { m_targets = std::move(targets); }
    // One pass over the targets on the calling thread, as the thread makes it.
    std::vector<StatusReport> runPass();

private:
    void run();
    bool waitOrStop(uint32_t ms);

    Environment m_env;
    std::vector<PollTarget> m_targets;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace setup
