// Helpers for the platform tests.
#include "test-util.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::os::test {

// These helpers keep tests apart from one another and let one test span two processes. Names
// combine the process id with a counter, while folders and environment changes last as long as
// their guard objects. A forked child shares two pipes with its parent, one for each direction,
// and signals travel as single bytes. Waiting reaps the child and keeps its result; a child not
// reaped by then is killed by the destructor.
std::string uniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    return "test-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so afterwards the pattern is the folder's real name.
    if (!::mkdtemp(pattern.data())) {
        std::abort();
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // With an error code the removal reports failure without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // Tells a variable that was unset from one that was set but empty.
    m_had = old != nullptr;
    if (old) {
        m_old = old;
    }
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_had) {
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

ForkedChild::ForkedChild(std::function<int(ForkedChild&)> body) {
    if (::pipe(m_toParent) != 0 || ::pipe(m_toChild) != 0) {
        std::abort();
    }
    m_pid = ::fork();
    if (m_pid < 0) {
        std::abort();
    }
    if (m_pid == 0) {
        ::close(m_toParent[0]);
        ::close(m_toChild[1]);
        // Stays the exit code when body throws. Leaving through _exit skips the destructors of the
        // objects copied by the fork, so the parent's temp folder survives.
        int result = 100;
        try {
            result = body(*this);
        } catch (...) {
        }
        ::_exit(result);
    }
    ::close(m_toParent[1]);
    ::close(m_toChild[0]);
    m_toParent[1] = m_toChild[0] = -1;
}

ForkedChild::~ForkedChild() {
    if (!m_reaped && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    for (int fd : {m_toParent[0], m_toChild[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ForkedChild::tellParent(char c) {
    ssize_t n = ::write(m_toParent[1], &c, 1);
    (void)n;
}

char ForkedChild::awaitParent() {
    char c = 0;
    while (::read(m_toChild[0], &c, 1) < 0 && errno == EINTR) {
    }
    return c;
}

char ForkedChild::awaitChild(int timeoutMs) {
    struct pollfd p = {m_toParent[0], POLLIN, 0};
    // The child's end closing also wakes poll; the read then gets 0 bytes, which gives '\0' too.
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return '\0';
    }
    char c = 0;
    return ::read(m_toParent[0], &c, 1) == 1 ? c : '\0';
}

void ForkedChild::tellChild(char c) {
    ssize_t n = ::write(m_toChild[1], &c, 1);
    (void)n;
}

void ForkedChild::kill() {
    ::kill(m_pid, SIGKILL);
}

int ForkedChild::wait(int timeoutMs) {
    if (!m_reaped) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                break;
            }
            // On a timeout m_reaped stays false, so a later wait or the destructor can still
            // collect the child.
            if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_reaped = true;
        // A child ended by SIGKILL (9) gives 128 + 9 = 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_status;
}

} // namespace platform::os::test
