// Connections and transfers against a device stand-in listening on a loopback address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "listener.h"
#include "zorvik/zorvik.h"

using namespace zorvik::testing;
namespace fs = std::filesystem;

namespace {

// Both limits are short because tests here wait for them to run out: a connect that gets no
// answer, and a write to a device that doesn't read.
constexpr int kConnectTimeoutMs = 400;
constexpr int kSendTimeoutMs = 400;

// Sets the time-outs once, before the first test of the program, and removes the folder that
// useTimeouts returned after the last one.
class TimeoutSettings : public ::testing::Environment {
public:
    void SetUp() override { m_folder = useTimeouts(kConnectTimeoutMs, kSendTimeoutMs); }
    void TearDown() override { fs::remove_all(m_folder); }

private:
    std::string m_folder;
};

// Initialising this variable is what registers the environment, before the tests run. GoogleTest
// takes ownership of the object, so it must not be deleted here.
const auto* g_settings = ::testing::AddGlobalTestEnvironment(new TimeoutSettings);

// A connection to a listener of the test's own, closed at the end.
class ZorvikConnected : public ::testing::Test {
protected:
    // The order matters: the listener must be listening before the open, and the connected report
    // must be in before the device's end is accepted. Each later step relies on the one before, so
    // a failure stops the test.
    void SetUp() override {
        ASSERT_TRUE(listener.ok());
        address = listener.address();
        ASSERT_EQ(Qor9100_Open(address.c_str(), Recorder::callback, connectReports.data()), 0);
        ASSERT_EQ(connectReports.waitForEnd().status, QOR9100_STATUS_CONNECTED);
        device = listener.accept();
        ASSERT_GE(device, 0);
    }
    // The result isn't checked: some tests have already closed the connection, and the close then
    // answers QOR9100_NO_CONNECTION.
    void TearDown() override { Qor9100_Close(address.c_str()); }

    // Synchronous reads until some bytes came or timeoutMs passed.
    std::string readSome(std::size_t capacity, int timeoutMs = 5000) {
        std::string buffer(capacity, '\0');
        // Counts only the 5 ms sleeps, so 5000 means up to 1000 reads and the real time can be
        // somewhat longer.
        for (int waited = 0; waited < timeoutMs; waited += 5) {
            // Set again for each read, because the call overwrites it with the number of bytes it
            // read.
            DWORD size = static_cast<DWORD>(capacity);
            const int32_t r = Qor9100_Read(address.c_str(), buffer.data(), &size, nullptr, 0);
            // An error ends the loop as well as data does; the caller tells them apart by
            // lastRead. When the time runs out, lastRead keeps its earlier value.
            if (r < 0 || size > 0) {
                lastRead = r;
                return buffer.substr(0, size);
            }
            usleep(5000);
        }
        return {};
    }

    Listener listener;
    std::string address;
    Recorder connectReports;
    int device = -1;
    int32_t lastRead = 0;
};

// The process id in the name keeps test programs running at the same time from using each other's
// files.
std::string tempFile(const std::string& name) {
    return (fs::temp_directory_path() / ("zorvik-" + std::to_string(getpid()) + "-" + name))
        .string();
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // i * 7 alone repeats every 26 bytes; i / 251 moves the letters on by one after each 251
        // bytes, so that lost or shifted blocks show. Byte 0 is 'a', byte 1 'h', and byte 251 is
        // 'q' where the plain sequence would give 'p'.
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return s;
}

} // namespace

TEST(ZorvikOpen, ConnectsOnceAndRefusesASecondOpen) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    Recorder reports;
    const std::string text = listener.address();
    ASSERT_EQ(Qor9100_Open(text.c_str(), Recorder::callback, reports.data()), 0);
    // Refused without waiting for the first open's report: the address counts as open from the
    // moment the first call returns.
    EXPECT_EQ(Qor9100_Open(text.c_str(), Recorder::callback, reports.data()), QOR9100_ALREADY_OPEN);
    const QOR9100_RESULT r = reports.waitForEnd();
    EXPECT_EQ(r.status, QOR9100_STATUS_CONNECTED);
    EXPECT_EQ(r.bytes, 0);
    EXPECT_GE(listener.accept(), 0);
    EXPECT_EQ(listener.accept(200), -1); // no second connection

    EXPECT_EQ(Qor9100_Close(text.c_str()), 0);
    EXPECT_EQ(Qor9100_Close(text.c_str()), QOR9100_NO_CONNECTION);
}

