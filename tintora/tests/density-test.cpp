// Curve records, the density table built from the template, its download and the two kept
// tables, and sending a kept table again.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "curves.h"
#include "density.h"
#include "platform/os/atomic-file.h"
#include "settings.h"
#include "testsupport/file-writes.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using tintora_test::FakeDensityView;
using tintora_test::FakeDevice;
using tintora_test::readBytes;
using tintora_test::TintoraTest;

// Checks the way from measured densities to a sent table: curve records are built by ToneCurves,
// placed into the template by DensityPage, sent through the fake device and kept on disk in two
// generations. Settings and files live in a suite folder that the tests spoil or remove to force
// each failure, and the message boxes collected in ui tell which step stopped. A question with no
// queued answer is taken as agreed, so only a refusal has to be queued. Since page() reads the
// program state afresh, a changed setting needs a new call to it.
class DensityTest : public TintoraTest {
protected:
    void SetUp() override { device.density = tintora_test::measuredDensities(); }
    // The page over fresh curves (the generation follows the program state).
    DensityPage& page() {
        // Replaces the curves and the page on each call, so a reference kept from an earlier call
        // is no longer valid after the next one.
        curves = std::make_unique<ToneCurves>();
        pageObject = std::make_unique<DensityPage>(view, device, *curves, "IP_127.0.0.1");
        return *pageObject;
    }
    // Has to equal what section() returns for generation 3, because the tests change keys under
    // this name and expect ToneCurves to read them.
    std::string generation3() const { return "Density Adjustment F/W Version 3xx"; }

    FakeDevice device;
    FakeDensityView view;
    // Declared before pageObject, which is built over these curves, so that the page is destroyed
    // first.
    std::unique_ptr<ToneCurves> curves;
    std::unique_ptr<DensityPage> pageObject;
};

TEST(ReferenceDensities, ValuesSplitAtCommasWithLeadingBlanksSkipped) {
    EXPECT_EQ(parseReferenceDensities("1.50, 1.20,0.90"),
              (std::vector<std::string>{"1.50", "1.20", "0.90"}));
    EXPECT_EQ(parseReferenceDensities("0.1,0.2\r\n"), (std::vector<std::string>{"0.1", "0.2"}));
    // At most seven values are taken; the eighth is dropped without an error.
    EXPECT_EQ(parseReferenceDensities("1,2,3,4,5,6,7,8").size(), 7u);
    // An overlong text gives an empty list, not a shortened value.
    EXPECT_TRUE(parseReferenceDensities(std::string(128, '1')).empty());
}

TEST(CurveRecords, SizesByPackingType) {
    // A record is 3 leading bytes and 128 bytes for each unit of the packing type: 3 + 1 * 128 =
    // 131, 3 + 4 * 128 = 515, 3 + 8 * 128 = 1027. Type 2 would come to 259 by that rule but is not
    // supported, which the size 0 reports.
    EXPECT_EQ(curveRecordSize(1), 131u);
    EXPECT_EQ(curveRecordSize(4), 515u);
    EXPECT_EQ(curveRecordSize(8), 1027u);
    EXPECT_EQ(curveRecordSize(2), 0u);
}

TEST_F(DensityTest, EightCurvesFillTheirPlacesAndTheTemplateKeepsTheRest) {
    ToneCurves tone;
    ASSERT_TRUE(tone.bound());
    ASSERT_EQ(tone.generation(), 3u);
    auto photo = tone.buildCurveRecord(CopyMode::Photo, device.density, false);
    auto mixed = tone.buildCurveRecord(CopyMode::Mixed, device.density, false);
    ASSERT_TRUE(photo && mixed);
    ASSERT_EQ(photo->size(), 1027u);
    // The first byte tells the copy mode, 6 for photo and 7 for mixed. The next two are the length
    // of the data, high byte first: 0x0400 is 1024, the record's 1027 bytes less these three.
    EXPECT_EQ((*photo)[0], 6);
    EXPECT_EQ((*mixed)[0], 7);
    EXPECT_EQ((*photo)[1], 0x04);
    EXPECT_EQ((*photo)[2], 0x00);

    auto table = page().buildDensityTable();
    ASSERT_TRUE(table) << ::testing::PrintToString(boxTexts());
    ASSERT_EQ(table->size(), kDensityTableSize);
    std::vector<uint8_t> tmpl = readBytes(suiteFile("TintoraTable.tbl"));
    ASSERT_EQ(tmpl.size(), kDensityTableSize);
    // Only the 1024 data bytes of each record are compared, from offset 3 on: photo lands at 663
    // to 1686 and mixed at 1691 to 2714. The four bytes between them, the start and the tail have
    // to come through from the template untouched.
    EXPECT_TRUE(std::equal(table->begin() + 663, table->begin() + 1687, photo->begin() + 3));
    EXPECT_TRUE(std::equal(table->begin() + 1691, table->begin() + 2715, mixed->begin() + 3));
    EXPECT_TRUE(std::equal(table->begin(), table->begin() + 663, tmpl.begin()));
    EXPECT_TRUE(std::equal(table->begin() + 1687, table->begin() + 1691, tmpl.begin() + 1687));
    EXPECT_TRUE(std::equal(table->begin() + 2715, table->end(), tmpl.begin() + 2715));
    EXPECT_EQ(device.densityReads, 1);
}

