// The send-and-receive engine against the scripted port: job bytes, timings, retries that only
// read, extraction, and the failures of open, write and read.
#include <cstring>

#include "devora/devora.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

const std::string kEcho = "@PJL ECHO Arvel";
const std::string kEchoJob = kUel + kEcho + "<CR><LF>" + kUel;
const std::string kEchoSent = kUel + kEcho + "\r\n" + kUel;

class DevoraExchange : public DevoraTest {
protected:
    // A synchronous exchange of job with a 512-byte buffer.
    BOOL exchange(const std::string& job, int timeout = 5000, int retry = 0, int interval = 0) {
        std::memset(buffer, 'x', sizeof buffer);
        length = 12345;
        return Devora_DataSendReceive("IP_127.0.0.1", job.empty() ? nullptr : job.data(),
                                      static_cast<int32_t>(job.size()), 0, nullptr, buffer,
                                      sizeof buffer, &length, timeout, retry, interval, 0);
    }
    std::string text() const { return std::string(buffer, length); }

    char buffer[512];
    UINT length = 0;
};

} // namespace

TEST_F(DevoraExchange, WritesTheJobOnceAndCutsTheAnswer) {
    port.queueRead(kEcho + "\r\nArvel\r\n\f");
    ASSERT_EQ(exchange(kEchoJob), 1);
    EXPECT_EQ(text(), "Arvel\r\n\f");
    EXPECT_EQ(buffer[length], '\0');

    auto opens = port.callsOf(1);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].port, "IP_127.0.0.1");
    EXPECT_EQ(opens[0].mode, 1u);
    auto writes = port.callsOf(8);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, kEchoSent);
    EXPECT_EQ(writes[0].timeoutMs, 5000u);
    // The first read waits the time-out, the read that finds the end a tenth of it; chunks are
    // the smallest multiple of 256 above the reply buffer.
    auto reads = port.callsOf(9);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].timeoutMs, 5000u);
    EXPECT_EQ(reads[1].timeoutMs, 500u);
    EXPECT_EQ(reads[0].size, 51456u);
    EXPECT_EQ(clock.sleeps(), (std::vector<uint32_t>{500, 200}));
    EXPECT_EQ(port.closeCount(), 1);
    EXPECT_FALSE(port.open());
}

TEST_F(DevoraExchange, RetriesOnlyRead) {
    struct Case {
        int retry;
        int attempts;
    } cases[] = {{0, 1}, {2, 3}, {0x8005, 6}};
    for (const Case& c : cases) {
        port.reset();
        clock.clear();
        EXPECT_EQ(exchange(kEchoJob, 1000, c.retry, 3000), 0) << c.retry;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(port.callsOf(8).size(), 1u) << c.retry;
        EXPECT_EQ(port.callsOf(9).size(), static_cast<size_t>(c.attempts)) << c.retry;
        EXPECT_EQ(clock.countOf(3000), static_cast<size_t>(c.attempts - 1)) << c.retry;
        EXPECT_EQ(clock.countOf(500), static_cast<size_t>(c.attempts)) << c.retry;
        EXPECT_EQ(port.openCount(), 1);
        EXPECT_FALSE(port.open());
    }
}

TEST_F(DevoraExchange, ASlowAnswerIsReadOnALaterAttempt) {
    port.queueRead("");                        // first attempt: nothing yet
    port.queueRead(kEcho + "\r\nArvel\r\n\f"); // second attempt
    ASSERT_EQ(exchange(kEchoJob, 1000, 1, 0), 1);
    EXPECT_EQ(text(), "Arvel\r\n\f");
    EXPECT_EQ(port.callsOf(8).size(), 1u);
    EXPECT_EQ(port.openCount(), 1);
}

TEST_F(DevoraExchange, AReplyWithoutAnAnswerIsReadAgainOnAReopenedDevice) {
    port.queueRead(kEcho + "\r\n"); // the echo, but nothing after it
    port.queueRead("");
    port.queueRead(kEcho + "\r\nlate\r\n\f");
    ASSERT_EQ(exchange(kEchoJob, 1000, 1, 0), 1);
    EXPECT_EQ(text(), "late\r\n\f");
    EXPECT_EQ(port.callsOf(8).size(), 1u);
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_EQ(port.closeCount(), 2);
}

TEST_F(DevoraExchange, AnswerTooLargeForTheCallersBuffer) {
    std::string answer = std::string(600, 'a') + "\f";
    port.queueRead(kEcho + "\r\n" + answer);
    EXPECT_EQ(exchange(kEchoJob), 0);
    EXPECT_EQ(length, answer.size());
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));

    port.reset();
    port.queueRead(kEcho + "\r\nok\f");
    UINT n = 0;
    EXPECT_EQ(Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                     static_cast<int32_t>(kEchoJob.size()), 0, nullptr, nullptr, 0,
                                     &n, 1000, 0, 0, 0),
              0);
    EXPECT_EQ(n, 3u);
}

