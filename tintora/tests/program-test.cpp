// Start-up in order and what each failure shows, and the main dialog's placement, closing,
// pages, help and About box.
#include <gtest/gtest.h>

#include "colour.h"
#include "langload/langload.h"
#include "monitor-fake.h"
#include "program.h"
#include "settings.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using tintora_test::FakeDevice;
using tintora_test::TintoraTest;

// Start-up runs on a suite folder of its own, with no module loaded beforehand.
class StartUp : public ::testing::Test {
protected:
    // The port is both the address half of the command line and the name the monitor fake opens,
    // so every test passes the same string to the two.
    void SetUp() override { port = lmshare::testing::uniquePort(); }
    // This also runs after tests that called finish themselves and after starts that failed, so
    // finish has to stand being called twice and on a program that never came up. The program
    // state outlives the fixture, so whatever stayed open here would reach the next test.
    void TearDown() override { program.finish(); }

    // The text of a string id, from a module of the test's own.
    std::string textOf(UINT id) {
        // The expected text comes from a separately loaded module because the program's own is
        // already released after a failed start. The text is copied into the local buffer before
        // the module is freed.
        HMODULE strings = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
        char out[512] = {};
        VQLoadString(strings, id, out, sizeof out);
        VQFreeLanguageDLL(strings);
        return out;
    }
    // Exactly one box may have been shown since the last clear. The ASSERT leaves just this
    // helper, which keeps boxes[0] from being read on an empty list, while the calling test goes
    // on.
    void expectOneBox(UINT text, UINT caption) {
        auto boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, textOf(text));
        EXPECT_EQ(boxes[0].caption, textOf(caption));
        EXPECT_EQ(boxes[0].owner, nullptr);
        // The mask keeps the icon bits of the style; the button choice in the low four bits is not
        // checked.
        EXPECT_EQ(boxes[0].style & 0xF0, platform::ui::kMbIconWarning);
    }
    // Tests of a failed start call this straight after start, without finish, so a start that
    // fails must itself release what it had opened by then.
    void expectEverythingGivenBack() {
        EXPECT_EQ(programState().dialogModule, nullptr);
        EXPECT_EQ(programState().stringModule, nullptr);
        EXPECT_FALSE(programState().shared.isOpen());
    }

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scopedUi{ui};
    FakeDevice device;
    Program program;
    std::string port;
};

TEST_F(StartUp, RunsWithAnIdleDeviceAndLeavesNoMarkBehind) {
    lmshare::testing::MonitorFake monitor(port);
    ASSERT_TRUE(monitor.ok());
    ASSERT_TRUE(program.start("Arvel MFP 4200," + port));
    EXPECT_TRUE(ui.messageBoxes().empty());
    // The model is kept as written before the comma, while the target is the name looked up for
    // that model.
    EXPECT_EQ(programState().model, "Arvel MFP 4200");
    EXPECT_EQ(programState().target, "Arvel");
    EXPECT_EQ(device.revisionReads, 0) << "the firmware is asked once the window shows";
    EXPECT_TRUE(programState().shared.isOpen());
    // The snapshot is taken while the program is still running: it counts as present but must not
    // be marked as operating, since nothing has been sent yet.
    EXPECT_EQ(monitor.snapshot().operationBits, 0u);
    EXPECT_NE(monitor.snapshot().presenceBits, 0u);
    // Finishing here, and not just in TearDown, lets the release be checked.
    program.finish();
    expectEverythingGivenBack();
}

TEST_F(StartUp, ACommandLineWithoutAPrinterSaysWhatIsNeeded) {
    // The four lines are: nothing at all, a model without a comma, a comma with no address behind
    // it, and an address with no model before it. All of them must give the same box.
    for (std::string line : {std::string(""), std::string("Arvel MFP 4200"),
                             std::string("Arvel MFP 4200,"), "," + port}) {
        SCOPED_TRACE(line);
        // Boxes add up over the rounds, and expectOneBox accepts just one.
        ui.clear();
        EXPECT_FALSE(program.start(line));
        EXPECT_TRUE(program.printerMissing());
        expectOneBox(3420, 164);
        expectEverythingGivenBack();
    }
    // The same Program object is started again after four failures, so printerMissing must go back
    // to false on a good start. No monitor fake runs here, which shows that a start does not
    // depend on one.
    ui.clear();
    ASSERT_TRUE(program.start("Arvel MFP 4200," + port));
    EXPECT_FALSE(program.printerMissing());
    program.finish();
}

