// A raw-port job receiver on loopback, and PDF pages read back with pdftotext.
#include "testsupport/job-receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "platform/os/process.h"
#include "testsupport/peer-process.h"

namespace testsupport {

namespace {

// Collects what is sent to a loopback TCP port and turns PDF data into the text of its pages. The
// constructor opens the port and starts a thread that serves one connection after another, keeping
// the bytes of each as one job. m_mutex guards m_jobs between that thread and waitForJobs, and
// m_stop tells the thread to end.
constexpr const char* kPdfToText = "/usr/bin/pdftotext";

} // namespace

JobReceiver::JobReceiver(const std::string& address, std::uint16_t port) : m_address(address) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    const int one = 1;
    // The calls run from left to right and the first failure skips the rest. getsockname comes
    // last to read the bound port back, so a port of 0 ends up as the one the system chose.
    if (m_listen < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (m_listen >= 0) {
            ::close(m_listen);
        }
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
    m_port = ntohs(addr.sin_port);
    // Started after all the steps that may throw, since run needs the listening socket and a
    // thread that is still joinable when destroyed terminates the program.
    m_thread = std::thread([this] { run(); });
}

// The thread uses the socket until it is joined, so the close comes last. The join takes up to
// about 100 ms when idle, but up to 30 seconds while a connection is open and silent.
JobReceiver::~JobReceiver() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

std::string JobReceiver::deviceUri() const {
    return "socket://" + m_address + ":" + std::to_string(m_port);
}

// Returns a copy of the jobs. After the timeout that may be fewer than count, so the caller has to
// check the size.
std::vector<std::string> JobReceiver::waitForJobs(std::size_t count,
                                                  std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.size() >= count || std::chrono::steady_clock::now() >= end) {
                return m_jobs;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void JobReceiver::run() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The short wait lets the loop look at m_stop ten times a second.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string job;
        char buf[65536];
        for (;;) {
            pollfd c{fd, POLLIN, 0};
            // A job ends when the sender closes, on an error, after 30 seconds of silence or on a
            // stop. What came in until then is stored in each case, even if it is nothing.
            if (m_stop || ::poll(&c, 1, 30'000) <= 0) {
                break;
            }
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            job.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
}

bool havePdfToText() {
    return std::filesystem::exists(kPdfToText);
}

// No value means that the tool is absent, failed or took longer than 30 seconds; a PDF without
// text is not an error.
std::optional<std::vector<std::string>> pdfPages(const std::string& pdf) {
    if (!havePdfToText()) {
        return std::nullopt;
    }
    TempFolder folder("pdf-pages");
    writeFile(folder.file("in.pdf"), pdf);
    auto child = platform::os::ChildProcess::spawn(kPdfToText,
                                                   {folder.file("in.pdf"), folder.file("out.txt")});
    if (!child || !child->waitExit(30'000) || child->exitCode() != 0) {
        return std::nullopt;
    }
    std::vector<std::string> pages;
    std::string page;
    // pdftotext ends each page with a form feed, so "a\fb\f" gives the two pages "a" and "b" and
    // no empty third one. An empty page in between is kept and the page numbers stay right.
    for (std::istringstream split(readFile(folder.file("out.txt")));
         std::getline(split, page, '\f');) {
        pages.push_back(page);
    }
    return pages;
}

} // namespace testsupport
