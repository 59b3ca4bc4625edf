// Helpers for tests that run a peer process.
#include "testsupport/peer-process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts and ends child processes for tests and supplies the temp folders, loopback addresses,
// ports and files they need. A ChildProcess has its standard output on a pipe, which readLineFor
// cuts into lines. exitStatusNow is the one place that collects the exit status, and stop, the
// destructor and runToEnd all rely on it. A negative m_status means that no end has been seen yet.
// TempFolder removes its folder when it goes, unless it was told to keep it or was moved from.
extern char** environ;

namespace testsupport {

namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// An exit with 3 gives 3, and an end by SIGKILL gives 128 + 9 = 137, as a shell reports it. Ended
// children thus have a status of 0 or more, which the m_status checks count on.
int statusOf(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// Binds to port 0 so that the system picks a free one, and reads it back. The socket is closed
// again, so nothing holds the port for the caller, who should use it soon.
std::uint16_t freePort(const std::string& address, int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw systemError("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        const auto error = systemError("bind " + address);
        ::close(fd);
        throw error;
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

TempFolder::TempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw systemError("mkdtemp " + pattern);
    m_path = buffer.data();
}

TempFolder::~TempFolder() {
    if (!m_path.empty() && !m_keep) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

TempFolder::TempFolder(TempFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_keep(other.m_keep) {
    // A moved-from string need not be empty. Clearing it keeps the other object from removing the
    // folder that now belongs to this one.
    other.m_path.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far is removed first, by the same rule as in the destructor; its path
        // would be lost otherwise.
        if (!m_path.empty() && !m_keep) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
        m_path = std::move(other.m_path);
        m_keep = other.m_keep;
        other.m_path.clear();
    }
    return *this;
}

// The child reads from /dev/null, writes its output to the pipe and shares the test's standard
// error. A failed start throws, so a finished object has had a process.
ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment, Group group)
    : m_ownGroup(group == Group::OwnGroup) {
    if (argv.empty())
        throw std::runtime_error("no program to start");
    int pipeFds[2];
    // Closed on exec, so that another child started meanwhile does not keep the write end open.
    // The dup2 below gives this child a copy without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw systemError("pipe");

    std::vector<std::string> envText;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // An inherited variable is dropped when the caller sets the same name, so the child sees
        // the caller's value and no second entry.
        if (environment.find(name) == environment.end())
            envText.push_back(text);
    }
    for (const auto& [name, value] : environment)
        envText.push_back(name + "=" + value);
    // These pointers lead into the strings of envText, so that list must be complete first:
    // growing it could move them.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child must not hold the test's sockets and files: a socket the test closes would stay
    // open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (m_ownGroup) {
        // Group 0 means a new group with the child's own process id, which is why exitStatusNow
        // can kill it with -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    // The program must be given by its path, as PATH is not searched. The error comes back as the
    // result, so it is put into errno further down for systemError.
    const int result =
        ::posix_spawn(&m_pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (result != 0) {
        ::close(pipeFds[0]);
        m_pid = -1;
        errno = result;
        throw systemError("cannot start " + argv[0]);
    }
    // The test's copy of the write end is closed by now. If it were open, reading would never
    // reach the end of the output.
    m_stdout = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && m_status < 0)
        stop();
    if (m_stdout >= 0)
        ::close(m_stdout);
}

// Gives the next line without its line break. False means timeout or end of output; text without a
// line break stays in m_pending, so a line that arrives in halves is not lost between calls. A
// timeout of 0 gives just the lines that were read before.
bool ChildProcess::readLineFor(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        if (m_stdout < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd readable{m_stdout, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[4096];
        const ssize_t got = ::read(m_stdout, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // The -1 makes later calls return at once when no full line is left, and keeps the
        // destructor from closing the descriptor twice.
        if (got <= 0) {
            ::close(m_stdout);
            m_stdout = -1;
            return false;
        }
        m_pending.append(chunk, static_cast<size_t>(got));
    }
}

// Does not wait for a running child. The status is kept because a process can be collected just
// once.
int ChildProcess::exitStatusNow() {
    if (m_status >= 0 || m_pid <= 0)
        return m_status;
    if (m_ownGroup) {
        // Seen ended but not reaped yet: its process id, and so its group's, cannot be taken by
        // another process until the group is killed.
        siginfo_t info{};
        // WNOWAIT leaves the ended process in place. With WNOHANG the call also succeeds when
        // nothing has ended, and then si_pid keeps its 0.
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != m_pid)
            return m_status;
        ::kill(-m_pid, SIGKILL);
    }
    int raw = 0;
    // With a group the leader is known to have ended, so the blocking wait returns at once;
    // without one this is the check itself and must not block.
    if (::waitpid(m_pid, &raw, m_ownGroup ? 0 : WNOHANG) == m_pid)
        m_status = statusOf(raw);
    return m_status;
}

// Asks with SIGTERM, waits for the grace time, then sends SIGKILL and waits up to 5 more seconds.
// SIGTERM goes to the child alone; the rest of its own group is killed by exitStatusNow once the
// child has ended.
int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (exitStatusNow() >= 0 || m_pid <= 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    const auto waitUntil = [this](std::chrono::steady_clock::time_point deadline) {
        while (exitStatusNow() < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_status >= 0;
    };
    if (!waitUntil(std::chrono::steady_clock::now() + grace)) {
        ::kill(m_pid, SIGKILL);
        waitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    }
    return m_status;
}

std::string uniqueLoopbackAddress() {
    // Atomic, so that threads asking at the same time get different numbers.
    static std::atomic<unsigned> counter{0};
    const unsigned pid = static_cast<unsigned>(::getpid()) & 0xFFFF;
    const unsigned serial = counter++ % 253;
    // 127.<1..254>.<0..255>.<2..254>: the pid picks the middle octets, the counter the last one.
    const unsigned a = (pid >> 8) % 254 + 1;
    // Process id 70000 is cut to 4464, which is 17 * 256 + 112, so its first address is
    // 127.18.112.2. After 253 calls the addresses repeat.
    const unsigned b = pid & 0xFF;
    const unsigned c = serial + 2;
    return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

std::uint16_t freeTcpPort(const std::string& address) {
    return freePort(address, SOCK_STREAM);
}

std::uint16_t freeUdpPort(const std::string& address) {
    return freePort(address, SOCK_DGRAM);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    // An empty file sets the stream's fail bit here, but str still returns the empty text, as
    // wanted.
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw systemError("cannot write " + path);
    // A single call without a loop: if it takes less than all, the function throws and leaves the
    // partial file behind.
    const ssize_t written = ::write(fd, content.data(), content.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("short write to " + path);
}

// Reads the output while it waits, because a child that fills the pipe would block and never end.
int runToEnd(ChildProcess& child, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::string line;
    auto echo = [&] {
        // A child's "[  FAILED  ]" is printed as "(  FAILED  )", so it cannot pass for a result
        // line of the outer test run.
        std::replace(line.begin(), line.end(), '[', '(');
        std::replace(line.begin(), line.end(), ']', ')');
        std::printf("  | %s\n", line.c_str());
    };
    while (child.running() && std::chrono::steady_clock::now() < end) {
        if (child.readLineFor(line, std::chrono::milliseconds(200))) {
            echo();
        }
    }
    while (child.readLineFor(line, std::chrono::milliseconds(0))) {
        echo();
    }
    // A child past the bound is stopped, and one that ends by the SIGTERM then gives 128 + 15 =
    // 143, not 0.
    return child.running() ? child.stop() : child.exitStatusNow();
}

} // namespace testsupport

namespace testsupport {

// Finds this process's children that have ended but were not waited for, which a test can use to
// show that code leaves none behind.
std::vector<int> defunctChildren() {
    std::vector<int> defunct;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        // A process may end between the listing and this read; its entry is then skipped.
        if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) {
            continue;
        }
        // "pid (name) state parent ...": the name may hold blanks and brackets.
        char state = 0;
        int parent = 0;
        // Starts after the last bracket, so a name such as "a) b" does not shift the fields. State
        // Z marks a process that has ended and was not collected.
        if (std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d", &state, &parent) == 2 &&
            parent == ::getpid() && state == 'Z') {
            defunct.push_back(std::stoi(name));
        }
    }
    return defunct;
}

} // namespace testsupport
