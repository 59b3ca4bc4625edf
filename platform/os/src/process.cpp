// Starting the suite's programs with posix_spawn (an argument vector, never a shell) and
// watching them through a pidfd.
#include "platform/os/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"
#include "posix-util.h"

// A child is started from an absolute path or from a bare file name in the suite folder, and is
// then followed by its pid. Its state comes from waitpid; the pidfd serves only to sleep until
// something happens. Collecting the status reaps the child and can succeed only once, so waitExit
// stores the outcome in m_exit, and running and exitCode answer through it.
extern char** environ;

namespace platform::os {

namespace fs = std::filesystem;

namespace {

// A result of -1 is not fatal: waitExit then falls back to short sleeps.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

// Death by a signal is folded into the shell's convention, so SIGKILL (9) gives 137, the same
// value as a plain exit with 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::spawn(const fs::path& program,
                                                  const std::vector<std::string>& args) {
    try {
        fs::path file;
        if (program.is_absolute()) {
            file = program;
        } else if (isBareFileName(program.string())) {
            file = suiteFolder() / program;
        } else {
            // Other relative paths are refused rather than resolved against the current directory.
            setLastError(kErrorInvalidName);
            return nullptr;
        }
        std::vector<std::string> argvText;
        argvText.push_back(file.filename().string());
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside argvText, so it must be complete before this
        // loop and stay unchanged until the spawn call returns.
        for (std::string& a : argvText) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        // The child starts with the default disposition of the signals a parent may ignore and
        // an empty signal mask, whatever this process uses.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // Without these flags the mask and the default set stored above would be ignored.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        // posix_spawn returns the error number itself, so err is passed on instead of errno.
        int err = ::posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (err != 0) {
            detail::setLastErrorFromErrno(err);
            return nullptr;
        }
        return std::unique_ptr<ChildProcess>(new ChildProcess(pid, openPidfd(pid)));
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
}

ChildProcess::~ChildProcess() {
    // A process that is still running is left to run; only the descriptor is given up.
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

// Returns true once the child has ended, even when its code is unknown, and false only on timeout.
// A timeout of 0 checks once without sleeping, and 0xFFFFFFFF waits without limit.
bool ChildProcess::waitExit(uint32_t timeoutMs) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_exit) {
            return true;
        }
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_exit = exitCodeOf(status);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            // Reaped elsewhere (or never ours): it has ended, its code is unknown.
            m_exit = -1;
            return true;
        }
        int waitMs = -1;
        if (timeoutMs != 0xFFFFFFFFu) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              steady_clock::now())
                            .count();
            if (left <= 0) {
                setLastError(kErrorWaitTimeout);
                return false;
            }
            // The cap keeps the value within int, as a timeout can reach about 4.29 billion ms; a
            // longer wait simply takes several rounds.
            waitMs = static_cast<int>(std::min<long long>(left, 1'000'000));
        }
        if (m_pidfd >= 0) {
            // The pidfd becomes readable when the process ends. The result of poll is not needed,
            // because the next round asks waitpid and checks the deadline again after a wake-up, a
            // timeout or an interruption.
            struct pollfd p = {m_pidfd, POLLIN, 0};
            ::poll(&p, 1, waitMs);
        } else {
            detail::realSleepUs(std::min(waitMs < 0 ? 5 : waitMs, 5) * 1000L);
        }
    }
}

// While the child runs, this also sets the last error to the wait timeout code, as waitExit does.
bool ChildProcess::running() {
    return !waitExit(0);
}

std::optional<int> ChildProcess::exitCode() {
    if (!m_exit && !waitExit(0)) {
        return std::nullopt;
    }
    // The stored -1 marks an unknown code, so an empty result means either still running or ended
    // without a known code.
    if (*m_exit < 0) {
        return std::nullopt;
    }
    return m_exit;
}

// The kernel keeps this link pointing at the running program, so the answer depends on neither
// argv[0] nor the current directory; a failed read gives an empty path.
fs::path currentExecutable() {
    std::error_code ec;
    fs::path file = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : file;
}

} // namespace platform::os
