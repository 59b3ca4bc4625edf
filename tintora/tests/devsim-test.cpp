// End to end: Tintora's device calls through the real Devora and port stack to the device
// simulator: the firmware query, the colour values read and set, the density values read and
// a density table built, downloaded and kept, and a kept table sent again. Every fault of the
// simulator gives the user a clear message and leaves the device whole.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "colour.h"
#include "density.h"
#include "monitor-fake.h"
#include "platform/os/clock.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/peer-process.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using namespace std::chrono_literals;
using testsupport::Json;
using tintora_test::FakeColourView;
using tintora_test::FakeDensityView;
using tintora_test::TintoraTest;

// Real time, with the long pauses of the device library (ten seconds between the reads of a
// download's answer) cut short; the short waits of the port's reads stay as they are.
class ShortPauses final : public platform::os::Clock {
public:
    uint64_t steadyMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void sleepMs(uint32_t ms) override {
        std::this_thread::sleep_for((ms > 1000 ? 100u : ms) * 1ms);
    }
};

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            n |= uint32_t(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            n |= bytes[i + 2];
        }
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// UI services whose thread takes no work until the test runs it, as a UI thread busy elsewhere
// or already past its last event; a caller that asks to wait for its work waits until then.
class HeldUi final : public platform::ui::UiServices {
public:
    explicit HeldUi(testsupport::ScriptedUi& boxes) : m_boxes(boxes) {}

    int messageBox(HWND owner, const std::string& text, const std::string& caption,
                   uint32_t style) override {
        return m_boxes.messageBox(owner, text, caption, style);
    }
    std::optional<std::string> openFileDialog(const platform::ui::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const platform::ui::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> folderDialog(HWND, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    bool openHelp(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    bool isUiThread() const override { return false; }
    void runOnUiThread(std::function<void()> fn, bool wait) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(fn));
        const size_t mine = ++m_queued;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !wait || m_ran >= mine; });
    }

    bool waitForWork(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return !m_work.empty(); });
    }
    void runHeldWork() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_work.empty()) {
            std::function<void()> fn = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            fn();
            lock.lock();
            ++m_ran;
            m_changed.notify_all();
        }
    }

private:
    testsupport::ScriptedUi& m_boxes;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    size_t m_queued = 0;
    size_t m_ran = 0;
};

class DevsimTest : public TintoraTest {
protected:
    void SetUp() override {
        // Short timing for every call: 2 s to answer, one retry at once.
        std::string brisolt = testsupport::readFile(suiteFile("Brisolt.ini"));
        for (auto [key, value] :
             {std::pair{"CommunicationTimeOut=10,10", "CommunicationTimeOut=2,2"},
              std::pair{"RetryCount=3,3", "RetryCount=1,1"},
              std::pair{"RetryInterval=5,5", "RetryInterval=0,0"}}) {
            size_t at = brisolt.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            brisolt.replace(at, std::strlen(key), value);
        }
        suite.writeFile("Brisolt.ini", brisolt);
        Json state = device.state();
        state["density"]["params"] = Json::array();
        for (int c = 0; c < 4; ++c) {
            for (const char* v : {"0.12", "0.27", "0.49", "0.74", "0.98", "1.22", "1.43"}) {
                state["density"]["params"].push_back(v);
            }
        }
        device.setState(state);
        programState().address = device.portName();
        ASSERT_TRUE(programState().shared.open(programState().model, programState().address));
        colourView.duringWait = [] { std::this_thread::sleep_for(5ms); };
    }
    void TearDown() override { programState().shared.close(); }