// An address with a TCP port connects there, and is a connection of its own beside the address
// without one.
TEST(ZorvikOpen, AddressWithATcpPortConnectsToThatPort) {
    // The port here must match the one in the text below. The listener's address() carries no
    // port, so it's added by hand.
    Listener listener(8, 9101);
    ASSERT_TRUE(listener.ok());
    const std::string text = listener.address() + ":9101";
    Recorder reports;
    ASSERT_EQ(Qor9100_Open(text.c_str(), Recorder::callback, reports.data()), 0);
    EXPECT_EQ(reports.waitForEnd().status, QOR9100_STATUS_CONNECTED);
    EXPECT_GE(listener.accept(), 0);
    Recorder plain;
    ASSERT_EQ(Qor9100_Open(listener.address().c_str(), Recorder::callback, plain.data()), 0);
    EXPECT_EQ(plain.waitForEnd().status, QOR9100_ERROR_CONNECT) << "nothing listens on 9100";
    // Closed under the same text that opened it. The plain address needs no close, since its
    // connect failed.
    EXPECT_EQ(Qor9100_Close(text.c_str()), 0);
}

TEST(ZorvikOpen, AddressWithAnEmptyPartConnects) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    std::string text = listener.address(); // 127.a.0.c
    const std::size_t zero = text.find(".0.");
    // Needed before the erase: npos + 1 wraps to 0, and the first character of the address would
    // go instead.
    ASSERT_NE(zero, std::string::npos);
    text.erase(zero + 1, 1); // 127.a..c
    Recorder reports;
    ASSERT_EQ(Qor9100_Open(text.c_str(), Recorder::callback, reports.data()), 0);
    EXPECT_EQ(reports.waitForEnd().status, QOR9100_STATUS_CONNECTED);
    EXPECT_GE(listener.accept(), 0);
    EXPECT_EQ(Qor9100_Close(text.c_str()), 0);
}

// Even a malformed address makes the open return 0; the failure comes only through the callback,
// so each round waits for the report before it looks at the result.
TEST(ZorvikOpen, FailedConnectsAreReportedAndForgotten) {
    struct Case {
        std::string address;
        int32_t status;
    } cases[] = {{"10.0.0", QOR9100_ERROR_ADDRESS},
                 {"10.0.0.1.2", QOR9100_ERROR_ADDRESS},
                 {"256.1.1.1", QOR9100_ERROR_ADDRESS},
                 {"1.2.3.x", QOR9100_ERROR_ADDRESS},
                 {unusedAddress(), QOR9100_ERROR_CONNECT}};
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            Recorder reports;
            // The second round opens the address again: the failure left no connection behind.
            ASSERT_EQ(Qor9100_Open(c.address.c_str(), Recorder::callback, reports.data()), 0)
                << c.address << " round " << round;
            const QOR9100_RESULT r = reports.waitForEnd();
            EXPECT_EQ(r.status, c.status) << c.address;
            // Only a connect that was tried has a socket error to compare; for the malformed
            // addresses the detail isn't checked.
            if (c.status == QOR9100_ERROR_CONNECT) {
                EXPECT_EQ(r.detail, ECONNREFUSED);
            }
            EXPECT_EQ(Qor9100_Close(c.address.c_str()), QOR9100_NO_CONNECTION);
        }
    }
}

TEST(ZorvikOpen, ConnectThatGetsNoAnswerTimesOut) {
    Listener listener(0); // a backlog that the fillers below use up; further SYNs are dropped
    ASSERT_TRUE(listener.ok());
    const std::string address = listener.address();
    // Two plain connections fill the accept queue.
    int fill[2];
    for (int& fd : fill) {
        // Non-blocking, so that a connect the full queue leaves unanswered doesn't hold up the
        // test.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(9100);
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // Gives the fillers' handshakes time to take up the queue before the connect under test
    // starts.
    usleep(50000);
    Recorder reports;
    ASSERT_EQ(Qor9100_Open(address.c_str(), Recorder::callback, reports.data()), 0);
    // A close that comes while the connect runs waits for it to end.
    EXPECT_EQ(Qor9100_Close(address.c_str()), 0);
    // Read without waiting: the close has returned, so the one report of the connect must already
    // be there.
    const std::vector<QOR9100_RESULT> seen = reports.reports();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, QOR9100_ERROR_CONNECT);
    EXPECT_EQ(seen[0].detail, ETIMEDOUT);
    for (int fd : fill) {
        ::close(fd);
    }
}

