// The setup engine end to end, played by a host as the setup tool plays it: the real Devora,
// discovery library, shared-information library and port stack against two simulated devices.
// The test thread is the user-interface thread; what the engine's threads post to it runs when
// the test pumps its queue, as the host's event loop would run it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine-host.h"
#include "platform/os/atomic-file.h"
#include "platform/ui/services.h"
#include "queued-ui.h"
#include "setup-fixture.h"
#include "shown-printers.h"
#include "testsupport/file-writes.h"
#include "testsupport/peer-process.h"
#include "tools/semaphore.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Message;
using setuptest::kModelA;
using setuptest::kModelB;
using setuptest::ShownPrinter;

constexpr int kSearch = 30001, kViewIcons = 30003, kProfiles = 30009, kColour = 30006, kFax = 30008,
              kPasswordChange = 30011, kSettings = 30012;
constexpr int kImageReady = 0, kImageNotAvailable = 1;

class SetupEngineTest : public testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        devices = std::make_unique<setuptest::SetupSuite>();
        uiScope = std::make_unique<platform::ui::ScopedUi>(ui);
        host = std::make_unique<enginetest::EngineHost>("MainProc_Brisolt.dll");
        ASSERT_TRUE(host->loaded());
        host->onModalDialog = [this](enginetest::EngineHost& h, const enginetest::DialogCopy& d) {
            answerModal(h, d);
        };
    }
    void TearDown() override {
        if (host && started) {
            host->request(ENGINE_REQ_TERMINATE);
        }
        host.reset();
        uiScope.reset();
        devices.reset();
        SemaphoreControlEnd();
    }

    // The password page: the next password of the queue, or Cancel when none is left.
    void answerModal(enginetest::EngineHost& h, const enginetest::DialogCopy& d) {
        if (d.pageId != 121) {
            return;
        }
        ++passwordPages;
        const enginetest::DialogCopy::Control* edit = d.control(1050);
        passwordTexts.push_back(edit && edit->text ? *edit->text : std::string());
        if (passwords.empty()) {
            h.control(121, 1001);
            return;
        }
        std::string next = passwords.front();
        passwords.erase(passwords.begin());
        h.edit(121, 1050, next);
        h.control(121, 1000);
    }

    // Takes the messages delivered so far into the log and the shown list.
    void absorb() {
        for (Message& m : host->take()) {
            setuptest::applyListMessage(m, shown);
            if (m.code == ENGINE_MSG_MENU_BAR) {
                menu = m.menu;
            }
            log.push_back(std::move(m));
        }
    }
    bool pumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
        return ui.runUntil(
            [&] {
                absorb();
                return condition();
            },
            timeout);
    }
    size_t count(int code, bool immediate) {
        size_t n = 0;
        for (const Message& m : log) {
            n += m.code == code && m.immediate == immediate ? 1 : 0;
        }
        return n;
    }
    const Message* last(int code) {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->code == code) {
                return &*it;
            }
        }
        return nullptr;
    }
    int indexOf(const std::string& address) {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].address == address) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    bool allReady() {
        return shown.size() == 2 && shown[0].image == kImageReady && shown[1].image == kImageReady;
    }
    const enginetest::MenuCopy::Item* item(int commandId) { return menu.find(commandId); }

    void start() {
        ASSERT_EQ(host->init(""), 1);
        started = true;
        ASSERT_EQ(host->request(ENGINE_REQ_LIST_READY), 1);
        int active = ENGINE_ACTIVATE_ACTIVE;
        host->request(ENGINE_REQ_ACTIVATE, &active);
        absorb();
    }
    // Request 8: the discovery runs behind its progress page until the end notice closes it.
    void discover() {
        const size_t ends = count(ENGINE_MSG_END_DIALOG, true);
        ASSERT_EQ(host->request(ENGINE_REQ_FRAME_READY), 1);
        absorb();
        ASSERT_NE(last(ENGINE_MSG_OPEN_DIALOG), nullptr);
        EXPECT_EQ(last(ENGINE_MSG_OPEN_DIALOG)->dialog.pageId, 128);
        ASSERT_TRUE(pumpUntil([&] { return count(ENGINE_MSG_END_DIALOG, true) > ends; }));
    }
    // Selects the printer of an address with a left click on its shown row.
    void select(const std::string& address) {
        const int index = indexOf(address);
        ASSERT_GE(index, 0);
        host->list(ENGINE_EVENT_LIST_CLICK, static_cast<int>(shown.size()) - 1 - index);
        absorb();
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : ui.scripted.messageBoxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::unique_ptr<setuptest::SetupSuite> devices;
    setuptest::QueuedUi ui;
    std::unique_ptr<platform::ui::ScopedUi> uiScope;
    std::unique_ptr<enginetest::EngineHost> host;
    bool started = false;
    std::vector<Message> log;
    std::vector<ShownPrinter> shown;
    enginetest::MenuCopy menu;
    std::vector<std::string> passwords;
    int passwordPages = 0;
    std::vector<std::string> passwordTexts; // the edit's text each time the page opened
};

