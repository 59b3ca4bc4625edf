// Test helpers of the connection tests.
#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zorvik::testing {

namespace {

// Shared by all listeners of the process; atomic, so that threads drawing addresses at once get
// different numbers.
std::atomic<int> g_next{0};

// Candidate addresses 127.<a>..<c> spread by process id.
std::string candidate() {
    const int n = g_next++;
    const int pid = static_cast<int>(getpid());
    const int a = 100 + (pid / 250) % 150;
    const int c = 1 + (pid + n * 7919) % 250;
    return "127." + std::to_string(a) + ".0." + std::to_string(c);
}

int bindListener(const std::string& address, int backlog, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Listener::Listener(int backlog, uint16_t port) {
    // A candidate whose port is taken fails in bind and the next one is tried. If all 500 fail,
    // m_fd stays -1 and ok() is false.
    for (int attempt = 0; attempt < 500 && m_fd < 0; ++attempt) {
        m_address = candidate();
        m_fd = bindListener(m_address, backlog, port);
    }
}

Listener::~Listener() {
    // Closes what accept() handed out and closeConnection() has not yet closed.
    for (int fd : m_connections) {
        ::close(fd);
    }
    stop();
}

// May be called repeatedly; connections already accepted stay open.
void Listener::stop() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int Listener::accept(int timeoutMs) {
    // After stop() m_fd is -1, which poll ignores: the call then waits out timeoutMs and returns
    // -1.
    pollfd p = {m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) {
        return -1;
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        m_connections.push_back(fd);
    }
    return fd;
}

std::string Listener::receive(int fd, std::size_t n, int timeoutMs) {
    std::string data;
    // One deadline covers all the reads, so a peer sending byte by byte cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (data.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) {
            break;
        }
        // Takes whatever has come, up to the buffer's size, so the result can be longer than n.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

void Listener::send(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
        // error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void Listener::closeConnection(int fd) {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (*it == fd) {
            // Forgotten here, or the destructor would close the number again, perhaps when it
            // already belongs to another file.
            m_connections.erase(it);
            break;
        }
    }
    ::close(fd);
}

std::string unusedAddress() {
    Listener l;
    const std::string address = l.address();
    l.stop();
    return address;
}

void Recorder::callback(const QOR9100_RESULT* result, UINT_PTR self) {
    auto* recorder = reinterpret_cast<Recorder*>(self);
    // Runs before the report is stored, so a waiter sees a report only after onReport has
    // returned.
    if (recorder->onReport) {
        recorder->onReport(*result);
    }
    std::lock_guard<std::mutex> guard(recorder->m_lock);
    QOR9100_RESULT copy = *result;
    // The stored copy outlives this call, so it keeps no pointer to the caller's cancel flag.
    copy.cancel = nullptr;
    recorder->m_reports.push_back(copy);
    recorder->m_changed.notify_all();
}

QOR9100_RESULT Recorder::waitFor(const std::function<bool(const QOR9100_RESULT&)>& test,
                                 int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Counts the reports already tested. It starts at 0 in each call, so reports that came before
    // the call can match too.
    std::size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        for (; seen < m_reports.size(); ++seen) {
            // Runs with m_lock held: a test that calls reports() would deadlock.
            if (test(m_reports[seen])) {
                return m_reports[seen];
            }
        }
        // A report stored just as the time ran out leaves seen behind the size, and the loop tests
        // it before giving up.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
            seen == m_reports.size()) {
            return QOR9100_RESULT{999, 0, 0, nullptr};
        }
    }
}

std::vector<QOR9100_RESULT> Recorder::reports() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
}

std::string useTimeouts(int connectMs, int sendMs) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("zorvik-suite-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Truncates the file, so a later call in the same process replaces the earlier time-outs.
    std::ofstream ini(folder / "Zorvik.ini");
    ini << "[Connection]\nConnectTimeOut=" << connectMs << "\nSendTimeOut=" << sendMs << "\n";
    ::setenv("VERIRID_SUITE_DIR", folder.c_str(), 1);
    return folder.string();
}

} // namespace zorvik::testing
