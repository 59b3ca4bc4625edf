// The sample devices of scripts/run (two models), opened by each list engine the way the setup
// tool starts it: the setup engine discovers the devices, asks for the password and starts the
// device manager (here a stand-in that records its command line) for every list tool its Tools
// menu offers for the device; each engine then opens on that command line with every entry of
// the device's list and no warning.
#include <gtest/gtest.h>

#include "devora/devora.h"
#include "engine-host.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "queued-ui.h"
#include "setup-fixture.h"
#include "shown-printers.h"
#include "testsupport/peer-process.h"
#include "tools/semaphore.h"

namespace {

using enginetest::EngineHost;
using enginetest::lastMessage;
using enginetest::Message;

constexpr int kImageReady = 0;

struct Tool {
    int commandId;
    const char* module;        // the engine the device manager is started with
    size_t rows;               // the sample device's list as the engine shows it
    const char* status;        // the status line after the read
    bool faxModelOnly = false; // offered for fax models only
};

// The sample device: two e-mail groups and four addresses, one fax group and three numbers, two
// scan profiles, four job accounts.
const Tool kTools[] = {
    {30007, "MainProc_Jessent.dll", 6, "4 of 99 e-mail addresses, 2 of 20 groups"},
    {30008, "MainProc_Quentor.dll", 4, "3 of 99 fax numbers, 1 of 20 groups", true},
    {30009, "MainProc_Faldor.dll", 2, "2 of 20 entries"},
    {30010, "MainProc_Durnell.dll", 4, "4 of 100 PIN entries"},
};

class SetupLaunchesLists : public testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        devices = std::make_unique<setuptest::SetupSuite>();
        devices->suite().link("Corvane", SETUP_STUB_TOOL);
        record = (devices->suite().runtime() / "stub-record.txt").string();
        ::setenv("SETUP_STUB_RECORD", record.c_str(), 1);
        uiScope = std::make_unique<platform::ui::ScopedUi>(ui);
    }
    void TearDown() override {
        testsupport::writeFile(record + ".end", "");
        uiScope.reset();
        devices.reset();
        ::unsetenv("SETUP_STUB_RECORD");
        SemaphoreControlEnd();
    }
    std::vector<std::string> starts() const { return setuptest::recordedStarts(record); }
    void absorb(EngineHost& host) {
        for (Message& m : host.take()) {
            setuptest::applyListMessage(m, shown);
            if (m.code == ENGINE_MSG_MENU_BAR) {
                menu = m.menu;
            }
        }
    }
    // The device manager's command lines the setup engine starts, one per list tool the menu
    // offers for the device (the fax tool only for a fax model).
    std::vector<std::pair<const Tool*, std::string>> launchEachTool(const std::string& address,
                                                                    bool faxModel) {
        EngineHost host("MainProc_Brisolt.dll");
        EXPECT_TRUE(host.loaded());
        host.onModalDialog = [](EngineHost& h, const enginetest::DialogCopy& d) {
            if (d.pageId == 121) {
                h.edit(121, 1050, setuptest::kPassword);
                h.control(121, 1000);
            }
        };
        EXPECT_EQ(host.init(""), 1);
        EXPECT_EQ(host.request(ENGINE_REQ_LIST_READY), 1);
        int active = ENGINE_ACTIVATE_ACTIVE;
        host.request(ENGINE_REQ_ACTIVATE, &active);
        EXPECT_EQ(host.request(ENGINE_REQ_FRAME_READY), 1);
        auto ready = [&] {
            for (const setuptest::ShownPrinter& s : shown) {
                if (s.address == address && s.image == kImageReady) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(ui.runUntil(
            [&] {
                absorb(host);
                return ready();
            },
            std::chrono::seconds(40)));
        int row = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            row = shown[i].address == address ? static_cast<int>(shown.size() - 1 - i) : row;
        }
        host.list(ENGINE_EVENT_LIST_CLICK, row);
        absorb(host);
        std::vector<std::pair<const Tool*, std::string>> lines;
        for (const Tool& tool : kTools) {
            const enginetest::MenuCopy::Item* item = menu.find(tool.commandId);
            EXPECT_EQ(item && item->enabled, faxModel || !tool.faxModelOnly) << tool.module;
            if (!item || !item->enabled) {
                continue;
            }
            std::filesystem::remove(record + ".end");
            const size_t before = starts().size();
            host.command(tool.commandId);
            absorb(host);
            EXPECT_TRUE(ui.runUntil([&] { return starts().size() > before; })) << tool.module;
            lines.emplace_back(&tool, starts().empty() ? std::string() : starts().back());
            // The tool ends; the setup tool takes the next command.
            testsupport::writeFile(record + ".end", "");
            EXPECT_TRUE(ui.runUntil([&] {
                absorb(host);
                const enginetest::MenuCopy::Item* again = menu.find(tool.commandId);
                return again && again->enabled;
            }));
        }
        host.request(ENGINE_REQ_TERMINATE);
        return lines;
    }

    // The engine of a tool on the command line the setup engine built: the sample list whole,
    // no box.
    void expectWholeList(const Tool& tool, const std::string& line) {
        ui.scripted.clear();
        EngineHost engine(tool.module);
        ASSERT_TRUE(engine.loaded());
        ASSERT_EQ(engine.init(line), 1);
        ASSERT_EQ(lastMessage(engine.take(), ENGINE_MSG_CLOSE), nullptr);
        ASSERT_EQ(engine.request(ENGINE_REQ_FRAME_READY), 1);
        ASSERT_TRUE(engine.waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                                        std::chrono::seconds(60)));
        // A warning of the read comes from the device library's worker once it has delivered
        // the list: its end is awaited before the boxes are looked at.
        platform::os::Module devora("Devora.dll");
        auto running =
            devora ? devora.symbol<PFN_Devora_WorkerIsRunning>("Devora_WorkerIsRunning") : nullptr;
        const uint64_t deadline = platform::os::steadyMs() + 20000;
        while (running && running() && platform::os::steadyMs() < deadline) {
            platform::os::sleepMs(1);
        }
        const std::vector<Message> read = engine.take();
        const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->list.rows.size(), tool.rows);
        ASSERT_NE(lastMessage(read, ENGINE_MSG_STATUS_TEXT), nullptr);
        EXPECT_EQ(lastMessage(read, ENGINE_MSG_STATUS_TEXT)->text, tool.status);
        for (const auto& box : ui.scripted.messageBoxes()) {
            ADD_FAILURE() << box.caption << ": " << box.text;
        }
        engine.request(ENGINE_REQ_TERMINATE);
    }

    std::unique_ptr<setuptest::SetupSuite> devices;
    setuptest::QueuedUi ui;
    std::unique_ptr<platform::ui::ScopedUi> uiScope;
    std::string record;
    // The rows of the setup engine's list, in its row order.
    std::vector<setuptest::ShownPrinter> shown;
    enginetest::MenuCopy menu;
};

} // namespace

// Each sample device in a test of its own (the fax model first), so that the two run side by
// side.
class SetupLaunchesListsOf : public SetupLaunchesLists, public testing::WithParamInterface<int> {};

TEST_P(SetupLaunchesListsOf, EveryListToolOpensTheSampleDevicesWholeWithoutAWarning) {
    const bool faxModel = GetParam() == 0;
    const std::string address = faxModel ? devices->a().address() : devices->b().address();
    for (const auto& [tool, line] : launchEachTool(address, faxModel)) {
        SCOPED_TRACE(tool->module);
        // The device manager's command line: model, address, engine, device-list file.
        ASSERT_NE(line.find("," + address + "," + tool->module + ","), std::string::npos) << line;
        expectWholeList(*tool, line);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleDevices, SetupLaunchesListsOf, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "FaxModel" : "EmailOnlyModel");
                         });