    // Waits until the device has taken a command holding text (a job that is only written is
    // handled after the call has returned).
    bool deviceGot(const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            for (const Json& entry : device.history()) {
                if (entry["command"].get<std::string>().find(text) != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Lives for the whole program: a thread of the port stack may still pause after a test.
    static ShortPauses& pauses() {
        static ShortPauses* clock = new ShortPauses;
        return *clock;
    }
    platform::os::ScopedClock usePauses{pauses()};
    testsupport::Devsim device;
    DeviceAccess access;
    FakeColourView colourView;
    ColourPage colour{colourView, access, device.portName()};
    FakeDensityView densityView;
    std::unique_ptr<ToneCurves> curves;
    std::unique_ptr<DensityPage> density;
    bool ended = false;

    DensityPage& densityPage() {
        curves = std::make_unique<ToneCurves>();
        density = std::make_unique<DensityPage>(densityView, access, *curves, device.portName());
        return *density;
    }
};

TEST_F(DevsimTest, TheFirmwareQueryReadsBothVersions) {
    programState().revision = {};
    ASSERT_TRUE(access.readRevision(device.portName()));
    EXPECT_EQ(programState().revision.controller, "2.10");
    EXPECT_EQ(programState().revision.scanner, "3.05");
    Json state = device.state();
    state["device"]["revision"] = {{"FW", "4.01"}};
    device.setState(state);
    ASSERT_TRUE(access.readRevision(device.address()));
    EXPECT_EQ(programState().revision.controller, "4.01");
    EXPECT_EQ(programState().revision.scanner, "");
}

TEST_F(DevsimTest, ColourValuesAreReadAndSetInTheScreensSign) {
    ASSERT_TRUE(colour.setUp());
    colour.reloadFromDevice();
    EXPECT_EQ(colour.current(Channel::Hue), 5) << "the device holds -5";
    EXPECT_EQ(colour.current(Channel::Saturation), 20);
    colour.onEditChanged(Channel::Hue, "30");
    colour.onSliderMoved(Channel::Saturation, -20);
    colour.onApply();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1023});
    ASSERT_TRUE(deviceGot("QORSCANTOPRINTSATURATION="));
    EXPECT_EQ(device.state()["color"]["hue"], "-30");
    EXPECT_EQ(device.state()["color"]["saturation"], "-20");
    colour.reloadFromDevice();
    EXPECT_EQ(colour.current(Channel::Hue), 30);
    EXPECT_FALSE(colour.changed());
}

TEST_F(DevsimTest, TheColourAnswerIsHandedOverWithoutHoldingTheDeviceLibrary) {
    HeldUi held(ui);
    platform::ui::ScopedUi useHeld(held);
    std::optional<ColourTexts> answer;
    ASSERT_TRUE(access.startColourRead(
        device.portName(), [&](std::optional<ColourTexts> values) { answer = values; }));
    ASSERT_TRUE(held.waitForWork(30s));
    // The UI thread has not taken the answer (as at the program's end): the device library's
    // worker has ended all the same, and the library takes the next call.
    bool workerEnded = false;
    for (int i = 0; i < 3000 && !workerEnded; ++i) {
        workerEnded = Devora_WorkerIsRunning() == 0;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(workerEnded);
    EXPECT_FALSE(answer);
    held.runHeldWork();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->hue, "5");
    EXPECT_EQ(answer->saturation, "20");
}

TEST_F(DevsimTest, ADensityTableIsBuiltSentAndKept) {
    densityPage().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 1025}));
    Json state = device.state();
    EXPECT_EQ(state["density"]["downloads"], 1);
    EXPECT_EQ(state["density"]["tableSize"], kDensityTableSize);
    std::vector<uint8_t> kept = tintora_test::readBytes(suiteFile(kCurrentTableFile));
    ASSERT_EQ(kept.size(), kDensityTableSize);
    EXPECT_EQ(state["density"]["table"], base64(kept));

    // The kept table goes back to the device unchanged.
    ui.clear();
    densityView.file = suiteFile(kCurrentTableFile);
    densityPage().onSendFile();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1028, 1025}));
    EXPECT_EQ(device.state()["density"]["downloads"], 2);
    EXPECT_EQ(device.state()["density"]["table"], base64(kept));
}

TEST_F(DevsimTest, TheSampleDevicesMeasurementBuildsATable) {
    device.setState(testsupport::Devsim::sampleState());
    densityPage().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 1025}));
}

TEST_F(DevsimTest, ARefusedTableIsReportedAndNotKept) {
    Json state = device.state();
    state["density"]["downloadAnswer"] = "FAILED-WRITE";
    device.setState(state);
    densityPage().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 3028}));
    EXPECT_EQ(device.state()["density"]["downloads"], 0);
    EXPECT_FALSE(std::filesystem::exists(suiteFile(kCurrentTableFile)));
}

