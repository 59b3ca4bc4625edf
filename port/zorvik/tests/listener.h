// Test helpers: a device stand-in listening on a loopback address of its own at port 9100, a
// recorder for the library's callback reports, and a suite folder with the tests' Zorvik.ini.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zorvik/zorvik.h"

namespace zorvik::testing {

// Listens on 127.x.y.z:9100 (or another TCP port), an address no other test process uses (with
// a "0" part, so the text "127.x..z" names it too).
class Listener {
public:
    explicit Listener(int backlog = 8, uint16_t port = 9100);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return m_fd >= 0; }
    const std::string& address() const { return m_address; }
    // Stops listening and frees the address: connects to it are then refused.
    void stop();
    // The next connection, or -1 when none came within timeoutMs. The listener closes it.
    int accept(int timeoutMs = 5000);
    // Reads from a connection until n bytes came, the peer closed or timeoutMs passed.
    std::string receive(int fd, std::size_t n, int timeoutMs = 5000);
    void send(int fd, const std::string& data);
    void closeConnection(int fd);

private:
    int m_fd = -1;
    std::string m_address;
    std::vector<int> m_connections;
};

// A loopback address of this process with nothing listening on it.
std::string unusedAddress();

// Collects callback reports.
class Recorder {
public:
    static void callback(const QOR9100_RESULT* result, UINT_PTR self);
    UINT_PTR data() { return reinterpret_cast<UINT_PTR>(this); }

    // Waits until a report passes the test; the report, or status 999 after timeoutMs.
    QOR9100_RESULT waitFor(const std::function<bool(const QOR9100_RESULT&)>& test,
                           int timeoutMs = 10000);
    QOR9100_RESULT waitForEnd(int timeoutMs = 10000) {
        return waitFor([](const QOR9100_RESULT& r) { return r.status != 0; }, timeoutMs);
    }
    std::vector<QOR9100_RESULT> reports();

    // Called with every report (under no lock of the recorder); may set *cancel.
    std::function<void(const QOR9100_RESULT&)> onReport;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<QOR9100_RESULT> m_reports;
};

// Points the suite folder at a temp folder holding Zorvik.ini with these time-outs.
// Returns the folder, which the caller removes.
std::string useTimeouts(int connectMs, int sendMs);

} // namespace zorvik::testing