TEST_F(DensityTest, FourCurvesReadNoGrayBalanceOrBlackGeneration) {
    programState().revision.scanner = "2.40"; // an Arvel scanner of generation 2
    // With these files gone the build can succeed only if generation 2 does not ask for them.
    suite.remove("TintoraGrayBalance.lut");
    suite.remove("TintoraBlackPhoto.lut");
    suite.remove("TintoraBlackMixed.lut");
    auto table = page().buildDensityTable();
    ASSERT_TRUE(table) << ::testing::PrintToString(boxTexts());
    std::vector<uint8_t> tmpl = readBytes(suiteFile("TintoraTable.tbl"));
    // Four curves fill 4 * 128 = 512 bytes, half of the photo area. From 663 + 512 = 1175 up to
    // the mixed data at 1691 the template's bytes must remain, while the 512 before them must have
    // changed.
    EXPECT_TRUE(
        std::equal(table->begin() + 663 + 512, table->begin() + 1691, tmpl.begin() + 663 + 512));
    EXPECT_FALSE(std::equal(table->begin() + 663, table->begin() + 663 + 512, tmpl.begin() + 663));
    // The same files are needed by generation 3.
    programState().revision.scanner = "3.05";
    // The new call to page() is what makes the changed scanner revision count; the same missing
    // files now stop the build with 3020.
    EXPECT_FALSE(page().buildDensityTable());
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3020});
}

TEST_F(DensityTest, OtherTargetsAlwaysUseGenerationThree) {
    // Scanner 2.40 gave generation 2 in the test above; with this target the revision has no say
    // and the generation is 3.
    programState().target = "Bressel";
    programState().revision.scanner = "2.40";
    ToneCurves tone;
    EXPECT_EQ(tone.generation(), 3u);
    EXPECT_EQ(tone.section(), generation3());
    // A generation without a section in the settings still answers its getters, with packing type
    // 8 and maximum 0, but no record can be built from it.
    tone.setGeneration(4);
    EXPECT_FALSE(tone.section());
    EXPECT_EQ(tone.compressType(), 8);
    EXPECT_EQ(tone.densityMax(0), 0.0f);
    EXPECT_FALSE(tone.buildCurveRecord(CopyMode::Photo, device.density, false));
}

TEST_F(DensityTest, MaximumDensityDefaultsAndBadValues) {
    // A missing key and an unreadable one differ: the first falls back to 1.3, the second gives 0,
    // and with a maximum of 0 the record is refused.
    setTintoraKey(generation3(), "DensityMaxValue_Cyan", std::nullopt);
    EXPECT_FLOAT_EQ(ToneCurves().densityMax(0), 1.3f);
    setTintoraKey(generation3(), "DensityMaxValue_Cyan", "high");
    ToneCurves tone;
    EXPECT_EQ(tone.densityMax(0), 0.0f);
    EXPECT_FALSE(tone.buildCurveRecord(CopyMode::Photo, device.density, false));
}

