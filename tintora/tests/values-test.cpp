// The texts Tintora reads: its command line, Brisolt.ini's timing and model table, the firmware
// revision and its gate, the colour answer and the edit fields; and the texts it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "colour.h"
#include "device.h"
#include "revision.h"
#include "settings.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using tintora_test::TintoraTest;

TEST(CommandLine, ModelBeforeTheFirstCommaAndTheAddressAfterIt) {
    // An empty line gives no result at all, unlike a line without a comma, which still yields a
    // model.
    EXPECT_FALSE(splitCommandLine(""));
    auto line = splitCommandLine("Arvel MFP 4200,IP_192.0.2.7,extra");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->model, "Arvel MFP 4200");
    // Only the first comma separates; later ones stay part of the address.
    EXPECT_EQ(line->address, "IP_192.0.2.7,extra");
    auto modelOnly = splitCommandLine("Arvel MFP 4200");
    ASSERT_TRUE(modelOnly);
    // A separate flag reports the missing address, next to an address text that is empty.
    EXPECT_FALSE(modelOnly->hasAddress);
    EXPECT_EQ(modelOnly->address, "");
}

class SettingsFiles : public TintoraTest {};

TEST_F(SettingsFiles, TimingTakesTheCurrentPartOfEachPair) {
    struct Case {
        const char* timeout;
        const char* retry;
        const char* interval;
        COMM_TIMING expected;
    };
    // The part after the comma counts. In the first row "30,60" gives 60 seconds, so 60000 ms,
    // "5,7" gives 7000 ms, and the retry count 2 is not scaled. A value without a comma, with an
    // empty second part or with "1x" there gives 0, while an empty first part does no harm: ",4"
    // gives 4.
    for (const Case& c : {Case{"30,60", "3,2", "5,7", {60000, 2, 7000}},
                          Case{"60", "2", "1", {0, 0, 0}}, Case{"10,1x", ",4", "5,", {0, 4, 0}}}) {
        // Each round replaces the whole file, so nothing from the row before can show through.
        suite.writeFile("Brisolt.ini",
                        std::string("[Communication_Info]\r\nCommunicationTimeOut=") + c.timeout +
                            "\r\nRetryCount=" + c.retry + "\r\nRetryInterval=" + c.interval +
                            "\r\n");
        COMM_TIMING t = communicationTiming();
        EXPECT_EQ(t.timeoutMs, c.expected.timeoutMs) << c.timeout;
        EXPECT_EQ(t.retryCount, c.expected.retryCount) << c.retry;
        EXPECT_EQ(t.retryIntervalMs, c.expected.retryIntervalMs) << c.interval;
    }
}

TEST_F(SettingsFiles, TheTargetNameIsTheModelEntryUpToItsFirstComma) {
    EXPECT_EQ(targetName("Arvel MFP 4200"), "Arvel");
    // The model is looked up without regard to case, and the name comes back as the table spells
    // it.
    EXPECT_EQ(targetName("arvel mfp 4200"), "Arvel");
    EXPECT_FALSE(targetName("Unknown 1"));
    EXPECT_FALSE(targetName(""));
}

TEST_F(SettingsFiles, NamedFilesStayInsideTheSuiteFolder) {
    EXPECT_EQ(suiteFilePath("TintoraPhoto.lut"), suiteFile("TintoraPhoto.lut"));
    EXPECT_EQ(suiteFilePath("defaults/a.lut"), suiteFile("defaults/a.lut"));
    // These are refused: an empty name, absolute paths, and paths that climb out of the folder at
    // the start or further in, each with either kind of slash. "a/../../x" shows that a leading
    // subfolder does not make up for the steps upwards.
    for (const char* bad : {"", "/etc/passwd", "../x.lut", "a/../../x", "a\\..\\x", "\\x"}) {
        EXPECT_FALSE(suiteFilePath(bad)) << bad;
    }
}

