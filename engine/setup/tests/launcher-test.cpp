// The launcher: program files, the checks of command-line fields, and a stub tool started from
// a temp suite folder, brought forward and watched until it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher.h"
#include "platform/os/clock.h"
#include "queued-ui.h"
#include "testsupport/peer-process.h"
#include "testsupport/temp-suite.h"

namespace {

namespace fs = std::filesystem;
using setup::ToolLauncher;

// The state letter of a process ("Z" for a defunct one), nothing once it is gone (reaped).
std::optional<char> processState(int pid) {
    // A process that is gone has no stat file, so the open and the first read fail and nothing is
    // returned.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return std::nullopt;
    }
    // The program name stands in parentheses and may hold spaces or a ")" itself, so the fields
    // are counted from the last one. In "12 (a) b) S 1" the state is the S two places after it.
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return std::nullopt;
    }
    return stat[close + 2];
}

using testsupport::defunctChildren;

// The .exe ending is dropped whatever its case and the rest must be a bare name. A name with a
// folder in it, or an empty one, gives no path at all.
TEST(Launcher, ProgramNamesAreBareNamesInTheSuiteFolder) {
    testsupport::TempSuite suite;
    EXPECT_EQ(setup::programFile("Corvane.exe"), suite.path() / "Corvane");
    EXPECT_EQ(setup::programFile("Tintora.EXE"), suite.path() / "Tintora");
    EXPECT_EQ(setup::programFile("Velmora"), suite.path() / "Velmora");
    EXPECT_FALSE(setup::programFile("../Corvane.exe"));
    EXPECT_FALSE(setup::programFile("/bin/sh"));
    EXPECT_FALSE(setup::programFile(""));
    // The file exists here, so it is its size of zero that fails the check, while Missing.exe
    // fails for want of a file.
    suite.writeFile("Empty", "");
    EXPECT_FALSE(setup::programExists("Empty.exe")) << "an empty file does not count";
    EXPECT_FALSE(setup::programExists("Missing.exe"));
}

// The tools take their fields in one argument parted by commas, so a comma, quote or line break
// inside a field would change how the argument is read.
TEST(Launcher, OnlyAddressesAndPortNamesGoIntoACommandLine) {
    for (const char* ok : {"192.0.2.10", "IP_192.0.2.10", "USB001", "LPT1:", "LPT2"}) {
        EXPECT_TRUE(setup::isCommandLineAddress(ok)) << ok;
    }
    // Near misses of the accepted forms: 300 is above the 255 an address part can hold, USB1 lacks
    // the three digits of USB001, and LPT1:: has a colon too many.
    for (const char* bad : {"", "192.0.2.300", "IP_", "IP_host", "USB1", "USB001,x",
                            "LPT1::", "10.0.0.1,MainProc_Evil.dll", "10.0.0.1\r\n", "\"10.0.0.1\"",
                            "printer=10.0.0.1", "../lp0"}) {
        EXPECT_FALSE(setup::isCommandLineAddress(bad)) << bad;
    }
    EXPECT_TRUE(setup::isCommandLineField("Arvel MFP 4200"));
    for (const char* bad : {"", "A,B", "A=B", "A\"B", "A'B", "A;B", "A\nB", "A\rB", "A\tB"}) {
        EXPECT_FALSE(setup::isCommandLineField(bad)) << bad;
    }
}