TEST(ZorvikExports, UnknownAddressesAndMissingArguments) {
    // A well-formed loopback address that no test here opens, so the calls fail for want of a
    // connection and not because of the text.
    const char* none = "127.250.250.250";
    DWORD n = 4;
    char buffer[4];
    EXPECT_EQ(Qor9100_Close(none), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_Write(none, "x", &n, nullptr, 0), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_WriteFile(none, "/nonexistent", nullptr, 0), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_Read(none, buffer, &n, nullptr, 0), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_ReadFile(none, "/tmp/x", 10, nullptr, 0), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_Progress(none), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_Cancel(none), QOR9100_NO_CONNECTION);
    // A null address gets the same answer as an unknown one.
    EXPECT_EQ(Qor9100_Close(nullptr), QOR9100_NO_CONNECTION);
    EXPECT_EQ(Qor9100_Progress(nullptr), QOR9100_NO_CONNECTION);
}

TEST_F(ZorvikConnected, SynchronousWriteAndRead) {
    // In and out: the bytes to send before the call, the bytes sent after it.
    DWORD length = 5;
    EXPECT_EQ(Qor9100_Write(address.c_str(), "hello", &length, nullptr, 0), QOR9100_STATUS_SENT);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(listener.receive(device, 5), "hello");
    EXPECT_EQ(Qor9100_Progress(address.c_str()), 0);

    char buffer[10];
    DWORD size = sizeof buffer;
    // The device has sent nothing yet, so the read returns with a size of 0 instead of waiting for
    // data.
    EXPECT_EQ(Qor9100_Read(address.c_str(), buffer, &size, nullptr, 0), 0);
    EXPECT_EQ(size, 0u);

    listener.send(device, "abc");
    // Three bytes leave room in a buffer of ten, so the read counts as still running, unlike the
    // full one below.
    EXPECT_EQ(readSome(10), "abc");
    EXPECT_EQ(lastRead, QOR9100_STATUS_RUNNING);
    listener.send(device, "xyz");
    EXPECT_EQ(readSome(3), "xyz"); // a read that fills the buffer is complete
    EXPECT_EQ(lastRead, QOR9100_STATUS_RECEIVED);
}

TEST_F(ZorvikConnected, AsynchronousWriteReportsItsEndAndKeepsOthersOut) {
    // 4 MiB, and the device reads nothing until after the second write, so the first is meant to
    // be still under way when the second is tried.
    const std::string data = pattern(4 * 1024 * 1024);
    Recorder reports;
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_EQ(
        Qor9100_Write(address.c_str(), data.data(), &length, Recorder::callback, reports.data()),
        0);
    DWORD one = 1;
    EXPECT_EQ(Qor9100_Write(address.c_str(), "x", &one, nullptr, 0), QOR9100_BUSY);
    // The device must drain the data before the wait for the end, as the worker can't finish while
    // the socket buffers are full.
    const std::string received = listener.receive(device, data.size(), 20000);
    const QOR9100_RESULT end = reports.waitForEnd();
    EXPECT_EQ(end.status, QOR9100_STATUS_SENT);
    EXPECT_EQ(end.bytes, static_cast<int32_t>(data.size()));
    // The final report has no cancel flag to set, which is why the handlers in these tests check
    // the pointer before writing through it.
    EXPECT_EQ(end.cancel, nullptr);
    EXPECT_TRUE(received == data);
    EXPECT_EQ(Qor9100_Progress(address.c_str()), 0);
}

