// A new feature tool is a row of the setup engine's tools table and its resources, nothing else:
// the test's engine is the shipped engine with one row more (extra-tool-engine.cpp), its string
// module holds the row's menu text beside the shipped texts, and the suite's Brisolt.ini has the
// row's section naming a program (the stand-in tool) for one target. The setup engine offers the
// tool in its menus and starts it as it starts the shipped tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine-host.h"
#include "extra-tool.h"
#include "platform/ui/services.h"
#include "queued-ui.h"
#include "setup-fixture.h"
#include "shown-printers.h"
#include "testsupport/peer-process.h"
#include "tools/semaphore.h"

namespace {

using enginetest::EngineHost;
using enginetest::Message;

constexpr int kImageReady = 0;
constexpr int kPin = 30010, kPasswordChange = 30011;

class SetupExtraTool : public testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        devices = std::make_unique<setuptest::SetupSuite>();
        devices->suite().addModule("setupextratoolengine", "libmainproc_brisolt.so");
        devices->suite().addModule("brisoltstrresextratool", "libbrisoltstrresenu.so");
        // The row's section names the tool for the first device's target only.
        std::ofstream(devices->iniPath(), std::ios::binary | std::ios::app)
            << "\r\n[" << extratool::kSection << "]\r\nApp_Arvel=TonerReport.exe\r\n";
        devices->suite().link("TonerReport", SETUP_STUB_TOOL);
        record = (devices->suite().runtime() / "stub-record.txt").string();
        ::setenv("SETUP_STUB_RECORD", record.c_str(), 1);
        uiScope = std::make_unique<platform::ui::ScopedUi>(ui);
        host = std::make_unique<EngineHost>("MainProc_Brisolt.dll");
        ASSERT_TRUE(host->loaded());
        host->onModalDialog = [this](EngineHost& h, const enginetest::DialogCopy& d) {
            if (d.pageId == 121) {
                ++passwordPages;
                h.edit(121, 1050, setuptest::kPassword);
                h.control(121, 1000);
            }
        };
    }
    void TearDown() override {
        testsupport::writeFile(record + ".end", "");
        if (host && started) {
            host->request(ENGINE_REQ_TERMINATE);
        }
        host.reset();
        uiScope.reset();
        devices.reset();
        ::unsetenv("SETUP_STUB_RECORD");
        SemaphoreControlEnd();
    }

    void absorb() {
        for (Message& m : host->take()) {
            setuptest::applyListMessage(m, shown);
            if (m.code == ENGINE_MSG_MENU_BAR) {
                menu = m.menu;
            }
            if (m.code == ENGINE_MSG_POPUP_MENU) {
                popup = m.popup;
            }
            launchStates += m.code == ENGINE_MSG_LAUNCH_STATE ? 1 : 0;
        }
    }
    bool pumpUntil(const std::function<bool()>& condition) {
        return ui.runUntil(
            [&] {
                absorb();
                return condition();
            },
            std::chrono::seconds(40));
    }
    // The shown row of an address (the shell shows the engine's rows last first).
    int rowOf(const std::string& address) const {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].address == address) {
                return static_cast<int>(shown.size() - 1 - i);
            }
        }
        return -1;
    }
    std::vector<std::string> starts() const { return setuptest::recordedStarts(record); }
    // The Tools menu's command ids in order, 0 for a separator.
    std::vector<int> toolsMenu() const {
        std::vector<int> ids;
        for (const auto& item : menu.menus.at(2)) {
            ids.push_back(item.separator ? 0 : item.commandId);
        }
        return ids;
    }

    std::unique_ptr<setuptest::SetupSuite> devices;
    setuptest::QueuedUi ui;
    std::unique_ptr<platform::ui::ScopedUi> uiScope;
    std::unique_ptr<EngineHost> host;
    bool started = false;
    std::string record;
    std::vector<setuptest::ShownPrinter> shown;
    enginetest::MenuCopy menu;
    std::vector<enginetest::MenuCopy::Item> popup;
    int launchStates = 0;
    int passwordPages = 0;
};

TEST_F(SetupExtraTool, ARowItsMenuTextAndItsSettingsSectionAreAllANewToolNeeds) {
    ASSERT_EQ(host->init(""), 1);
    started = true;
    ASSERT_EQ(host->request(ENGINE_REQ_LIST_READY), 1);
    ASSERT_EQ(host->request(ENGINE_REQ_FRAME_READY), 1);
    const std::string a = devices->a().address(), b = devices->b().address();
    ASSERT_TRUE(pumpUntil([&] {
        return shown.size() == 2 && shown[0].image == kImageReady && shown[1].image == kImageReady;
    }));

    // The row's place in the table is its place in the Tools menu: after the shipped tools, its
    // group closed by a separator, before the password change.
    const std::vector<int> tools = toolsMenu();
    const std::vector<int> tail = {kPin, 0, extratool::kCommand, 0, kPasswordChange};
    ASSERT_GE(tools.size(), tail.size());
    EXPECT_EQ(std::vector<int>(tools.end() - static_cast<long>(tail.size()), tools.end()), tail);
    ASSERT_NE(menu.find(extratool::kCommand), nullptr);
    EXPECT_EQ(menu.find(extratool::kCommand)->text, "&Toner Report...");
    EXPECT_FALSE(menu.find(extratool::kCommand)->enabled) << "nothing is selected";

    // The section names no program for the second device's target.
    host->list(ENGINE_EVENT_LIST_CLICK, rowOf(b));
    absorb();
    EXPECT_FALSE(menu.find(extratool::kCommand)->enabled);

    // For the first device the tool is offered in the menu and in the context menu.
    host->list(ENGINE_EVENT_LIST_RCLICK, rowOf(a));
    absorb();
    EXPECT_TRUE(menu.find(extratool::kCommand)->enabled);
    auto inPopup = std::find_if(popup.begin(), popup.end(), [](const auto& item) {
        return item.commandId == extratool::kCommand;
    });
    ASSERT_NE(inPopup, popup.end());
    EXPECT_TRUE(inPopup->enabled);
    ASSERT_NE(inPopup + 1, popup.end());
    EXPECT_TRUE((inPopup + 1)->separator);

    // It starts after the device password, with the model and address the row asks for.
    host->command(extratool::kCommand);
    ASSERT_TRUE(pumpUntil([&] { return starts().size() == 1 && launchStates == 1; }));
    EXPECT_EQ(passwordPages, 1);
    EXPECT_EQ(starts().front(), setuptest::kModelA + "," + a);
    EXPECT_FALSE(menu.find(extratool::kCommand)->enabled) << "the tool runs";
    EXPECT_EQ(host->request(ENGINE_REQ_QUERY_CLOSE), 0);

    testsupport::writeFile(record + ".end", "");
    ASSERT_TRUE(pumpUntil([&] { return launchStates == 2; }));
    EXPECT_TRUE(menu.find(extratool::kCommand)->enabled);
    EXPECT_EQ(host->request(ENGINE_REQ_QUERY_CLOSE), 1);
}

} // namespace