TEST(Revision, ReadsTheQuotedVersions) {
    auto both = parseRevision("FW=\"2.10\"\r\nSCANNER=\"3.05\"\r\n\f");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->controller, "2.10");
    EXPECT_EQ(both->scanner, "3.05");
    // A missing SCANNER entry is allowed and leaves its version empty, whereas an entry that is
    // present without its closing quote makes the whole answer fail, even when FW is well formed.
    auto noScanner = parseRevision("FW=\"2.10\"\r\n");
    ASSERT_TRUE(noScanner);
    EXPECT_EQ(noScanner->scanner, "");
    EXPECT_FALSE(parseRevision("FW=\"2.10\r\n")) << "FW= has no closing quote";
    EXPECT_FALSE(parseRevision("FW=\"2.10\"\r\nSCANNER=\"3"));
    // A version that is too long is cut to 63 characters and not refused.
    auto longOne = parseRevision("FW=\"" + std::string(80, '9') + "\"");
    ASSERT_TRUE(longOne);
    EXPECT_EQ(longOne->controller.size(), 63u);
}

TEST(Revision, TheMajorIsTheDigitsBeforeTheFirstDot) {
    struct Case {
        const char* version;
        unsigned major;
    };
    // Characters other than digits are skipped, not treated as the end: "1a2.9" gives 12 and
    // "V2.1" gives 2. Without a dot the whole text counts, and with no digits before the dot the
    // result is 0.
    for (const Case& c : {Case{"2.10", 2}, Case{"3.05", 3}, Case{"V2.1", 2}, Case{"12", 12},
                          Case{"1a2.9", 12}, Case{".5", 0}, Case{"", 0}}) {
        EXPECT_EQ(majorVersion(c.version), c.major) << c.version;
    }
}

TEST_F(SettingsFiles, TheDensityPageFollowsTheFirmwareGate) {
    const char* section = kFirmwareSection;
    // Both keys are removed first so that the built-in limits apply.
    setTintoraKey(section, "TargetCUFWMajorVersion_Arvel", std::nullopt);
    setTintoraKey(section, "TargetScannerFWMajorVersion", std::nullopt);
    // Without keys: any controller passes, the scanner needs 2.
    EXPECT_TRUE(densityAdjustSupported({"0.1", "2.00"}, "Arvel"));
    // A high controller version does not make up for the scanner's major version 1, which is below
    // 2.
    EXPECT_FALSE(densityAdjustSupported({"9.9", "1.99"}, "Arvel"));
    // The controller limit is kept per target, with the target name at the end of the key; the
    // scanner limit is one key for all.
    setTintoraKey(section, "TargetCUFWMajorVersion_Arvel", "3");
    setTintoraKey(section, "TargetScannerFWMajorVersion", "3");
    // The scanner passes with 3, but the controller's major version 2 is below 3. Both have to
    // reach their limit.
    EXPECT_FALSE(densityAdjustSupported({"2.10", "3.05"}, "Arvel"));
    EXPECT_TRUE(densityAdjustSupported({"3.00", "3.05"}, "Arvel"));
    EXPECT_TRUE(densityAdjustSupported({"3.00", "V3"}, "Arvel"));
    // Either version missing, or no target name: not offered.
    EXPECT_FALSE(densityAdjustSupported({"3.00", ""}, "Arvel"));
    EXPECT_FALSE(densityAdjustSupported({"", "3.00"}, "Arvel"));
    EXPECT_FALSE(densityAdjustSupported({"3.00", "3.00"}, std::nullopt));
}

TEST(Revision, OnlyArvelTargetsTakeTheScannersGeneration) {
    EXPECT_EQ(scannerGeneration({"2.10", "2.40"}, "Arvel"), 2u);
    EXPECT_EQ(scannerGeneration({"2.10", "3.05"}, "Arvel"), 3u);
    // For another target the scanner's 2.40 is ignored and the result is 3.
    EXPECT_EQ(scannerGeneration({"2.10", "2.40"}, "Bressel"), 3u);
    EXPECT_EQ(scannerGeneration({"2.10", "5.1"}, "Arvel"), 5u);
}