TEST_F(DevsimTest, NothingIsSentWhileTheLanguageMonitorWorksWithThePort) {
    lmshare::testing::MonitorFake monitor(device.portName());
    ASSERT_TRUE(monitor.ok());
    monitor.update([](lmshare::Block& b) { b.monitorWord2 = 1; });
    device.clearHistory();
    ASSERT_TRUE(colour.setUp());
    colour.reloadFromDevice();
    EXPECT_EQ(colourView.waitBoxes, 0);
    colour.onSliderMoved(Channel::Hue, 10);
    colour.onApply();
    densityPage().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{3019, 1029, 3011}));
    EXPECT_TRUE(device.history().empty());
}

// One fault on the replies to one kind of command.
struct FaultCase {
    const char* name;
    const char* kind;  // the rule's own fields, without "match"
    bool readSucceeds; // the fault only delays, splits or prefixes the reply
};

const FaultCase kFaults[] = {
    {"delay", R"("kind":"delay","ms":800)", true},
    {"pieces", R"("kind":"pieces","size":5,"gapMs":10)", true},
    {"garbage", R"("kind":"garbage")", true},
    {"drop", R"("kind":"drop","afterBytes":10)", false},
    {"truncate", R"("kind":"truncate","bytes":12)", false},
    {"replace", R"("kind":"replace","text":"FALSE\r\n\f")", false},
    {"silence", R"("kind":"silence")", false},
};

class DevsimFault : public DevsimTest, public testing::WithParamInterface<FaultCase> {
protected:
    std::string rule(const char* match) const {
        return std::string("[{") + GetParam().kind + R"(,"match":")" + match + R"("}])";
    }
};

TEST_P(DevsimFault, TheColourReadFailsClearlyOrSucceedsWhole) {
    const Json before = device.state();
    colour.setOnReadFailed([this] { ended = true; });
    // The job's first answer: a late reply comes whole within the first read's time-out.
    device.setFaults(rule("QORSCANTOPRINTHUE"));
    ASSERT_TRUE(colour.setUp());
    colour.reloadFromDevice();
    device.clearFaults();
    if (GetParam().readSucceeds) {
        EXPECT_TRUE(ui.messageBoxes().empty());
        EXPECT_EQ(colour.current(Channel::Hue), 5);
        EXPECT_EQ(colour.current(Channel::Saturation), 20);
    } else {
        EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
        EXPECT_TRUE(ended);
    }
    EXPECT_EQ(device.state(), before);
}

TEST_P(DevsimFault, TheDensityReadAndTheDownloadFailClearly) {
    const Json before = device.state();
    device.setFaults(rule("QORXFERADJUSTRESULT"));
    densityPage().onAdjust();
    device.clearFaults();
    if (GetParam().readSucceeds) {
        EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 1025}));
        EXPECT_EQ(device.state()["density"]["downloads"], 1);
        return;
    }
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 3011}));
    EXPECT_EQ(device.state(), before);

    // A download whose answer goes wrong: the device holds a whole table or none, and nothing
    // is kept that the device did not confirm.
    ui.clear();
    device.setFaults(rule("ScanToPrint Color Adjustment"));
    densityPage().onAdjust();
    device.clearFaults();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 3027}));
    EXPECT_FALSE(std::filesystem::exists(suiteFile(kCurrentTableFile)));
    Json after = device.state();
    EXPECT_TRUE(after["density"]["tableSize"] == 0 ||
                after["density"]["tableSize"] == kDensityTableSize);
    after["density"] = before["density"];
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Faults, DevsimFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DevsimTest, ABusyOrVanishedDeviceFailsEveryCallClearly) {
    const Json before = device.state();
    colour.setOnReadFailed([this] { ended = true; });
    device.setFaults(R"([{"kind":"busy","ms":0}])");
    ASSERT_TRUE(colour.setUp());
    colour.reloadFromDevice();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
    EXPECT_TRUE(ended);
    ui.clear();
    densityPage().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 3011}));
    device.clearFaults();
    EXPECT_EQ(device.state(), before);

    Json saved = device.stop();
    ui.clear();
    colour.onSliderMoved(Channel::Hue, 40);
    colour.onApply();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3019});
    EXPECT_TRUE(colour.changed());
    EXPECT_EQ(saved["color"], before["color"]);
}

} // namespace
