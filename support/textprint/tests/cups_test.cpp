// The address list printed through a CUPS queue: a private scheduler with a raw queue whose
// device is a socket of this test, which receives the jobs; they are read back with pdftotext.
#include "textprint/textprint.h"

#include "platform/os/loader.h"
#include "platform/os/process.h"
#include "testsupport/cupsd-fixture.h"

#include <QGuiApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Accepts connections on a loopback port and keeps what each one sent until it closed.
class JobReceiver {
public:
    JobReceiver() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("cannot listen on a loopback port");
        }
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~JobReceiver() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

    // The jobs received so far, waiting at most timeout for count of them.
    std::vector<std::string> waitForJobs(size_t count, std::chrono::seconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(m_mutex);
                if (m_jobs.size() >= count) {
                    return m_jobs;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        std::lock_guard lock(m_mutex);
        return m_jobs;
    }

private:
    void run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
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

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_jobs;
};

std::string run(const std::string& program, const std::vector<std::string>& args,
                const fs::path& output) {
    auto child = platform::os::ChildProcess::spawn(program, args);
    if (!child || !child->waitExit(30'000) || child->exitCode() != 0) {
        return {};
    }
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TextprintCups, AddressListPrintsOnAQueue) {
    if (!fs::exists("/usr/bin/pdftotext")) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    const fs::path folder =
        fs::temp_directory_path() / ("textprint-cups-" + std::to_string(getpid()));
    fs::create_directories(folder);

    JobReceiver receiver;
    testsupport::Cupsd cups;
    const std::string queue = "Textprint-" + std::to_string(getpid());
    cups.addRawQueue(queue, "socket://127.0.0.1:" + std::to_string(receiver.port()));
    cups.useForThisProcess();

    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int argc = 1;
    char name[] = "textprint_cups";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    platform::os::Module strings("BrisoltStrResENU.dll");
    ASSERT_TRUE(strings) << platform::os::moduleLoadError();
    std::string text = "Short Number,Name,FaxNumber,Members\r\n";
    for (int g = 1; g <= 7; ++g) {
        text += "G0" + std::to_string(g) + ",Group " + std::to_string(g) + ",,#01;#02\r\n";
    }
    for (int n = 0; n < 120; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "#%02d,Name %03d,0123-4567-%03d\r\n", n, n, n);
        text += line;
    }
    ASSERT_EQ(Unicode_PrintData(strings.handle(), PRINTDATA_KIND_FAX, 9, queue.c_str(),
                                text.c_str(), static_cast<DWORD>(text.size()), "Phone Bool List"),
              1);

    const std::vector<std::string> jobs = receiver.waitForJobs(2, 90s);
    ASSERT_EQ(jobs.size(), 2u) << cups.errorLog();
    struct Expect {
        const char* title;
        int pages;
    };
    const Expect expected[] = {{"Fax Number List - Page 3 of 3", 3},
                               {"Group List - Page 2 of 2", 2}};
    for (size_t i = 0; i < 2; ++i) {
        const fs::path pdf = folder / ("job" + std::to_string(i) + ".pdf");
        std::ofstream(pdf, std::ios::binary) << jobs[i];
        const fs::path txt = folder / "job.txt";
        const std::string pages = run("/usr/bin/pdftotext", {pdf.string(), txt.string()}, txt);
        EXPECT_NE(pages.find(expected[i].title), std::string::npos) << pages.substr(0, 400);
        size_t formFeeds = 0;
        for (char c : pages) {
            formFeeds += c == '\f' ? 1 : 0;
        }
        EXPECT_EQ(formFeeds, static_cast<size_t>(expected[i].pages));
        // Paper code 9 is A4: 595 x 842 points.
        EXPECT_NE(jobs[i].find("/MediaBox [0 0 595"), std::string::npos);
    }
    fs::remove_all(folder);
}

} // namespace