TEST(ColourAnswer, TheHueComesInTheScreensSign) {
    struct Case {
        const char* answer;
        const char* hue;
        const char* saturation;
    };
    // The hue changes sign between device and screen, so "-5" becomes "5", and "0" must not become
    // "-0". The saturation keeps its sign, and is empty when the answer has no second part. In the
    // last row the hue is cut to 15 characters before the minus is put in front.
    for (const Case& c : {Case{"-5\r\n\f20\r\n", "5", "20"}, Case{"0\r\n\f-7\r\n", "0", "-7"},
                          Case{"12", "-12", ""}, Case{"3\r\n", "-3", ""},
                          Case{"01234567890123456789\r\n\f1\r\n", "-012345678901234", "1"}}) {
        ColourTexts t = parseColourAnswer(c.answer);
        EXPECT_EQ(t.hue, c.hue) << c.answer;
        EXPECT_EQ(t.saturation, c.saturation) << c.answer;
    }
}

TEST(ColourAnswer, OnlyWholeNumbersInRangeAreValues) {
    EXPECT_EQ(colourValue("-100"), -100);
    EXPECT_EQ(colourValue("100"), 100);
    EXPECT_EQ(colourValue("0"), 0);
    // The match is strict: a plus sign, a trailing space or a fraction makes the text no value, as
    // does a number just past the limit such as 101.
    for (const char* bad : {"", "-", "101", "?", "1.5", "5 ", "-1000", "+5"}) {
        EXPECT_FALSE(colourValue(bad)) << bad;
    }
}

TEST(EditField, IncompleteNumberOrInvalid) {
    struct Case {
        const char* text;
        EditValue::Kind kind;
        int value;
    };
    // An empty text and a lone minus are stages on the way to a number, so they are kept apart
    // from invalid input. Leading zeros are accepted, and 99999999999, too large for an int, must
    // come out as invalid and not wrap round to some value.
    for (const Case& c : {Case{"", EditValue::Incomplete, 0}, Case{"-", EditValue::Incomplete, 0},
                          Case{"-5", EditValue::Number, -5}, Case{"100", EditValue::Number, 100},
                          Case{"007", EditValue::Number, 7}, Case{"150", EditValue::Invalid, 0},
                          Case{"5a", EditValue::Invalid, 0}, Case{"--5", EditValue::Invalid, 0},
                          Case{"99999999999", EditValue::Invalid, 0}}) {
        EditValue v = parseEditValue(c.text);
        EXPECT_EQ(v.kind, c.kind) << c.text;
        // The value is only compared for a number; for the other kinds it is left open.
        if (c.kind == EditValue::Number) {
            EXPECT_EQ(v.value, c.value) << c.text;
        }
    }
}

// The string module is shared by every program of the suite: each text Tintora names must be one
// of its own or one of the suite's common texts, never a text another program defines for a
// role of its own under the same number.
TEST(Texts, EveryTextNamedIsTintorasOwnOrCommon) {
    const std::filesystem::path lang = TINTORA_LANG_DIR;
    // Maps each text id to the name of the strings file that defines it.
    std::map<unsigned, std::string> definedIn;
    for (const auto& entry : std::filesystem::directory_iterator(lang / "ENU")) {
        std::string name = entry.path().filename().string();
        if (name.rfind("strings", 0) != 0) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            unsigned id = 0;
            // Blank lines, comments and lines that do not begin with a number define no text.
            if (line.empty() || line[0] == '#' || !(fields >> id)) {
                continue;
            }
            definedIn[id] = name;
        }
    }
    std::ifstream ids(lang / "ids" / "tintora.ids");
    std::string line;
    int named = 0;
    while (std::getline(ids, line)) {
        std::istringstream fields(line);
        std::string kind;
        unsigned id = 0;
        // Each line gives a kind and then a number; only those of kind "string" name a text.
        if (!(fields >> kind >> id) || kind != "string") {
            continue;
        }
        ++named;
        // Looking up an id that no strings file defines yields an empty file name, so an undefined
        // text fails here as well.
        EXPECT_TRUE(definedIn[id] == "strings-tintora.txt" || definedIn[id] == "strings-engine.txt")
            << id << " is defined in " << definedIn[id];
    }
    // Without this the test would pass when the ids file cannot be opened, as the loop would then
    // check nothing.
    EXPECT_GT(named, 0);
}

} // namespace