TEST_F(StartUp, AMissingModuleEndsSilently) {
    // This second suite folder lacks the string module. The warning texts come from that module,
    // so start can only fail without a box.
    testsupport::TempSuite noStrings({.without = {"libbrisoltstrresenu.so"}});
    EXPECT_FALSE(program.start("Arvel MFP 4200," + port));
    EXPECT_TRUE(ui.messageBoxes().empty());
    expectEverythingGivenBack();
}

TEST_F(StartUp, NoSharedBlockMeansTheDeviceIsBusy) {
    ui.clear();
    // The model is what makes this fail: a listed model on a port without a monitor fake does
    // start, as the command line test shows.
    EXPECT_FALSE(program.start("Unknown 9," + port));
    expectOneBox(3015, 164);
    expectEverythingGivenBack();
}

TEST_F(StartUp, AWorkingLanguageMonitorKeepsTheProgramFromStarting) {
    lmshare::testing::MonitorFake monitor(port);
    ASSERT_TRUE(monitor.ok());
    // The word is set before start, which looks at the block on its way up. A nonzero value gives
    // the same box, 3015, as having no block.
    monitor.update([](lmshare::Block& b) { b.monitorWord2 = 1; });
    EXPECT_FALSE(program.start("Arvel MFP 4200," + port));
    expectOneBox(3015, 164);
    EXPECT_EQ(device.revision.controller, "2.10") << "no device traffic";
    expectEverythingGivenBack();
}

// The base fixture fills the program state directly, so the dialog logic runs here without
// Program::start and without a window. One logic object lives through each test and remembers
// placement, moves and the page shown between calls.
class MainDialogTest : public TintoraTest {
protected:
    MainDialogLogic logic;
};

TEST_F(MainDialogTest, TheCaptionNamesModelAndAddress) {
    EXPECT_EQ(MainDialogLogic::caption("Tool"), "Tool Arvel MFP 4200 (IP_127.0.0.1)");
}

TEST_F(MainDialogTest, Position100And100CentresAndIsNotKept) {
    setTintoraKey(kMainSection, "WindowPos_Left", "100");
    setTintoraKey(kMainSection, "WindowPos_Top", "100");
    // With both values at 100 the dialog is centred in the area: (1200 - 600) / 2 = 300 and (900 -
    // 500) / 2 = 200.
    MainDialogLogic::Place p = logic.initialPlace(0, 0, 1200, 900, 600, 500);
    EXPECT_TRUE(p.centred);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    // Closing without a move must leave the stored pair alone. Writing back 300 and 200 would turn
    // the centred start into a fixed position.
    EXPECT_TRUE(logic.close(nullptr, nullptr));
    EXPECT_EQ(readWindowPosition().left, 100);
    EXPECT_EQ(readWindowPosition().top, 100);
    // A move makes the position the one to keep.
    logic.moved(40, 60);
    EXPECT_TRUE(logic.close(nullptr, nullptr));
    EXPECT_EQ(readWindowPosition().left, 40);
    EXPECT_EQ(readWindowPosition().top, 60);
}

// Only the pair 100 and 100 asks for centring. A single 100 is an ordinary coordinate, and the
// dialog fits at 100, 30 without being shifted.
TEST_F(MainDialogTest, OneValueOf100IsAPlainPosition) {
    setTintoraKey(kMainSection, "WindowPos_Left", "100");
    setTintoraKey(kMainSection, "WindowPos_Top", "30");
    MainDialogLogic::Place p = logic.initialPlace(0, 0, 1200, 900, 600, 500);
    EXPECT_FALSE(p.centred);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 30);
}