TEST_F(DensityTest, RecordsThatCannotBeBuiltAreReportedBeforeAnythingIsSent) {
    // Each case spoils one input. The text is that of the second box, after the question 1029:
    // 3020 for settings and files, 3011 for a device that does not deliver its densities.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        UINT text;
    };
    std::vector<Case> cases = {
        {"points", [&] { setTintoraKey(generation3(), "PointNum", "8"); }, 3020},
        {"packing", [&] { setTintoraKey(generation3(), "CompressType", "2"); }, 3020},
        {"curve size", [&] { suite.writeFile("TintoraMixed.lut", std::string(300, '\x01')); },
         3020},
        {"template size", [&] { suite.writeFile("TintoraTable.tbl", std::string(3234, 0)); }, 3020},
        {"template key", [&] { setTintoraKey(generation3(), "Default1DTable", std::nullopt); },
         3020},
        {"reference key",
         [&] { setTintoraKey(generation3(), "DeafultDensityValues_Black", std::nullopt); }, 3020},
        {"maximum above the reference",
         [&] { setTintoraKey(generation3(), "DensityMaxValue_Black", "2.0"); }, 3020},
        {"device", [&] { device.densityOk = false; }, 3011},
    };
    // Taken before the first case runs, so that each round can write the unspoiled settings back.
    const std::vector<uint8_t> iniBytes = readBytes(suiteFile("Tintora.ini"));
    for (Case& c : cases) {
        c.spoil();
        ui.clear();
        page().onAdjust();
        EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, c.text})) << c.what;
        EXPECT_TRUE(device.tablesSent.empty()) << c.what;
        // The Adjust button has to be usable again after a failure, so that the user can retry.
        EXPECT_TRUE(view.adjust) << c.what;
        // Back to the shipped settings for the next case.
        suite.writeFile("Tintora.ini", std::string(iniBytes.begin(), iniBytes.end()));
        // Done after each case, whether it touched the file or not: whatever lies under the name
        // is removed and the built suite's file linked in its place, so that one case's damage
        // does not decide the next.
        suite.remove("TintoraMixed.lut");
        suite.link("TintoraMixed.lut",
                   testsupport::TempSuite::builtSuiteDir() / "TintoraMixed.lut");
        suite.remove("TintoraTable.tbl");
        suite.link("TintoraTable.tbl",
                   testsupport::TempSuite::builtSuiteDir() / "TintoraTable.tbl");
        device.density = tintora_test::measuredDensities();
        device.densityOk = true;
    }
}

TEST_F(DensityTest, WithoutTheCurveLibraryNothingIsBuilt) {
    // The curve library is looked for when ToneCurves is constructed, so it has to go before the
    // object is made. The missing library shows up as an unbound object and a reported failure,
    // not as a crash.
    suite.remove("libgradix.so");
    ToneCurves tone;
    EXPECT_FALSE(tone.bound());
    EXPECT_FALSE(page().buildDensityTable());
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3020});
}

TEST(DownloadVerdict, InTheOrderTheRepliesAreTested) {
    // A reply beginning with PASSED, in capitals or not, counts only if the call itself succeeded.
    // FAILED-WRITE gives 3028 whatever the call returned, and the other replies, the empty one
    // included, give 3027.
    struct Case {
        bool callOk;
        const char* reply;
        bool ok;
        UINT text;
    };
    for (const Case& c :
         {Case{true, "PASSED\r\n\f", true, 1025}, Case{true, "passed more", true, 1025},
          Case{true, "", false, 3027}, Case{false, "", false, 3027},
          Case{false, "FAILED-WRITE\r\n", false, 3028}, Case{true, "FAILED-WRITE", false, 3028},
          Case{false, "PASSED", false, 3027}, Case{true, "?", false, 3027}}) {
        SendOutcome o = judgeDownload(c.callOk, c.reply);
        EXPECT_EQ(o.ok, c.ok) << c.reply;
        EXPECT_EQ(o.textId, c.text) << c.reply;
    }
}