TEST_F(ZorvikConnected, AsynchronousReadRunsUntilItsOwnerEndsIt) {
    char buffer[8];
    Recorder reports;
    std::atomic<bool> stopAtFull{false};
    reports.onReport = [&](const QOR9100_RESULT& r) {
        if (r.status == 0 && r.bytes == 8 && stopAtFull && r.cancel != nullptr) {
            *r.cancel = 1;
        }
    };
    DWORD size = sizeof buffer;
    ASSERT_EQ(Qor9100_Read(address.c_str(), buffer, &size, Recorder::callback, reports.data()), 0);
    listener.send(device, "12345678");
    // A full buffer doesn't end an asynchronous read: the report with all 8 bytes still has the
    // running status.
    const QOR9100_RESULT full =
        reports.waitFor([](const QOR9100_RESULT& r) { return r.status == 0 && r.bytes == 8; });
    EXPECT_EQ(full.bytes, 8);
    EXPECT_EQ(std::string(buffer, 8), "12345678");
    // Still running: a further readable poll after the buffer is full ends it as a receive error.
    listener.send(device, "9");
    const QOR9100_RESULT end = reports.waitForEnd();
    EXPECT_EQ(end.status, QOR9100_ERROR_RECEIVE);
    EXPECT_EQ(end.bytes, 8);

    // An owner that cancels from the full-count report gets no completion report.
    Recorder second;
    second.onReport = [](const QOR9100_RESULT& r) {
        if (r.status == 0 && r.bytes == 4 && r.cancel != nullptr) {
            *r.cancel = 1;
        }
    };
    // Now the size of the read, so "abcd" fills it exactly and the handler cancels on that report.
    size = 4;
    readSome(16, 200); // what is left of the first device sends
    ASSERT_EQ(Qor9100_Read(address.c_str(), buffer, &size, Recorder::callback, second.data()), 0);
    listener.send(device, "abcd");
    EXPECT_EQ(second.waitFor([](const QOR9100_RESULT& r) { return r.bytes == 4; }).bytes, 4);
    // The report is recorded before the worker has ended, so wait up to 100 x 10 ms, about a
    // second, for the progress to drop to 0.
    for (int i = 0; i < 100 && Qor9100_Progress(address.c_str()) != 0; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(second.waitForEnd(300).status, 999);
}

TEST_F(ZorvikConnected, PeerClosingDuringAReceiveIsAReceiveError) {
    Recorder reports;
    char buffer[16];
    DWORD size = sizeof buffer;
    ASSERT_EQ(Qor9100_Read(address.c_str(), buffer, &size, Recorder::callback, reports.data()), 0);
    // The read is already running, with nothing received. The close makes the socket readable
    // without any data, and that must end the read as an error.
    listener.closeConnection(device);
    EXPECT_EQ(reports.waitForEnd().status, QOR9100_ERROR_RECEIVE);
}

TEST_F(ZorvikConnected, WritingToAClosedPeerFailsWithoutEndingTheProcess) {
    listener.closeConnection(device);
    usleep(50000);
    int32_t r = 0;
    // The first write after the peer has closed can still succeed, because the local socket takes
    // the bytes before the peer's reset arrives. So write again, up to 50 times, until one fails.
    for (int i = 0; i < 50 && r >= 0; ++i) {
        // Set again for each write, since the call stores the sent count in it.
        DWORD length = 4;
        r = Qor9100_Write(address.c_str(), "data", &length, nullptr, 0);
        usleep(10000);
    }
    EXPECT_EQ(r, QOR9100_ERROR_SEND);
}

TEST_F(ZorvikConnected, SendToADeviceThatStopsReadingIsBounded) {
    // The device reads nothing: one synchronous write of more than the socket buffers can hold
    // gives up after the send time-out with what was taken.
    const std::string data = pattern(64 * 1024 * 1024);
    DWORD length = static_cast<DWORD>(data.size());
    const int32_t r = Qor9100_Write(address.c_str(), data.data(), &length, nullptr, 0);
    // Either result will do; the test is that the call returns, and that length comes back below
    // the 64 MiB asked for.
    EXPECT_TRUE(r == QOR9100_STATUS_RUNNING || r == QOR9100_ERROR_SEND) << r;
    EXPECT_LT(length, data.size());
    // The connection is still there after the write gave up, and closing it succeeds.
    EXPECT_EQ(Qor9100_Close(address.c_str()), 0);
}

TEST_F(ZorvikConnected, CancelEndsTheWorkerAndEveryLaterAsynchronousTransfer) {
    Recorder reports;
    char buffer[16];
    DWORD size = sizeof buffer;
    ASSERT_EQ(Qor9100_Read(address.c_str(), buffer, &size, Recorder::callback, reports.data()), 0);
    EXPECT_EQ(Qor9100_Cancel(address.c_str()), 0);
    // Checked at once, without a loop: the cancel returns only when the worker has ended.
    EXPECT_EQ(Qor9100_Progress(address.c_str()), 0);

    Recorder later;
    DWORD length = 3;
    // The start still succeeds after a cancel; it's the worker that ends at once, without a single
    // report.
    ASSERT_EQ(Qor9100_Write(address.c_str(), "abc", &length, Recorder::callback, later.data()), 0);
    EXPECT_EQ(Qor9100_Cancel(address.c_str()), 0); // waits for the (cancelled) worker
    EXPECT_TRUE(later.reports().empty());
    // An idle report may have come in before the cancel, but the last one must not be a final
    // status.
    EXPECT_TRUE(reports.reports().empty() || reports.reports().back().status == 0);
    // Synchronous calls do not look at the cancel event.
    EXPECT_EQ(Qor9100_Write(address.c_str(), "abc", &length, nullptr, 0), QOR9100_STATUS_SENT);
    EXPECT_EQ(listener.receive(device, 3), "abc");
}

TEST_F(ZorvikConnected, CallbackMayCloseItsOwnConnection) {
    Recorder reports;
    const std::string own = address;
    // The close runs inside the callback, on the thread that is doing the transfer, so it can't
    // wait for that transfer to end as a close from outside does.
    reports.onReport = [own](const QOR9100_RESULT& r) {
        if (r.status == 0) {
            Qor9100_Close(own.c_str());
        }
    };
    char buffer[16];
    DWORD size = sizeof buffer;
    ASSERT_EQ(Qor9100_Read(address.c_str(), buffer, &size, Recorder::callback, reports.data()), 0);
    // One byte is enough to bring on a running report at once, and with it the close.
    listener.send(device, "x");
    reports.waitFor([](const QOR9100_RESULT& r) { return r.status == 0; });
    // The report can be seen before the close has removed the connection, so allow up to 200 x 10
    // ms, about 2 seconds.
    for (int i = 0; i < 200 && Qor9100_Progress(address.c_str()) != QOR9100_NO_CONNECTION; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(Qor9100_Progress(address.c_str()), QOR9100_NO_CONNECTION);
    EXPECT_EQ(listener.receive(device, 1, 2000), ""); // the device sees the connection end
}

TEST_F(ZorvikConnected, FileSendAndReceive) {
    // A file that can't be opened is refused by the call itself, with no report to wait for.
    EXPECT_EQ(Qor9100_WriteFile(address.c_str(), tempFile("missing").c_str(), nullptr, 0),
              QOR9100_FILE_SEND_SETUP_FAILED);

    // A file of no bytes is a complete transfer: it must end as sent with a count of 0, not fail
    // or keep running.
    const std::string empty = tempFile("empty");
    std::ofstream(empty).close();
    Recorder emptyReports;
    ASSERT_EQ(
        Qor9100_WriteFile(address.c_str(), empty.c_str(), Recorder::callback, emptyReports.data()),
        0);
    const QOR9100_RESULT emptyEnd = emptyReports.waitForEnd();
    EXPECT_EQ(emptyEnd.status, QOR9100_STATUS_SENT);
    EXPECT_EQ(emptyEnd.bytes, 0);

    const std::string source = tempFile("source");
    // 716,817 bytes, so the last chunk is a short one: with chunks of 4096 there are 175 full ones
    // and 17 bytes over.
    const std::string data = pattern(700 * 1024 + 17);
    std::ofstream(source, std::ios::binary) << data;
    Recorder sendReports;
    ASSERT_EQ(
        Qor9100_WriteFile(address.c_str(), source.c_str(), Recorder::callback, sendReports.data()),
        0);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print both texts of 700 KB.
    EXPECT_TRUE(listener.receive(device, data.size(), 20000) == data);
    EXPECT_EQ(sendReports.waitForEnd().status, QOR9100_STATUS_SENT);

    // The file may take up to one receive more than was asked for.
    const std::string target = tempFile("target");
    Recorder receiveReports;
    listener.send(device, pattern(500));
    // Lets all 500 bytes arrive first, so that one receive can bring more than the 100 asked for.
    usleep(50000);
    ASSERT_EQ(Qor9100_ReadFile(address.c_str(), target.c_str(), 100, Recorder::callback,
                               receiveReports.data()),
              0);
    const QOR9100_RESULT end = receiveReports.waitForEnd();
    EXPECT_EQ(end.status, QOR9100_STATUS_RECEIVED);
    EXPECT_GE(end.bytes, 100);
    // The reported count includes the bytes beyond the 100, and by the time of the final report
    // the whole of it must be in the file.
    EXPECT_EQ(fs::file_size(target), static_cast<uintmax_t>(end.bytes));
    // The target is opened during the call, so a missing folder shows as its return value even
    // before any data comes.
    EXPECT_EQ(Qor9100_ReadFile(address.c_str(), "/nonexistent-dir/x", 10, nullptr, 0),
              QOR9100_ERROR_FILE_OPEN);
    for (const std::string& f : {empty, source, target}) {
        fs::remove(f);
    }
}