TEST_F(SetupEngineTest, DiscoversBothDevicesWithModelAndStatusAndSortsThem) {
    start();
    const Message* caption = last(ENGINE_MSG_CAPTION);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, "Device Setup");
    EXPECT_EQ(menu.titles,
              (std::vector<std::string>{"&Device", "&View", "&Tools", "&Options", "&Help"}));
    EXPECT_EQ(menu.commandCount, 13) << "the colour command is hidden while nothing is selected";
    EXPECT_EQ(item(kColour), nullptr);
    ASSERT_NE(item(kProfiles), nullptr);
    EXPECT_FALSE(item(kProfiles)->enabled);

    discover();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(indexOf(devices->a().address()), -1);
    EXPECT_NE(indexOf(devices->b().address()), -1);
    EXPECT_EQ(shown[static_cast<size_t>(indexOf(devices->a().address()))].model, kModelA);
    EXPECT_EQ(shown[static_cast<size_t>(indexOf(devices->b().address()))].model, kModelB);
    EXPECT_EQ(last(ENGINE_MSG_STATUS_TEXT)->text, "2 devices found");

    // The status thread finds both devices ready.
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));

    // A column click sorts by it; the same column again reverses the order.
    ENGINE_UI_EVENT click{};
    click.kind = ENGINE_EVENT_COLUMN_CLICK;
    click.dialogId = click.controlId = -1;
    click.data.column = 0;
    host->event(click);
    absorb();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].model, kModelA);
    EXPECT_EQ(shown[1].model, kModelB);
    host->event(click);
    absorb();
    EXPECT_EQ(shown[0].model, kModelB);
    EXPECT_EQ(shown[1].model, kModelA);

    // In the icon view the first column also names the address.
    host->command(kViewIcons);
    absorb();
    EXPECT_EQ(shown[1].model, kModelA + " (" + devices->a().address() + ")");
    EXPECT_EQ(devices->iniValue("Display_Item_Info", "ModifyStyle"), "ICON");
}

TEST_F(SetupEngineTest, OneDeviceFoundIsSaidInTheSingular) {
    devices->setIniValue("PrinterDiscovery_Info", "DiscoveryIPAddress", devices->a().address());
    start();
    discover();
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_NE(last(ENGINE_MSG_STATUS_TEXT), nullptr);
    EXPECT_EQ(last(ENGINE_MSG_STATUS_TEXT)->text, "1 device found");
}

TEST_F(SetupEngineTest, ADeviceThatStopsAnsweringIsShownSoAndAgainWhenItAnswers) {
    start();
    discover();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    devices->b().stop();
    const int b = indexOf(devices->b().address());
    ASSERT_TRUE(
        pumpUntil([&] { return shown.at(static_cast<size_t>(b)).image == kImageNotAvailable; }));
    EXPECT_EQ(shown.at(static_cast<size_t>(1 - b)).image, kImageReady);
    devices->b().start();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
}

