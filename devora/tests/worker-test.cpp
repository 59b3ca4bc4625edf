// The asynchronous calls: one callback per started worker, the busy rule (a worker is busy with
// the device until it calls back, not during its callback), and a worker that cannot take its
// kind's lock.
#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>

#include "devora/devora.h"
#include "platform/os/locks.h"
#include "test-folder.h"

using namespace devora_test;

namespace {

// Collects the callbacks of the asynchronous calls.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> texts;
    std::function<void()> during; // runs inside the callback
};
Received g_received;

void onReceive(const char* text, int32_t length) {
    if (g_received.during) {
        g_received.during();
    }
    std::lock_guard<std::mutex> guard(g_received.mutex);
    g_received.texts.emplace_back(text, static_cast<size_t>(length));
    g_received.arrived.notify_all();
}

class DevoraWorker : public DevoraTest {
protected:
    void SetUp() override {
        DevoraTest::SetUp();
        std::lock_guard<std::mutex> guard(g_received.mutex);
        g_received.texts.clear();
        g_received.during = nullptr;
    }
    // Waits for the nth callback and returns its text.
    std::string waitForCallback(size_t n = 1) {
        std::unique_lock<std::mutex> lock(g_received.mutex);
        bool came = g_received.arrived.wait_for(lock, std::chrono::seconds(10),
                                                [&] { return g_received.texts.size() >= n; });
        return came ? g_received.texts[n - 1] : "NO CALLBACK";
    }
    // Waits until the last worker has cleared its busy mark (a status call is then served).
    void TearDown() override {
        port.reset();
        int32_t ready = 0;
        for (int i = 0; i < 5000 && !Devora_GetDeviceStatus("USB001", &ready, 0, 0, 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DevoraTest::TearDown();
    }
};

const std::string kEchoJob = kUel + "@PJL ECHO Arvel<CR><LF>" + kUel;

} // namespace

TEST_F(DevoraWorker, ACallbackBringsTheAnswer) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    port.onWrite = [released](FakePort& p, const std::string&) {
        released.wait();
        p.queueRead("@PJL ECHO Arvel\r\nArvel\r\n\f");
    };
    ASSERT_EQ(Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                     static_cast<int32_t>(kEchoJob.size()), 0, onReceive, nullptr,
                                     0, nullptr, 2000, 0, 0, 0),
              1);
    // The worker is marked busy before the start returns: every other call is refused.
    char buffer[64];
    int32_t length = 0;
    EXPECT_EQ(
        Devora_GetEMailGroup("IP_127.0.0.1", nullptr, buffer, sizeof buffer, &length, 2000, 0, 0),
        0);
    EXPECT_EQ(Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(), 10, 0, onReceive, nullptr, 0,
                                     nullptr, 2000, 0, 0, 0),
              0);
    int32_t ready = 0;
    EXPECT_EQ(Devora_GetDeviceStatus("USB001", &ready, 0, 0, 0), 0);
    EXPECT_EQ(Devora_WorkerIsRunning(), 1);
    // The worker is done with the device when it calls back: a call made from inside the
    // callback is served, while the worker still counts as running until its callback returns.
    std::vector<BOOL> duringCallback;
    std::string innerReply;
    g_received.during = [&] {
        char inner[64] = {};
        UINT innerLength = 0;
        duringCallback = {Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                                 static_cast<int32_t>(kEchoJob.size()), 0, nullptr,
                                                 inner, sizeof inner, &innerLength, 2000, 0, 0, 0),
                          Devora_WorkerIsRunning()};
        innerReply.assign(inner, innerLength);
    };
    release.set_value();
    EXPECT_EQ(waitForCallback(), "Arvel\r\n\f");
    EXPECT_EQ(duringCallback, (std::vector<BOOL>{1, 1}));
    EXPECT_EQ(innerReply, "Arvel\r\n\f");
    // The worker has ended some time after its callback: then the library says so.
    for (int i = 0; i < 5000 && Devora_WorkerIsRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Devora_WorkerIsRunning(), 0);
}

TEST_F(DevoraWorker, AFailedExchangeCallsBackWithNothing) {
    port.openResult = 110;
    ASSERT_EQ(Devora_GetProfileItem("IP_127.0.0.1", onReceive, nullptr, 0, nullptr, 2000, 0, 0), 1);
    EXPECT_EQ(waitForCallback(), "");
}