TEST_F(DensityTest, EachAdjustKeepsTheLastTwoTables) {
    const std::string current = suiteFile(kCurrentTableFile);
    const std::string previous = suiteFile(kPreviousTableFile);
    // Each table is filled with its own byte, so a file's content tells which of the three it
    // holds.
    std::vector<uint8_t> first(kDensityTableSize, 1), second(kDensityTableSize, 2),
        third(kDensityTableSize, 3);
    ASSERT_TRUE(page().saveCurrentTable(first));
    EXPECT_EQ(readBytes(current), first);
    EXPECT_FALSE(std::filesystem::exists(previous));
    ASSERT_TRUE(page().saveCurrentTable(second));
    EXPECT_EQ(readBytes(current), second);
    EXPECT_EQ(readBytes(previous), first);
    // An empty previous table holds nothing and does not stop the rotation.
    suite.writeFile(kPreviousTableFile, "");
    // The second table moves from current to previous and the third becomes current, just as if
    // the previous file had held a table.
    ASSERT_TRUE(page().saveCurrentTable(third));
    EXPECT_EQ(readBytes(previous), second);
    EXPECT_EQ(readBytes(current), third);
    EXPECT_TRUE(ui.messageBoxes().empty());
}

// A table that cannot be kept (a read-only folder, a full disk, a folder in its place) is
// reported with the file and the reason, and the tables kept before are as they were.
TEST_F(DensityTest, ATableThatCannotBeKeptIsReportedAndTheKeptTablesStay) {
    const std::string current = suiteFile(kCurrentTableFile);
    const std::string previous = suiteFile(kPreviousTableFile);
    const std::vector<uint8_t> first(kDensityTableSize, 1), second(kDensityTableSize, 2),
        third(kDensityTableSize, 3);
    ASSERT_TRUE(page().saveCurrentTable(first));
    ASSERT_TRUE(page().saveCurrentTable(second));
    const std::string notKept =
        "The density table was sent, but it could not be kept in " + current + ": ";
    const std::string rest = "\n\nThe tables kept before are as they were.";
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        ui.clear();
        {
            // Only one of the two conditions is set up in a round. The inner block ends it before
            // the kept files are read and before the next round starts.
            std::optional<platform::os::ReadOnlyFolder> readOnlyFolder;
            std::optional<testsupport::FileSizeLimit> fullDisk;
            if (readOnly) {
                readOnlyFolder.emplace(std::filesystem::path(current).parent_path());
            } else {
                // No table fits into 16 bytes, so the write fails partway as it would on a full
                // disk.
                fullDisk.emplace(16);
            }
            EXPECT_FALSE(page().saveCurrentTable(third));
        }
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].text,
                  notKept +
                      (readOnly ? "The media is write protected."
                                : "There is not enough space on the disk.") +
                      rest);
        // The failed save must not have rotated anything: the second table is still current and
        // the first still previous. The next round relies on the same state.
        EXPECT_EQ(readBytes(current), second);
        EXPECT_EQ(readBytes(previous), first);
    }
    // A folder in the place of the kept table: nothing can be written there.
    std::filesystem::remove(current);
    // With no previous table left, its absence at the end shows that the folder was not moved to
    // that name either.
    std::filesystem::remove(previous);
    std::filesystem::create_directory(current);
    ui.clear();
    EXPECT_FALSE(page().saveCurrentTable(third));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, notKept + "Access is denied." + rest);
    EXPECT_TRUE(std::filesystem::is_directory(current));
    EXPECT_FALSE(std::filesystem::exists(previous));
}

TEST_F(DensityTest, AnAdjustSendsAndKeepsOnlyWhatTheDeviceTook) {
    page().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 1025}));
    ASSERT_EQ(device.tablesSent.size(), 1u);
    // What is kept is byte for byte what was sent.
    EXPECT_EQ(readBytes(suiteFile(kCurrentTableFile)), device.tablesSent[0]);

    ui.clear();
    device.sendReply = "FAILED-WRITE\r\n\f";
    // The table kept by the first adjust is removed, so a file found after the failed send could
    // come only from that send.
    std::filesystem::remove(suiteFile(kCurrentTableFile));
    page().onAdjust();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1029, 3028}));
    EXPECT_FALSE(std::filesystem::exists(suiteFile(kCurrentTableFile)));

    ui.clear();
    // The question comes before the measurement: after a Cancel the count of density reads is
    // still 2, from the two adjusts above.
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    page().onAdjust();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1029});
    EXPECT_EQ(device.densityReads, 2);
    EXPECT_TRUE(view.adjust);
}