TEST_F(SetupEngineTest, WithNothingToSearchTheSettingsPageOpensInstead) {
    devices->setIniValue("PrinterDiscovery_Info", "DiscoveryIPAddress", "");
    start();
    ASSERT_EQ(host->request(ENGINE_REQ_FRAME_READY), 1);
    absorb();
    ASSERT_NE(last(ENGINE_MSG_OPEN_DIALOG), nullptr);
    EXPECT_EQ(last(ENGINE_MSG_OPEN_DIALOG)->dialog.pageId, 117);
    EXPECT_EQ(last(ENGINE_MSG_STATUS_TEXT)->text,
              "No addresses or USB are set to search. Choose what to search in the settings.");
    EXPECT_TRUE(shown.empty());
}

TEST_F(SetupEngineTest, TheStopButtonEndsTheDiscoveryAndTheStatusThreadStartsAllTheSame) {
    devices->setIniValue("PrinterDiscovery_Info", "DiscoveryTimeOut", "60,60");
    start();
    ASSERT_EQ(host->request(ENGINE_REQ_FRAME_READY), 1);
    absorb();
    ASSERT_TRUE(pumpUntil([&] { return shown.size() == 2; }));
    host->control(128, 1000);
    absorb();
    const Message* end = last(ENGINE_MSG_END_DIALOG);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->result, ENGINE_ID_OK);
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    EXPECT_EQ(count(ENGINE_MSG_END_DIALOG, true), 1u) << "no end notice after the stop";
}

