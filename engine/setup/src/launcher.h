// Starting the feature tools: the program file of a tool name, the checks a discovered address
// or model passes before it goes into a command line, and the launcher that starts one tool
// process from the suite folder, watches it with an observer thread and starts the same command
// line again to bring a running tool forward. The launcher belongs to the user-interface thread;
// the observer only tells that thread, without waiting, that the process may have ended.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"

namespace setup {

// The file in the suite folder a program name of the settings stands for: "Corvane.exe" is
// <suite>/Corvane (a final ".exe" of any case is dropped). Nothing for a name that is not a bare
// file name.
std::optional<std::filesystem::path> programFile(const std::string& name);
// True when the program's file exists with a non-zero size.
bool programExists(const std::string& name);
// True when the engine library a module name stands for exists with a non-zero size.
bool moduleExists(const std::string& name);

// True for a device address that may stand in a command line and in the device-list file: a
// dotted IPv4 address, "IP_" and a dotted IPv4 address, "USB" and three digits, or "LPT", digits
// and an optional ":".
bool isCommandLineAddress(const std::string& address);
// True for a text that may stand as one field of a comma-separated command line or as the key of
// a device-list line: not empty, no ",", "=", quotes, ";", CR, LF or other control character.
bool isCommandLineField(const std::string& text);

// Reaps the children the launcher no longer watches itself (the copies started to bring a tool
// forward, a forgotten tool) as soon as each ends, so that none stays a defunct process: a thread
// of its own waits on their process descriptors (or looks at an interval without them).
class ChildReaper {
public:
    ChildReaper() = default;
    // Stops the thread; children still running are left to run.
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void add(std::unique_ptr<platform::os::ChildProcess> child);
    // Children added and not yet reaped.
    size_t pending() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<platform::os::ChildProcess>> m_children;
    bool m_stop = false;
    int m_wake = -1;
    std::thread m_thread;
};

class ToolLauncher {
public:
    // Runs a function later on the user-interface thread without waiting for it.
    using Poster = std::function<void(std::function<void()>)>;

    // The observer's check interval when the system offers no process descriptor.
    static constexpr int kObserveIntervalMs = 500;
    // The pause before a running tool's command line is started again.
    static constexpr uint32_t kForwardDelayMs = 500;
    // The longest arguments text a tool takes (the tools keep it in 512 bytes).
    static constexpr size_t kArgumentsMax = 511;

    enum class Result {
        Started,   // a new tool process runs
        Forwarded, // the running tool's command line was started again
        Nothing,   // nothing to do (no tool, or it ended meanwhile)
        Failed,    // the program could not be started
    };

    // onEnded runs on the user-interface thread after the stored process has ended and the
    // launch state was cleared.
    ToolLauncher(Poster poster, std::function<void()> onEnded);
    // Stops the observer; a tool still running keeps running.
    ~ToolLauncher();
    ToolLauncher(const ToolLauncher&) = delete;
    ToolLauncher& operator=(const ToolLauncher&) = delete;

    // LaunchToolProcess: with a tool process stored, waits 500 ms and starts the stored command
    // line again when the tool still runs; otherwise starts program (a name of the settings)
    // with the arguments as its one argument (none when empty), stores it and starts the
    // observer. A failed start clears the launch-in-progress flag.
    Result launch(const std::string& program, const std::string& arguments);
    // The same with no program: only brings a running tool forward.
    Result bringForward();

    // True while a tool process is stored and has not ended (user-interface thread).
    bool running();
    // True while a process is stored (any thread; may lag the process's end by one check).
    bool toolStored() const { return m_stored; }
    // The launch-in-progress flag: set while a launch is prepared and while its tool runs.
    void setLaunching(bool on) { m_launching = on; }
    bool launching() const { return m_launching; }
    // IsLaunchBusy (any thread): a tool is stored, else the launch-in-progress flag.
    bool busy() const { return m_stored || m_launching; }

    // Started copies and forgotten tools that have not ended yet.
    size_t childrenPending() const { return m_reaper.pending(); }

    // The stored arguments (empty while no tool is stored).
    const std::string& storedArguments() const { return m_arguments; }
    int storedPid() const { return m_process ? m_process->pid() : -1; }

    // StopLaunchObserver and ClearLaunchState: stops the observer and forgets the process,
    // which keeps running (and is reaped when it ends).
    void forget();

private:
    void startObserver();
    void stopObserver();
    void observe(int pidfd);
    void check();
    std::unique_ptr<platform::os::ChildProcess> spawn(const std::string& program,
                                                      const std::string& arguments);

    Poster m_poster;
    std::function<void()> m_onEnded;
    std::unique_ptr<platform::os::ChildProcess> m_process;
    std::string m_program;
    std::string m_arguments;
    ChildReaper m_reaper;
    std::atomic<bool> m_stored{false};
    std::atomic<bool> m_launching{false};
    std::atomic<bool> m_checkPosted{false};

    // The observer thread and the descriptor that wakes it for a stop.
    std::thread m_observer;
    int m_wake = -1;
    // Lets a posted check find out that the launcher is gone.
    std::shared_ptr<ToolLauncher*> m_self;
};

} // namespace setup