TEST_F(MainDialogTest, AKeptPositionOffTheScreenIsBroughtOntoIt) {
    // The largest allowed position is area start plus area size minus dialog size: 0 + 1200 - 600
    // = 600 across and 0 + 900 - 500 = 400 down. In the last row 100 lies left of 1280 and is
    // raised to it, while 30 lies between 24 and 424 and stays.
    struct Case {
        const char *left, *top;
        int areaLeft, areaTop;
        int x, y;
    } cases[] = {
        {"2000", "1500", 0, 0, 600, 400},  // kept on a larger screen
        {"-300", "-40", 0, 0, 0, 0},       // before the edges
        {"900", "700", 0, 0, 600, 400},    // partly past the edges
        {"100", "30", 1280, 24, 1280, 30}, // on the screen to the left of this one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + "," + c.top);
        setTintoraKey(kMainSection, "WindowPos_Left", c.left);
        setTintoraKey(kMainSection, "WindowPos_Top", c.top);
        MainDialogLogic::Place p = logic.initialPlace(c.areaLeft, c.areaTop, 1200, 900, 600, 500);
        EXPECT_FALSE(p.centred);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST_F(MainDialogTest, UnappliedValuesAreAskedAboutAfterThePositionIsKept) {
    tintora_test::FakeColourView view;
    FakeDevice device;
    ColourPage page(view, device, "IP_127.0.0.1");
    page.setUp();
    // The read has to come before the slider move: the fake answers hue 5 at once, and moving to
    // 40 then leaves a value that differs from the device's.
    page.reloadFromDevice();
    page.onSliderMoved(Channel::Hue, 40);
    logic.initialPlace(0, 0, 1200, 900, 600, 500);
    logic.moved(10, 20);

    // Answers are queued before close, because the question is asked and answered inside that
    // call.
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    EXPECT_FALSE(logic.close(&page, nullptr));
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1024});
    EXPECT_EQ(ui.messageBoxes()[0].caption, loadText(164));
    EXPECT_EQ(readWindowPosition().left, 10) << "the position is kept before the question";
    EXPECT_TRUE(device.coloursSet.empty());

    // No closes without sending, but the page keeps its edited value, which is why the next close
    // asks again.
    ui.queueMessageBoxAnswer(platform::ui::kIdNo);
    EXPECT_TRUE(logic.close(&page, nullptr));
    EXPECT_TRUE(device.coloursSet.empty());

    ui.queueMessageBoxAnswer(platform::ui::kIdYes);
    // The fake records the attempt before it reports failure, so one entry is expected although
    // the apply fails.
    device.setColourOk = false;
    EXPECT_TRUE(logic.close(&page, nullptr)) << "a failed apply does not stop the closing";
    ASSERT_EQ(device.coloursSet.size(), 1u);
    EXPECT_EQ(device.coloursSet[0].first, "40");
}

TEST_F(MainDialogTest, HelpOpensTheFileOfTheUsersLanguage) {
    // The suite's HTML help at the section of the page shown (asked for even when it is
    // missing: the UI says which page cannot be shown).
    logic.showHelp();
    // Before any page is reported the help section is 1500, that of the colour page; true switches
    // it to 1600 for the density page.
    logic.pageShown(true);
    logic.showHelp();
    ASSERT_EQ(ui.helpPages().size(), 2u);
    EXPECT_EQ(ui.helpPages()[0], suiteFile("BrisoltENU.html") + "#1500");
    EXPECT_EQ(ui.helpPages()[1], suiteFile("BrisoltENU.html") + "#1600");
    // A compiled help file of the language comes first.
    suite.writeFile("BrisoltENU.chm", "<html></html>");
    logic.showHelp();
    ASSERT_EQ(ui.helpPages().size(), 3u);
    EXPECT_EQ(ui.helpPages()[2], suiteFile("BrisoltENU.chm") + "#1600");
    // The .chm file is still in the folder, so this shows that .hlp is preferred to it. A .hlp
    // file is opened without a section, whichever page is shown.
    suite.writeFile("BrisoltENU.hlp", "<html></html>");
    logic.pageShown(false);
    logic.showHelp();
    ASSERT_EQ(ui.helpPages().size(), 4u);
    EXPECT_EQ(ui.helpPages()[3], suiteFile("BrisoltENU.hlp"));
}

TEST_F(MainDialogTest, TheAboutBoxNeedsAVersion) {
    setTintoraKey(kMainSection, "Version", "");
    EXPECT_FALSE(MainDialogLogic::aboutVersion());
    // The percent signs must come out unchanged, so the version has to be inserted as an argument
    // and not used as a format string.
    setTintoraKey(kMainSection, "Version", "2.5 %d %n");
    ASSERT_TRUE(MainDialogLogic::aboutVersion());
    std::string line = MainDialogLogic::aboutVersionLine(*MainDialogLogic::aboutVersion());
    EXPECT_NE(line.find("2.5 %d %n"), std::string::npos) << line;
}

TEST_F(MainDialogTest, TheDensityPageFollowsTheDevicesFirmware) {
    EXPECT_TRUE(MainDialogLogic::densityPageOffered());
    // The offer is worked out from the program state at each call, so clearing the scanner version
    // takes effect at once.
    programState().revision.scanner = "";
    EXPECT_FALSE(MainDialogLogic::densityPageOffered());
}

} // namespace