class SetupLaunchTest : public SetupEngineTest {
protected:
    void SetUp() override {
        SetupEngineTest::SetUp();
        // The device manager is a stub that records its command line; its scan-profile engine
        // is a file of the suite folder, the other engines are missing.
        devices->suite().link("Corvane", SETUP_STUB_TOOL);
        devices->suite().writeFile("libmainproc_faldor.so", "stand-in engine");
        for (const char* missing : {"libmainproc_jessent.so", "libmainproc_quentor.so",
                                    "libmainproc_durnell.so", "Tintora", "Velmora"}) {
            devices->suite().remove(missing);
        }
        record = (devices->suite().runtime() / "stub-record.txt").string();
        ::setenv("SETUP_STUB_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        testsupport::writeFile(record + ".end", "");
        SetupEngineTest::TearDown();
        ::unsetenv("SETUP_STUB_RECORD");
    }
    std::vector<std::string> starts() { return setuptest::recordedStarts(record); }
    std::string record;
};

TEST_F(SetupLaunchTest, StartsTheToolAfterTheWrongAndTheRightPasswordThenUsesTheCachedOne) {
    start();
    discover();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    select(devices->a().address());
    ASSERT_NE(item(kProfiles), nullptr);
    EXPECT_TRUE(item(kProfiles)->enabled);
    EXPECT_FALSE(item(kFax)->enabled) << "the fax engine is missing";
    EXPECT_EQ(item(kColour), nullptr) << "the colour program is missing";

    passwords = {"wrong1", setuptest::kPassword};
    host->command(kProfiles);
    absorb();
    EXPECT_EQ(passwordPages, 2);
    EXPECT_EQ(passwordTexts, (std::vector<std::string>{"", ""})) << "the value is never kept";
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The device password is not correct."}));
    ASSERT_TRUE(pumpUntil([&] { return starts().size() == 1; }));
    const std::string line =
        kModelA + "," + devices->a().address() + ",MainProc_Faldor.dll,DiscoveryPrinterInfo.txt";
    EXPECT_EQ(starts().front(), line);
    EXPECT_EQ(count(ENGINE_MSG_LAUNCH_STATE, true), 1u);
    // The other listed device is left for the device manager.
    EXPECT_EQ(testsupport::readFile(
                  (devices->suite().runtime() / "veririd" / "DiscoveryPrinterInfo.txt").string()),
              kModelB + "=" + devices->b().address() + "\r\n");

    // While the tool runs nothing new starts and the setup tool stays open; activating it
    // starts the same command line again so that the tool comes forward.
    EXPECT_FALSE(item(kProfiles)->enabled);
    EXPECT_FALSE(item(kSearch)->enabled);
    EXPECT_EQ(host->request(ENGINE_REQ_QUERY_CLOSE), 0);
    // The copy started to bring the tool forward ends at once (as the tool's single-instance rule
    // ends it) and is reaped at once: no defunct process stays while the tool runs.
    testsupport::writeFile(record + ".single", "");
    int active = ENGINE_ACTIVATE_ACTIVE;
    host->request(ENGINE_REQ_ACTIVATE, &active);
    ASSERT_TRUE(pumpUntil([&] { return starts().size() == 2; }));
    EXPECT_EQ(starts().back(), line);
    EXPECT_TRUE(pumpUntil([&] { return testsupport::defunctChildren().empty(); }));
    std::remove((record + ".single").c_str());

    testsupport::writeFile(record + ".end", "");
    ASSERT_TRUE(pumpUntil([&] { return count(ENGINE_MSG_LAUNCH_STATE, true) == 2; }));
    absorb();
    EXPECT_EQ(host->request(ENGINE_REQ_QUERY_CLOSE), 1);
    EXPECT_TRUE(item(kProfiles)->enabled);

    // The password certified before is taken from the port's cache.
    host->command(kProfiles);
    ASSERT_TRUE(pumpUntil([&] { return count(ENGINE_MSG_LAUNCH_STATE, true) == 4; }));
    EXPECT_EQ(passwordPages, 2);
    EXPECT_EQ(starts().size(), 3u);
}

TEST_F(SetupLaunchTest, CancelOnThePasswordPageStartsNothing) {
    start();
    discover();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    select(devices->b().address());
    host->command(kProfiles);
    absorb();
    EXPECT_EQ(passwordPages, 1);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(count(ENGINE_MSG_LAUNCH_STATE, true), 0u);
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(host->request(ENGINE_REQ_QUERY_CLOSE), 1);
}

// An engine library gone between the menu's state and the click starts nothing, and the status
// polling that a launch holds back goes on.
TEST_F(SetupLaunchTest, AToolGoneAtTheClickStartsNothingAndTheStatusPollingGoesOn) {
    start();
    discover();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    select(devices->a().address());
    ASSERT_TRUE(item(kProfiles)->enabled);
    devices->suite().remove("libmainproc_faldor.so");
    passwords = {setuptest::kPassword};
    host->command(kProfiles);
    absorb();
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(count(ENGINE_MSG_LAUNCH_STATE, true), 0u);
    devices->b().stop();
    const int b = indexOf(devices->b().address());
    ASSERT_TRUE(
        pumpUntil([&] { return shown.at(static_cast<size_t>(b)).image == kImageNotAvailable; }));
    devices->b().start();
}

TEST_F(SetupEngineTest, ThePasswordChangePageRefusesBadInputAndChangesThePassword) {
    start();
    discover();
    ASSERT_TRUE(pumpUntil([&] { return allReady(); }));
    select(devices->b().address());
    host->command(kPasswordChange);
    absorb();
    ASSERT_EQ(last(ENGINE_MSG_OPEN_DIALOG)->dialog.pageId, 116);
    auto tryChange = [&](const std::string& current, const std::string& next,
                         const std::string& again) {
        ui.scripted.clear();
        host->edit(116, 1050, current);
        host->edit(116, 1051, next);
        host->edit(116, 1052, again);
        host->control(116, 1000);
        absorb();
        return boxTexts();
    };
    const std::string refused =
        "The password is not valid: a password has 6 to 12 characters, digits and lower-case "
        "letters only, and the current password must be the device's.";
    EXPECT_EQ(tryChange(setuptest::kPassword, "Abc123", "Abc123"),
              (std::vector<std::string>{refused}));
    EXPECT_EQ(tryChange(setuptest::kPassword, "abc12", "abc12"),
              (std::vector<std::string>{refused}));
    EXPECT_EQ(tryChange(setuptest::kPassword, "newpass1", "newpass2"),
              (std::vector<std::string>{"The new password and its repetition differ."}));
    EXPECT_EQ(tryChange("wrong12", "newpass1", "newpass1"), (std::vector<std::string>{refused}));
    // After each refusal the page shows empty fields.
    const Message* update = last(ENGINE_MSG_UPDATE_DIALOG);
    ASSERT_NE(update, nullptr);
    for (int id : {1050, 1051, 1052}) {
        const auto* c = update->dialog.control(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->text.value_or(""), "") << id;
    }
    EXPECT_EQ(devices->b().devsim().state()["device"]["password"], setuptest::kPassword);

    EXPECT_EQ(tryChange(setuptest::kPassword, "newpass1", "newpass1"),
              (std::vector<std::string>{"The device password was changed."}));
    EXPECT_EQ(last(ENGINE_MSG_END_DIALOG)->result, ENGINE_ID_OK);
    EXPECT_EQ(devices->b().devsim().state()["device"]["password"], "newpass1");
}

TEST_F(SetupEngineTest, TheSettingsPagesWriteBrisoltIni) {
    start();
    discover();
    const size_t discoveries = count(ENGINE_MSG_OPEN_DIALOG, false);
    host->command(kSettings);
    absorb();
    const Message* open = last(ENGINE_MSG_OPEN_DIALOG);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->dialog.pageId, 117);
    ASSERT_NE(open->dialog.control(1000), nullptr);
    EXPECT_EQ(open->dialog.control(1000)->state, ENGINE_CTRL_STATE_DISABLED)
        << "OK waits for a change";
    ASSERT_NE(open->dialog.control(1100), nullptr);
    EXPECT_EQ(open->dialog.control(1100)->tabPages, (std::vector<int>{118, 119}));

