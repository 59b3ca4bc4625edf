// Helpers for tests that run a peer process (devsim, snmpd, cupsd): a private temp folder, a
// child process started without a shell and stopped within a bound, unique loopback addresses
// and free ports. Every wait has a time-out; failures throw std::runtime_error.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A folder of its own under $TMPDIR (or /tmp), mode 0700, removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Keeps the folder on disk after destruction (for a look after a failed test).
    void keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

// A child started with posix_spawn from an argument vector. Its standard output is a pipe the
// caller reads with readLineFor; standard error goes to the test's standard error.
class ChildProcess {
public:
    // OwnGroup: the child leads a process group of its own, which everything it starts joins
    // unless it moves elsewhere. When the child ends, however it ends, whatever is left in that
    // group is killed before the child is reaped: the peers of a run that crashed do not outlive
    // it (holding the test's standard error, which the test runner waits on).
    enum class Group { Shared, OwnGroup };

    // environment: variables set (or replaced) on top of the test's own environment.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment = {},
                 Group group = Group::Shared);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // The next line of standard output without its line end; false at end of output or after
    // the time-out.
    bool readLineFor(std::string& line, std::chrono::milliseconds timeout);
    // The exit status once the child has ended (-1 while it runs; 128 + n after signal n).
    int exitStatusNow();
    // SIGTERM, a wait of at most grace, then SIGKILL and a last bounded wait; the exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    bool running() { return exitStatusNow() < 0; }

private:
    pid_t m_pid = -1;
    bool m_ownGroup = false;
    int m_stdout = -1;
    int m_status = -1;
    std::string m_pending;
};

// Drains a child's output until the child ends or the bound passes (so it never blocks on a full
// pipe), showing each line indented and without the brackets by which the test runner would take
// a child's result lines for the caller's own; the child's exit status (stopped at the bound).
int runToEnd(ChildProcess& child, std::chrono::milliseconds bound);

// A loopback address 127.a.b.c (a >= 1, so never 127.0.0.x) from the process id and a counter:
// distinct for every call in a process, and across processes unless their ids are 2^16 apart.
std::string uniqueLoopbackAddress();
// A port that was free on the address a moment ago (bound to port 0 and released).
std::uint16_t freeTcpPort(const std::string& address);
std::uint16_t freeUdpPort(const std::string& address);

// The children of this process that have ended and were not reaped (defunct), by process id.
std::vector<int> defunctChildren();

std::string readFile(const std::string& path);
// Writes the file whole (mode 0600).
void writeFile(const std::string& path, const std::string& content);

} // namespace testsupport
