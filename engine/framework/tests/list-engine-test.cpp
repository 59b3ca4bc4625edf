// The parts every list engine shares beyond the item stores: the model conversion through the
// conversion library, another device's reply taken into the import store, and the read
// callback's warning when the device's own list was not taken whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine-fixture.h"
#include "engine/framework.h"

using engine::Framework;
using namespace enginetest;

namespace {

// The suite file of these tests: one model of each conversion family the tests need, and one
// whose target the conversion library has no export for.
constexpr const char* kSuiteIni = "[Target]\r\n"
                                  "Arvel MFP 4200=Arvel,MFPType_1,H\r\n"
                                  "Dalvey MFP 5200=Dalvey,MFPType_1\r\n"
                                  "Nowhere MFP 1=Nowhere,MFPType_1\r\n";

constexpr const char* kUser21 =
    "ID,Name,Protocol,URL,Port Number,User Name,Password,File Name,Sub-Folder,Color File Format,"
    "Color Compression Rate,Color Resolution,Gray File Format,Gray Compression Rate,"
    "Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,Densty,Document Size,"
    "Grayscale\r\n"
    "#01,Archive,FTP,ftp://192.0.2.1/in,21,scanner,secret,scan,OFF,PDF,MEDIUM,300,PDF,MEDIUM,300,"
    "PDF,G4,300,0,A4,OFF\r\n";

constexpr const char* kUser25Header =
    "ID,Name,Protocol,URL,Port Number,FTP PASV Mode,User Name,Password,Host KANJI Code,"
    "CIFS Character Set,Encode Communication,File Name,Sub-Folder,Color File Format,"
    "Color Compression Rate,Color Resolution,Gray File Format,Gray Compression Rate,"
    "Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,Densty,Document Size,"
    "Grayscale";

// Hooks that record what reaches the parser and take the limits from the test.
class ListHooks final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildMenus(Framework&, engine::MenuBuilder&) override { return true; }
    void loadItemLimits(Framework& fw, int store) override {
        fw.setItemIdRange("#01", store, "#03");
        fw.setGroupIdRange("G01", store, "G01");
        ++limitLoads;
    }
    bool isOwnListLayout(std::string_view firstLine) const override { return firstLine == own; }
    bool parseDeviceItems(Framework&, const char* data, int length, int store) override {
        parsed.assign(data, static_cast<size_t>(length));
        parsedStore = store;
        return parses;
    }
    std::string own = "Own layout";
    std::string parsed;
    int parsedStore = -1;
    bool parses = true;
    int limitLoads = 0;
};

class ListEngineParts : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        suite.writeFile("Brisolt.ini", kSuiteIni);
        fw.setCommandLine("Dalvey MFP 5200,127.0.0.9,MainProc_Faldor.dll");
        fw.setItemIdRange("#01", engine::kStoreWorking, "#03");
        fw.setGroupIdRange("G01", engine::kStoreWorking, "G01");
    }
    testsupport::TempSuite suite;
    ListHooks hooks;
    Framework fw{hooks};
};

} // namespace

TEST_F(ListEngineParts, TheConversionTakesOtherModelsLayoutsOnly) {
    // Without the conversion library the text is taken unchanged (the library, once loaded,
    // stays loaded until the engine ends).
    suite.remove("libtabrix.so");
    EXPECT_FALSE(fw.convertCsvForTarget(kUser21));
    suite.link("libtabrix.so", testsupport::TempSuite::builtSuiteDir() / "libtabrix.so");
    // A 21-column list becomes the 25-column layout of a Dalvey model.
    auto converted = fw.convertCsvForTarget(kUser21);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->substr(0, converted->find("\r\n")), kUser25Header);
    EXPECT_NE(converted->find("#01,Archive,FTP,ftp://192.0.2.1/in,21,OFF,scanner,secret,SJIS,"
                              "UTF16,FTPNONE,scan,OFF,"),
              std::string::npos)
        << *converted;
    // The model's own layout, and a text that is no list, stay as they are.
    EXPECT_FALSE(fw.convertCsvForTarget(*converted));
    EXPECT_FALSE(fw.convertCsvForTarget("hello\r\n"));
    EXPECT_FALSE(fw.convertCsvForTarget(""));
    // A text of the engine's own layout is never converted.
    hooks.own = std::string(kUser21).substr(0, std::string(kUser21).find("\r\n"));
    EXPECT_FALSE(fw.convertCsvForTarget(kUser21));
    hooks.own.clear();
    // A model without a target, a target without an export: nothing converted.
    for (const char* line :
         {"Unknown MFP,127.0.0.9,x.dll", "Nowhere MFP 1,127.0.0.9,x.dll", ",127.0.0.9,x.dll"}) {
        fw.setCommandLine(line);
        EXPECT_FALSE(fw.convertCsvForTarget(kUser21)) << line;
    }
}