    // A communication setting changes; OK writes it and searches nothing again.
    host->edit(119, 1051, "20");
    absorb();
    EXPECT_EQ(last(ENGINE_MSG_UPDATE_DIALOG)->dialog.control(1000)->state,
              ENGINE_CTRL_STATE_NORMAL);
    host->control(117, 1000);
    absorb();
    EXPECT_EQ(last(ENGINE_MSG_END_DIALOG)->result, ENGINE_ID_OK);
    EXPECT_EQ(devices->iniValue("Communication_Info", "CommunicationTimeOut"), "3,20");
    EXPECT_EQ(count(ENGINE_MSG_OPEN_DIALOG, false), discoveries + 1) << "no new discovery";

    // A discovery time out of range: refused while typed, and at OK.
    host->command(kSettings);
    ui.scripted.clear();
    host->edit(119, 1050, "301");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The value is not valid."}));
    ui.scripted.clear();
    host->edit(119, 1050, "2");
    EXPECT_TRUE(boxTexts().empty());
    host->control(117, 1000);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"A value is outside its range."}));
    EXPECT_EQ(devices->iniValue("PrinterDiscovery_Info", "DiscoveryTimeOut"), "3,3");
    host->control(117, 1001);
    absorb();
    EXPECT_EQ(last(ENGINE_MSG_END_DIALOG)->result, ENGINE_ID_CANCEL);

    // An address added: OK writes the list and searches again.
    host->command(kSettings);
    host->edit(118, 1050, "127.9.9.9");
    host->control(118, 1000);
    absorb();
    const size_t ends = count(ENGINE_MSG_END_DIALOG, true);
    host->control(117, 1000);
    absorb();
    EXPECT_EQ(devices->iniValue("PrinterDiscovery_Info", "DiscoveryIPAddress"),
              devices->a().address() + "," + devices->b().address() + ",127.9.9.9");
    ASSERT_EQ(last(ENGINE_MSG_OPEN_DIALOG)->dialog.pageId, 128);
    ASSERT_TRUE(pumpUntil([&] { return count(ENGINE_MSG_END_DIALOG, true) > ends + 1; }));
    EXPECT_EQ(shown.size(), 2u);
}

