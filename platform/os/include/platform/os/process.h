// Starting and watching the suite's programs: posix_spawn with an argument vector (never a
// shell), and a pidfd to watch the started process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/export.h"

namespace platform::os {

class PLATFORM_API ChildProcess {
public:
    // Starts program (an absolute path, or a bare name looked up in the suite folder) with the
    // given arguments: argv[0] is the program's file name, args follow it (args do not repeat
    // argv[0]). Null on failure, last error set. The environment is inherited.
    static std::unique_ptr<ChildProcess> spawn(const std::filesystem::path& program,
                                               const std::vector<std::string>& args);
    // Gives up the descriptor; a process still running is left to run.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return m_pid; }
    // A pollable descriptor that becomes readable when the process ends (-1 when unavailable).
    int pidfd() const { return m_pidfd; }
    // Waits at most timeoutMs (kInfinite-like 0xFFFFFFFF: no limit) for the end; true when ended.
    bool waitExit(uint32_t timeoutMs);
    bool running();
    // The exit code once ended (128 + signal for a killed process); nothing while it runs or
    // when the code cannot be known.
    std::optional<int> exitCode();

private:
    ChildProcess(int pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    int m_pid;
    int m_pidfd;
    std::optional<int> m_exit;
};

// The absolute path of the running program.
PLATFORM_API std::filesystem::path currentExecutable();

} // namespace platform::os