TEST_F(ListEngineParts, AnotherDevicesReplyIsConvertedCountedAndParsed) {
    // Converted before it reaches the parser, into the import store given the model's limits.
    EXPECT_EQ(fw.standardParseOtherDeviceReply(kUser21, static_cast<int>(std::strlen(kUser21))), 0);
    EXPECT_EQ(hooks.parsedStore, engine::kStoreImport);
    EXPECT_EQ(hooks.parsed.substr(0, hooks.parsed.find("\r\n")), kUser25Header);
    EXPECT_EQ(fw.store(engine::kStoreImport).itemCapacity, 3);

    struct Case {
        const char* reply;
        bool parses;
        int expected;
    };
    const Case cases[] = {
        {"", true, 3031},                                              // nothing came
        {"\r\n#01,A\r\n", true, 3031},                                 // no line 1
        {"H\r\n#01,A\r\n#02,B\r\n#03,C\r\n", true, 0},                 // as many as fit
        {"H\r\n#01,A\r\n#02,B\r\n#03,C\r\n#04,D\r\n", true, 3030},     // one entry too many
        {"H\r\nG01,A\r\ng02,B\r\n#01,C\r\n", true, 3030},              // one group too many
        {"H\r\n#01,A\r\n#02,B\r\n#03,C\r\n\r\n#04,D\r\n", true, 3030}, // an empty line ends nothing
        {"H\r\n#01,A\r\n", false, 3031},                               // the parser refuses it
        {"Only a header line", true, 0},                               // one line: not counted
    };
    for (const Case& c : cases) {
        hooks.parses = c.parses;
        EXPECT_EQ(fw.standardParseOtherDeviceReply(c.reply, static_cast<int>(std::strlen(c.reply))),
                  c.expected)
            << c.reply;
    }
}

// ---- The read callback, played by a host against the test engine --------------------------------

TEST_F(EngineTest, AFirstReadThatIsNotTakenWholeWarnsBeforeAnyWrite) {
    // The second row has a field too few: the test engine's parser refuses the list.
    std::string rows = profileRow("#01", "Archive");
    rows += "#02,Short,FTP\r\n";
    m_devora->setRows(rows);
    start();
    m_ui->clear();
    std::vector<Message> read = readDevice();
    ASSERT_EQ(m_ui->messageBoxes().size(), 1u);
    EXPECT_EQ(m_ui->messageBoxes()[0].caption, "Warning");
    EXPECT_EQ(m_ui->messageBoxes()[0].text,
              "Entries of the device's list that cannot be read are not shown: 2 (2 with a "
              "value this model does not take). Writing the list to the device would remove "
              "them there.");
    // The engine stays: the progress page ended and the list was shown.
    EXPECT_TRUE(ofCode(read, ENGINE_MSG_CLOSE).empty());
    EXPECT_FALSE(ofCode(read, ENGINE_MSG_LIST_REFRESH).empty());

    // A list taken whole warns about nothing.
    m_devora->setRows(profileRow("#01", "Archive"));
    m_ui->clear();
    readDevice();
    EXPECT_TRUE(m_ui->messageBoxes().empty());
}