TEST_F(DensityTest, OnlyAWholeTableFileIsSent) {
    // One byte short, one byte too many and an empty file are refused with 3032 before the
    // question 1028 is even asked.
    for (size_t size : {size_t{3234}, size_t{3236}, size_t{0}}) {
        ui.clear();
        suite.writeFile("kept.data", std::string(size, 'x'));
        view.file = suiteFile("kept.data");
        page().onSendFile();
        EXPECT_EQ(boxTexts(), std::vector<UINT>{3032}) << size;
        EXPECT_TRUE(view.send);
    }
    EXPECT_TRUE(device.tablesSent.empty());
    suite.writeFile("kept.data", std::string(kDensityTableSize, 'k'));
    ui.clear();
    // The file now has the right size, so the question is reached and the Cancel is what stops the
    // send. Without a queued answer the next call goes through.
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    page().onSendFile();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1028});
    EXPECT_TRUE(device.tablesSent.empty());
    ui.clear();
    page().onSendFile();
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1028, 1025}));
    ASSERT_EQ(device.tablesSent.size(), 1u);
    EXPECT_EQ(device.tablesSent[0], std::vector<uint8_t>(kDensityTableSize, 'k'));
    EXPECT_FALSE(std::filesystem::exists(suiteFile(kCurrentTableFile)))
        << "a table sent from a file is not kept";
}

TEST_F(DensityTest, TheSendButtonFollowsTheNamedFile) {
    DensityPage& p = page();
    p.setUp();
    EXPECT_FALSE(view.send);
    view.file = suiteFile("missing.data");
    // A name alone is not enough; the file has to exist. Its size does not matter here, as the
    // one-byte file below shows, and is checked only when it is sent.
    p.onFileNameChanged();
    EXPECT_FALSE(view.send);
    suite.writeFile("there.data", "x");
    view.file = suiteFile("there.data");
    p.onFileNameChanged();
    EXPECT_TRUE(view.send);
    view.file = "";
    p.onFileNameChanged();
    EXPECT_FALSE(view.send);

    // Queued beforehand, since onBrowse() takes the dialog's answer during the call. The chosen
    // name goes into the view and the button follows it without a separate onFileNameChanged().
    ui.queueOpenFile(suiteFile("there.data"));
    p.onBrowse();
    EXPECT_EQ(view.file, suiteFile("there.data"));
    EXPECT_TRUE(view.send && view.browse);
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].folder, suite.path().string());
    EXPECT_EQ(ui.fileDialogs()[0].filters, std::vector<std::string>{"data Files (*.data)|*.data"});
}

TEST_F(DensityTest, DebugDumpsOfferTheCurvesBeforeAndAfterPacking) {
    setTintoraKey("Copy Density Adjustment F/W Def", "Debug", "1");
    // Photo: unpacked saved, packed saved without its ending; mixed: both declined.
    ui.queueMessageBoxAnswer(platform::ui::kIdOk);     // the adjust question
    ui.queueMessageBoxAnswer(platform::ui::kIdOk);     // photo, before packing
    ui.queueMessageBoxAnswer(platform::ui::kIdOk);     // photo, after packing
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel); // mixed, before
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel); // mixed, after
    // Two names suffice, because a declined offer opens no save dialog.
    ui.queueSaveFile(suiteFile("unpacked.data"));
    // Given without an ending; the file is read back below as packed.data, so the page has added
    // it.
    ui.queueSaveFile(suiteFile("packed"));
    page().onAdjust();
    auto boxes = ui.messageBoxes();
    // The adjust question, the four offers and the result of the send.
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[1].caption, "確認");
    EXPECT_EQ(boxes[1].text, "写真モードの圧縮前データをファイルに保存しますか？");
    EXPECT_EQ(boxes[2].text, "写真モードの圧縮後データをファイルに保存しますか？");
    EXPECT_EQ(boxes[3].text, "文字モードの圧縮前データをファイルに保存しますか？");
    EXPECT_EQ(boxes[4].text, "文字モードの圧縮後データをファイルに保存しますか？");
    // The unpacked curves take 2048 bytes, twice the 1024 they are packed into; the packed file
    // holds the whole record with its three leading bytes, hence 1027.
    EXPECT_EQ(readBytes(suiteFile("unpacked.data")).size(), 2048u);
    EXPECT_EQ(readBytes(suiteFile("packed.data")).size(), 1027u);
    // Declining the offers for the mixed curves does not stop the adjust; the table is still sent
    // once.
    EXPECT_EQ(device.tablesSent.size(), 1u);
}

} // namespace