TEST_F(DevoraExchange, AReplyLongerThanTheWorkBufferFailsWhole) {
    // Two chunks that together exceed 51,200 bytes: the second does not fit, and nothing of the
    // cut reply is handed on.
    port.queueRead(kEcho + "\r\n" + std::string(30000, 'a'));
    port.queueRead(std::string(30000, 'b'));
    char big[100000];
    UINT n = 99;
    EXPECT_EQ(Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                     static_cast<int32_t>(kEchoJob.size()), 0, nullptr, big,
                                     sizeof big, &n, 1000, 3, 0, 0),
              0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(port.callsOf(9).size(), 2u); // no further attempts read the rest as an answer
    EXPECT_FALSE(port.open());
}

TEST_F(DevoraExchange, APureReadOnAnOpenDeviceReturnsTheRawBytes) {
    ASSERT_EQ(Devora_OpenDevice(nullptr, "USB001"), 1);
    port.queueRead("\f@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f");
    EXPECT_EQ(Devora_DataSendReceive("USB001", nullptr, 0, 0, nullptr, buffer, sizeof buffer,
                                     &length, 1000, 0, 0, 1),
              1);
    EXPECT_EQ(text(), "\f@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f");
    EXPECT_EQ(clock.countOf(500), 0u);
    EXPECT_TRUE(port.open()); // the caller's device stays open
    EXPECT_EQ(Devora_CloseDevice(), 1);
    EXPECT_EQ(Devora_CloseDevice(), 0);
    EXPECT_EQ(port.openCount(), 1);
}

TEST_F(DevoraExchange, ANoReplyJobReportsItsWrite) {
    auto send = [&] {
        return Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                      static_cast<int32_t>(kEchoJob.size()), 1, nullptr, nullptr, 0,
                                      nullptr, 1000, 3, 1000, 0);
    };
    EXPECT_EQ(send(), 1);
    EXPECT_EQ(port.allWritten(), kEchoSent);
    EXPECT_TRUE(port.callsOf(9).empty());

    port.reset();
    port.openResult = 110;
    EXPECT_EQ(send(), 0);
    EXPECT_TRUE(port.callsOf(8).empty());

    port.reset();
    port.writeResult = 1460;
    EXPECT_EQ(send(), 0);
    EXPECT_FALSE(port.open());

    // A port that takes a few bytes per call gets the rest in further writes.
    port.reset();
    port.writeLimit = 7;
    EXPECT_EQ(send(), 1);
    EXPECT_EQ(port.allWritten(), kEchoSent);

    port.reset();
    port.writeLimit = 0;
    EXPECT_EQ(send(), 0);
}

TEST_F(DevoraExchange, FailuresOfOpenWriteAndRead) {
    port.openResult = 183;
    EXPECT_EQ(exchange(kEchoJob), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(port.callsOf(8).size(), 0u);

    port.reset();
    port.openGivesHandle = false;
    EXPECT_EQ(exchange(kEchoJob), 0);
    EXPECT_EQ(port.callsOf(8).size(), 0u);

    port.reset();
    port.writeResult = 6;
    EXPECT_EQ(exchange(kEchoJob, 1000, 3, 1000), 0);
    EXPECT_TRUE(port.callsOf(9).empty()); // nothing is read for a job that was not sent

    port.reset();
    port.queueRead("", 1167);
    EXPECT_EQ(exchange(kEchoJob, 1000, 3, 1000), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(port.callsOf(9).size(), 1u);
    EXPECT_EQ(port.closeCount(), 1);

    port.reset();
    EXPECT_EQ(Devora_DataSendReceive("", kEchoJob.data(), 5, 0, nullptr, buffer, sizeof buffer,
                                     &length, 1000, 0, 0, 0),
              0);
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_EQ(Devora_OpenDevice(nullptr, ""), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraExchange, AMissingDispatcherFailsTheCall) {
    folder->writeFile("Brisolt.ini", "[ComDevAcc]\r\nPrinterAccDLL=NoSuchLibrary.dll\r\n");
    EXPECT_EQ(exchange(kEchoJob), 0);
    folder->writeFile("Brisolt.ini", "[ComDevAcc]\r\n");
    EXPECT_EQ(exchange(kEchoJob), 0);
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(DevoraExchange, ACallersJobKeepsItsBinaryPart) {
    std::string job = kUel + "@PJL ECHO A<CR><LF>" + std::string("\0<CR><LF>\x01", 10) + kUel;
    port.queueRead("@PJL ECHO A\r\nA\r\n\f");
    ASSERT_EQ(exchange(job), 1);
    EXPECT_EQ(port.allWritten(),
              kUel + "@PJL ECHO A\r\n" + std::string("\0<CR><LF>\x01", 10) + kUel);
}
