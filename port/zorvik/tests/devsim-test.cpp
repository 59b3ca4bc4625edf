// Zorvik against the device simulator: a PJL job goes out and the device's answer comes back,
// also when the device answers in fragments or drops the connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "listener.h"
#include "testsupport/devsim-fixture.h"
#include "zorvik/zorvik.h"

using zorvik::testing::Recorder;

namespace {

const std::string kUel = "\x1B%-12345X";

class ZorvikDevsim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(device.port(), 9100);
        address = device.address();
        ASSERT_EQ(Qor9100_Open(address.c_str(), Recorder::callback, connect.data()), 0);
        ASSERT_EQ(connect.waitForEnd().status, QOR9100_STATUS_CONNECTED);
    }
    void TearDown() override { Qor9100_Close(address.c_str()); }

    void send(const std::string& job) {
        DWORD length = static_cast<DWORD>(job.size());
        ASSERT_EQ(Qor9100_Write(address.c_str(), job.data(), &length, nullptr, 0),
                  QOR9100_STATUS_SENT);
        ASSERT_EQ(length, job.size());
    }
    // Reads synchronously, as the port library does, until the text holds the end mark or the
    // connection fails; at most about 10 s.
    std::string readUntil(const std::string& mark, int32_t* failure = nullptr) {
        std::string reply;
        char buffer[256];
        for (int i = 0; i < 2000 && reply.find(mark) == std::string::npos; ++i) {
            DWORD size = sizeof buffer;
            const int32_t r = Qor9100_Read(address.c_str(), buffer, &size, nullptr, 0);
            reply.append(buffer, size);
            if (r < 0) {
                if (failure != nullptr) {
                    *failure = r;
                }
                break;
            }
            if (size == 0) {
                usleep(5000);
            }
        }
        return reply;
    }

    testsupport::Devsim device;
    std::string address;
    Recorder connect;
};

} // namespace

TEST_F(ZorvikDevsim, EchoJobRoundTrip) {
    send(kUel + "@PJL ECHO port1a\r\n" + kUel);
    EXPECT_EQ(readUntil("\f"), "@PJL ECHO port1a\r\n\f");
}

TEST_F(ZorvikDevsim, ReplyInFragmentsIsCollected) {
    device.setFaults(R"([{"kind":"pieces","size":3,"gapMs":20,"match":"ECHO"}])");
    send(kUel + "@PJL ECHO fragments of a reply\r\n" + kUel);
    EXPECT_EQ(readUntil("\f"), "@PJL ECHO fragments of a reply\r\n\f");
}

TEST_F(ZorvikDevsim, DroppedConnectionIsAReceiveError) {
    device.setFaults(R"([{"kind":"drop","afterBytes":5,"match":"ECHO"}])");
    send(kUel + "@PJL ECHO dropped\r\n" + kUel);
    int32_t failure = 0;
    const std::string reply = readUntil("\f", &failure);
    EXPECT_EQ(reply, "@PJL ");
    EXPECT_EQ(failure, QOR9100_ERROR_RECEIVE);
}
