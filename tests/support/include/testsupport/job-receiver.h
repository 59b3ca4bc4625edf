// What a printer's raw port receives: a listener on a loopback address that keeps the bytes of
// every connection once it closed, as a device's TCP raw port takes print jobs. A private cupsd
// raw queue whose device URI is deviceUri() prints to it.
//
//   testsupport::JobReceiver receiver;                           // 127.0.0.1, a free port
//   cups.addRawQueue("Office", receiver.deviceUri());
//   auto jobs = receiver.waitForJobs(2, std::chrono::seconds(90));
//   auto pages = testsupport::pdfPages(jobs[0]);                 // as pdftotext reads them
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class JobReceiver {
public:
    // Listens on address:port (port 0: a free one; 9100 makes the queue's port name the plain
    // address). Throws std::runtime_error when it cannot listen.
    explicit JobReceiver(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~JobReceiver();
    JobReceiver(const JobReceiver&) = delete;
    JobReceiver& operator=(const JobReceiver&) = delete;

    const std::string& address() const { return m_address; }
    std::uint16_t port() const { return m_port; }
    // "socket://<address>:<port>".
    std::string deviceUri() const;

    // The jobs received so far, oldest first, once there are count of them or after the
    // time-out.
    std::vector<std::string> waitForJobs(std::size_t count, std::chrono::milliseconds timeout);

private:
    void run();

    int m_listen = -1;
    std::string m_address;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_jobs;
};

// The pages of a PDF document (its bytes) as pdftotext reads them, split at its form feeds;
// nothing when pdftotext is not installed or cannot read the document.
std::optional<std::vector<std::string>> pdfPages(const std::string& pdf);
// True when pdftotext (poppler-utils) is installed.
bool havePdfToText();

} // namespace testsupport