// Runs the launcher against the stub tool, linked into the suite folder under a real tool's name.
// Test and stub talk through files only: the stub adds a line to the record at each start and ends
// when the .end file appears.
class LauncherRun : public testing::Test {
protected:
    void SetUp() override {
        suite.link("Corvane", SETUP_STUB_TOOL);
        // The stub inherits this variable from the test process, so it must be set before a
        // launch; without it the stub ends at once with code 2.
        record = folder.file("record.txt");
        ::setenv("SETUP_STUB_RECORD", record.c_str(), 1);
    }
    void TearDown() override {
        // Ends a stub that a failed assertion left behind, which would otherwise keep looking for
        // the .end file for up to 60 seconds.
        endTool();
        ::unsetenv("SETUP_STUB_RECORD");
    }
    std::vector<std::string> starts() {
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Waits through the queue, so that work the launcher posts from another thread still runs on
    // the test's thread meanwhile.
    bool waitForStarts(size_t count) {
        return ui.runUntil([&] { return starts().size() >= count; });
    }
    // Ends every stub of this record, not just the stored tool, since they all look for the same
    // file.
    void endTool() { testsupport::writeFile(record + ".end", ""); }

    // Without the colour program, whose start is the missing program's case.
    testsupport::TempSuite suite{{.without = {"Tintora"}}};
    testsupport::TempFolder folder{"setup-launcher"};
    std::string record;
    setuptest::QueuedUi ui;
    int ended = 0;
    // Declared last and so destroyed first, while ui and ended, which its callbacks use, still
    // exist.
    ToolLauncher launcher{[this](std::function<void()> fn) { ui.runOnUiThread(fn, false); },
                          [this] { ++ended; }};
};

TEST_F(LauncherRun, StartsTheToolWithItsOneArgumentAndWatchesItEnd) {
    const std::string arguments =
        "Arvel MFP 4200,IP_127.0.0.5,MainProc_Faldor.dll,DiscoveryPrinterInfo.txt";
    launcher.setLaunching(true);
    ASSERT_EQ(launcher.launch("Corvane.exe", arguments), ToolLauncher::Result::Started);
    EXPECT_TRUE(launcher.running());
    EXPECT_TRUE(launcher.busy());
    EXPECT_EQ(launcher.storedArguments(), arguments);
    ASSERT_TRUE(waitForStarts(1));
    // The stub joins its arguments with "|", so a line equal to the text shows that it came as one
    // argument.
    EXPECT_EQ(starts().front(), arguments) << "one argument, spaces kept";

    // Bringing it forward starts the same command line again after the pause.
    platform::os::ManualClock clock;
    {
        // The manual clock is in force only for this call, and its count of slept time shows that
        // the pause was made.
        platform::os::ScopedClock useClock(clock);
        EXPECT_EQ(launcher.bringForward(), ToolLauncher::Result::Forwarded);
    }
    EXPECT_GE(clock.sleptMs(), ToolLauncher::kForwardDelayMs);
    ASSERT_TRUE(waitForStarts(2));
    EXPECT_EQ(starts().back(), arguments);
    // No .single file exists here, so both copies are still running and no end may have been
    // reported.
    EXPECT_EQ(ended, 0);

    endTool();
    ASSERT_TRUE(ui.runUntil([&] { return ended == 1; }));
    EXPECT_FALSE(launcher.running());
    EXPECT_FALSE(launcher.busy()) << "the launch-in-progress flag ends with the tool";
    EXPECT_TRUE(launcher.storedArguments().empty());
    EXPECT_EQ(launcher.bringForward(), ToolLauncher::Result::Nothing);
}

// The fixture leaves Tintora out of the suite folder, so a valid name has no program behind it.
// The flag set beforehand must not outlive the failure, or busy() would stay true with no tool to
// end it.
TEST_F(LauncherRun, AMissingProgramFailsAndClearsTheLaunchFlag) {
    launcher.setLaunching(true);
    EXPECT_EQ(launcher.launch("Tintora.exe", "Arvel MFP 4200,10.0.0.1"),
              ToolLauncher::Result::Failed);
    EXPECT_FALSE(launcher.busy());
    EXPECT_EQ(launcher.launch("../Corvane", ""), ToolLauncher::Result::Failed);
    // Corvane exists and its name is valid, so only the 512 characters can make this launch fail.
    EXPECT_EQ(launcher.launch("Corvane.exe", std::string(512, 'a')), ToolLauncher::Result::Failed)
        << "longer than the tools' command-line buffer";
    EXPECT_FALSE(launcher.toolStored());
    EXPECT_EQ(launcher.bringForward(), ToolLauncher::Result::Nothing);
}

TEST_F(LauncherRun, ForgettingTheToolLeavesItRunning) {
    ASSERT_EQ(launcher.launch("Corvane.exe", "A,10.0.0.1"), ToolLauncher::Result::Started);
    // Read before forget(), after which the launcher no longer stores the tool.
    const int pid = launcher.storedPid();
    ASSERT_TRUE(waitForStarts(1));
    launcher.forget();
    EXPECT_FALSE(launcher.toolStored());
    // A state of Z would mean that the tool had ended and was only waiting to be reaped, so having
    // a state is not enough.
    EXPECT_TRUE(processState(pid).has_value() && *processState(pid) != 'Z')
        << "the tool still runs";
    endTool();
    // Once it ends it is reaped, without another launch.
    EXPECT_TRUE(ui.runUntil([&] { return !processState(pid); }));
    EXPECT_EQ(ended, 0) << "a forgotten tool is not reported";
}

TEST_F(LauncherRun, EveryChildIsReapedAsSoonAsItEnds) {
    // With this file present, a stub that finds the record already filled ends at once.
    testsupport::writeFile(record + ".single", "");
    ASSERT_EQ(launcher.launch("Corvane.exe", "A,10.0.0.1"), ToolLauncher::Result::Started);
    // The first start must be on record before the copies run; a copy that found the record empty
    // would take itself for the first and stay.
    ASSERT_TRUE(waitForStarts(1));
    {
        platform::os::ManualClock clock;
        platform::os::ScopedClock useClock(clock);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(launcher.bringForward(), ToolLauncher::Result::Forwarded);
        }
    }
    // One launch and three copies make four lines.
    ASSERT_TRUE(waitForStarts(4));
    // The copies ended at once; none stays defunct while the tool runs on.
    EXPECT_TRUE(ui.runUntil([&] { return launcher.childrenPending() == 0; }));
    EXPECT_TRUE(defunctChildren().empty());
    EXPECT_TRUE(launcher.running());

    const int pid = launcher.storedPid();
    endTool();
    ASSERT_TRUE(ui.runUntil([&] { return ended == 1; }));
    EXPECT_FALSE(processState(pid)) << "the tool itself is reaped when it ends";
    EXPECT_TRUE(defunctChildren().empty());
}

} // namespace
