// Test helpers of the printer connection: a device behind the direct-IP library that answers
// from a script (for the exchange's unit tests), doubles of the other libraries, and a fixture
// that binds the real libraries to a simulated device (devsim) with the Emmert sample menu.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "menu-state.h"
#include "platform/os/clock.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "velmora/device/password.h"
#include "velmora/device/print-port.h"
#include "velmora/model/menu-model.h"

namespace velmora::device::test {

// What the scripted device does; shared by the doubles the environment hands out.
struct Script {
    std::mutex mutex;
    // The reply blocks for a job written (each block is one read's bytes); empty: no reply.
    std::function<std::vector<std::string>(const std::string& job)> answer;
    std::vector<std::string> jobs;  // every write's bytes, in order
    std::string stream;             // bytes written that do not make a whole job yet
    std::deque<std::string> blocks; // what the next reads return
    std::deque<size_t> takes;       // bytes each next write takes (all when none is left)
    int32_t writeStatus = QOR9100_STATUS_SENT;
    int failWrites = 0;        // writes that fail (after taking takeAtMost bytes)
    bool connectReport = true; // the library reports its connect
    int32_t connectStatus = QOR9100_STATUS_CONNECTED;
    bool readFails = false; // the connection is lost
    bool chatter = false;   // with no block left, every read brings one byte more
    int opens = 0, closes = 0, cancels = 0;
    bool network = true;
    std::vector<std::string> statusReplies; // replies handed to the status parser
    std::vector<int> createdJobs, cancelledJobs;
    std::function<bool(int)> jobActive = [](int) { return false; };
};

// An environment whose direct-IP library, driver-support library and network test are the
// script's, with no shared-information library, on the given clock.
DeviceEnvironment scriptedEnvironment(const std::shared_ptr<Script>& script,
                                      platform::os::Clock* clock);

// The reply a device gives to a command: echo, CR LF, answer, form feed.
std::string replyTo(const std::string& command, const std::string& answer);

// The Emmert sample menu against devsim on its own loopback address, over the direct-IP port.
class DeviceFixture {
public:
    explicit DeviceFixture(testsupport::DevsimOptions options = velmora::test::emmertDevice());
    ~DeviceFixture();

    // Opens the printer as start-up does, for the device's address (port IP_<address>).
    void openDirect();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    testsupport::Devsim device;
    model::ProgramContext context;
    DeviceEnvironment environment;
    PrintPort printer;
    model::MenuModel model;
};

// A prompt that answers with the passwords it holds, in order, and records its messages.
class ScriptedPrompt : public PasswordPrompt {
public:
    explicit ScriptedPrompt(std::vector<std::string> answers)
        : m_answers(answers.begin(), answers.end()) {}
    std::optional<std::string> askPassword() override;
    void showMessage(const std::string& key) override { messages.push_back(key); }
    int asked = 0;
    std::vector<std::string> messages;

private:
    std::deque<std::string> m_answers;
};

} // namespace velmora::device::test
