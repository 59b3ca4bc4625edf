// A raw TCP client for the simulator's tests.
#include "pjl-client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace devsimtest {

// Frames PJL commands and moves them over a non-blocking IPv4 socket, with poll supplying the
// waits. exchange sends a framed job, then counts form feeds to know when its replies are in. The
// three read loops share receive, which appends one chunk per call and sets m_closed when recv
// yields nothing. Bytes that arrive in the same chunk after the awaited form feed are returned
// with it, not kept for the next read.
std::string job(std::initializer_list<std::string> lines) {
    std::string out(kExit);
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out + std::string(kExit);
}

std::string reply(const std::string& echo, const std::string& answer) {
    return echo + "\r\n" + answer + "\f";
}

PjlClient::PjlClient(const std::string& address, std::uint16_t port) {
    // Non-blocking, so connect returns at once with EINPROGRESS and the poll below limits the wait
    // to 5 seconds.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 &&
        errno != EINPROGRESS)
        throw std::runtime_error("connect to " + address + " failed: " + std::strerror(errno));
    pollfd writable{m_fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    // Writable means only that the connection attempt has ended; SO_ERROR tells whether it
    // succeeded.
    if (::poll(&writable, 1, 5000) != 1 ||
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        throw std::runtime_error("connect to " + address + " timed out or failed");
}

PjlClient::~PjlClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void PjlClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        pollfd writable{m_fd, POLLOUT, 0};
        if (::poll(&writable, 1, 5000) != 1)
            throw std::runtime_error("send timed out");
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
        // send may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

bool PjlClient::receive(std::string& out, std::chrono::milliseconds time) {
    pollfd readable{m_fd, POLLIN, 0};
    // A negative time would make poll wait without limit, hence the clamp to 0. A wait that brings
    // nothing also returns true; the callers' loops then check their deadline.
    if (::poll(&readable, 1, static_cast<int>(std::max<long long>(0, time.count()))) != 1)
        return true;
    char chunk[65536];
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        m_closed = true;
        return false;
    }
    out.append(chunk, static_cast<size_t>(got));
    return true;
}

std::string PjlClient::readReplies(size_t count, std::chrono::milliseconds timeout) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (static_cast<size_t>(std::count(out.begin(), out.end(), '\f')) < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than 1 ms left counts as timed out, and the partial
        // text is returned.
        if (left.count() <= 0 || !receive(out, left))
            break;
    }
    return out;
}

std::string PjlClient::readFor(std::chrono::milliseconds time) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !receive(out, left))
            break;
    }
    return out;
}

std::string PjlClient::readToEnd(std::chrono::milliseconds timeout) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // If an earlier read already saw the close, this returns an empty string at once.
    while (!m_closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !receive(out, left))
            break;
    }
    return out;
}

std::string PjlClient::exchange(std::initializer_list<std::string> lines) {
    send(job(lines));
    return readReplies(lines.size());
}

} // namespace devsimtest