// A settings change that cannot be written, the settings folder read-only or the disk full: OK
// keeps the page open and names the file and the reason, the file keeps what it held, and once
// the file can be written OK saves the change the page still holds.
TEST_F(SetupEngineTest, ASettingsChangeThatCannotBeWrittenKeepsThePageOpenAndTheFileWhole) {
    start();
    discover();
    const fs::path ini = devices->iniPath();
    auto contents = [&] {
        std::ifstream in(ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = contents();
    host->command(kSettings);
    host->edit(118, 1050, "127.9.9.9");
    host->control(118, 1000);
    host->edit(119, 1051, "20");
    absorb();
    const std::string saved = "The settings could not be saved to " + ini.string() + ": ";
    const std::string rest = "\n\nWhat was saved before is unchanged.";
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "a read-only settings folder" : "a full disk");
        const size_t ends =
            count(ENGINE_MSG_END_DIALOG, false) + count(ENGINE_MSG_END_DIALOG, true);
        ui.scripted.clear();
        {
            std::optional<platform::os::ReadOnlyFolder> readOnlyFolder;
            std::optional<testsupport::FileSizeLimit> fullDisk;
            if (readOnly) {
                readOnlyFolder.emplace(ini.parent_path());
            } else {
                fullDisk.emplace(16);
            }
            host->control(117, 1000);
        }
        absorb();
        EXPECT_EQ(boxTexts(),
                  std::vector<std::string>{saved +
                                           (readOnly ? "The media is write protected."
                                                     : "There is not enough space on the disk.") +
                                           rest});
        EXPECT_EQ(count(ENGINE_MSG_END_DIALOG, false) + count(ENGINE_MSG_END_DIALOG, true), ends)
            << "the page stays open";
        EXPECT_EQ(contents(), before);
    }
    ui.scripted.clear();
    host->control(117, 1000);
    absorb();
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(last(ENGINE_MSG_END_DIALOG)->result, ENGINE_ID_OK);
    EXPECT_EQ(devices->iniValue("Communication_Info", "CommunicationTimeOut"), "3,20");
    EXPECT_NE(devices->iniValue("PrinterDiscovery_Info", "DiscoveryIPAddress").find("127.9.9.9"),
              std::string::npos);
}

} // namespace

namespace {

// Brisolt.ini with its discovery list replaced by list, written as a spreadsheet or script
// would write a long line (no INI writer of the suite writes lines past 255 characters).
void writeDiscoveryList(const std::filesystem::path& ini, const std::string& list) {
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = "DiscoveryIPAddress=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find_first_of("\r\n", at);
    text.replace(at + key.size(), end - at - key.size(), list);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

// A list longer than a line of the INI dialect is searched whole; the settings page, which holds
// 14 addresses, says that it shows only part of it and leaves the file alone on Cancel.
TEST_F(SetupEngineTest, EveryListedAddressIsSearchedAndTheSettingsPageSaysWhatItShows) {
    // 26 addresses of at least "127.0.0.1," come to more than 255 characters before the two
    // devices, however short the addresses drawn.
    std::string list;
    for (int i = 0; i < 26; ++i) {
        list += testsupport::uniqueLoopbackAddress() + ",";
    }
    list += devices->a().address() + "," + devices->b().address();
    ASSERT_GT(list.size(), 255u);
    writeDiscoveryList(devices->iniPath(), list);

    start();
    discover();
    EXPECT_EQ(shown.size(), 2u) << "the two devices stand after the first 255 characters";
    EXPECT_NE(indexOf(devices->a().address()), -1);
    EXPECT_NE(indexOf(devices->b().address()), -1);

    ui.scripted.clear();
    host->command(kSettings);
    absorb();
    ASSERT_EQ(last(ENGINE_MSG_OPEN_DIALOG)->dialog.pageId, 117);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The list holds 28 entries, and this page "
                                                    "shows the first 14 of them. OK keeps only "
                                                    "the entries shown."}));
    host->control(117, 1001);
    absorb();
    std::ifstream in(devices->iniPath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("DiscoveryIPAddress=" + list + "\r\n"), std::string::npos)
        << "Cancel writes nothing";
}