TEST_F(DevoraWorker, AWorkerThatCannotTakeItsLockStillCallsBack) {
    // Another program's worker of the same kind holds the kind's lock throughout.
    auto other = platform::os::NamedSemaphore::open("DATA_SEND_RCV_THREAD", 1, 2);
    ASSERT_TRUE(other);
    ASSERT_EQ(other->wait(0), platform::os::WaitResult::Acquired);
    port.onWrite = [](FakePort& p, const std::string&) { p.queueRead("@PJL ECHO Arvel\r\nA\r\n"); };
    ASSERT_EQ(Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                     static_cast<int32_t>(kEchoJob.size()), 0, onReceive, nullptr,
                                     0, nullptr, 2000, 0, 0, 0),
              1);
    EXPECT_EQ(waitForCallback(), "");
    EXPECT_EQ(clock.countOf(500), 179u); // 180 tries, 500 ms apart
    EXPECT_EQ(port.openCount(), 0);
    other->release();
}

TEST_F(DevoraWorker, TheWorkerOfAnotherKindDoesNotStopARawExchange) {
    // While the PIN reader works, a raw exchange still runs (after it, on the device lock).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    port.onWrite = [released](FakePort& p, const std::string& job) {
        if (job.find("NUMMAXUSER") != std::string::npos) {
            released.wait();
        }
        if (!answerPinReaderJob(p, job, "7")) {
            p.queueRead("@PJL ECHO Arvel\r\nArvel\r\n\f");
        }
    };
    ASSERT_EQ(Devora_GetPinItem("IP_127.0.0.1", onReceive, nullptr, 0, nullptr, 2000, 0, 0), 1);
    EXPECT_EQ(Devora_GetPinItem("IP_127.0.0.1", onReceive, nullptr, 0, nullptr, 2000, 0, 0), 0);
    auto raw = std::async(std::launch::async, [&] {
        char buffer[64];
        UINT length = 0;
        BOOL ok = Devora_DataSendReceive("IP_127.0.0.1", kEchoJob.data(),
                                         static_cast<int32_t>(kEchoJob.size()), 0, nullptr, buffer,
                                         sizeof buffer, &length, 2000, 0, 0, 0);
        return ok ? std::string(buffer, length) : std::string("FAILED");
    });
    release.set_value();
    EXPECT_EQ(raw.get(), "Arvel\r\n\f");
    EXPECT_EQ(waitForCallback(), "ID=0-999999999(5),PRINT\r\n#7,Enable\r\n");
}

TEST_F(DevoraWorker, ColourValuesCanBeReadAsynchronously) {
    port.onWrite = [](FakePort& p, const std::string&) {
        p.queueRead("@PJL DINQUIRE QORSCANTOPRINTHUE\r\n4\r\n\f"
                    "@PJL DINQUIRE QORSCANTOPRINTSATURATION\r\n2\r\n\f");
    };
    COLOR_ADJUST_VALUE value;
    ASSERT_EQ(Devora_GetColorAdjustValue("IP_127.0.0.1", onReceive, &value, 2000, 0, 0), 1);
    EXPECT_STREQ(value.Hue, "0");
    EXPECT_STREQ(value.Saturation, "0");
    EXPECT_EQ(waitForCallback(), "4\r\n\f2\r\n\f");
}

TEST_F(DevoraWorker, TheCombinedReadIsOneJobWhenAsynchronous) {
    port.onWrite = [](FakePort& p, const std::string&) {
        p.queueRead("@PJL QORRESOURCEREAD LOCATION=\"email_group\"\r\nG\r\n\f"
                    "@PJL QORRESOURCEREAD LOCATION=\"email_address\"\r\nE\r\n\f");
    };
    ASSERT_EQ(
        Devora_GetEMailGroupAndItem("IP_127.0.0.1", onReceive, nullptr, 0, nullptr, 2000, 0, 0), 1);
    EXPECT_EQ(waitForCallback(), "G\r\n\fE\r\n\f");
    EXPECT_EQ(port.callsOf(8).size(), 1u);
}
