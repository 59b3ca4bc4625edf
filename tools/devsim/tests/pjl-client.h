// A raw TCP client for the simulator's tests: sends bytes, reads replies, every wait bounded.
#pragma once

#include "testsupport/devsim-fixture.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace devsimtest {

using namespace std::chrono_literals;
using testsupport::Devsim;
using testsupport::Json;

inline constexpr std::string_view kExit = "\x1b%-12345X";

// A job: the exit sequence, each line with CR LF, the exit sequence.
std::string job(std::initializer_list<std::string> lines);

// The reply the device gives to one command: echo, CR LF, answer, form feed.
std::string reply(const std::string& echo, const std::string& answer);

class PjlClient {
public:
    PjlClient(const std::string& address, std::uint16_t port);
    ~PjlClient();
    PjlClient(const PjlClient&) = delete;
    PjlClient& operator=(const PjlClient&) = delete;

    void send(std::string_view bytes);
    // Reads until the bytes received hold count form feeds, the peer closes, or the time-out.
    std::string readReplies(size_t count, std::chrono::milliseconds timeout = 5s);
    // Reads whatever arrives within the time.
    std::string readFor(std::chrono::milliseconds time);
    // Reads until the peer closes (or the time-out); closed() tells which.
    std::string readToEnd(std::chrono::milliseconds timeout = 5s);
    bool closed() const { return m_closed; }

    // send(job(lines)) and readReplies(lines.size()).
    std::string exchange(std::initializer_list<std::string> lines);

private:
    // Appends what arrives within the time to out; false when the peer closed.
    bool receive(std::string& out, std::chrono::milliseconds time);

    int m_fd = -1;
    bool m_closed = false;
};

} // namespace devsimtest
