// The profile text parser, the scrambled passwords, the CSV export and import, and the device
// records of a write.
#include <fstream>

#include "profile-fixture.h"
#include "testsupport/peer-process.h"
#include "tools/csv.h"
#include "tools/ini.h"

using namespace profiletest;

namespace {

// The fields of a line as the suite's CSV reader gives them.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::vector<char> field(line.size() + 1);
    for (const char* cursor = line.c_str(); cursor;) {
        cursor = GetCSVOneItem(cursor, field.data(), static_cast<DWORD>(field.size()));
        fields.emplace_back(field.data());
    }
    return fields;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

engine::PROFILE_ITEM* editable(engine::Framework& fw, const std::string& id) {
    const int index = fw.itemStores().findItemById(engine::kStoreWorking, id);
    return index < 0 ? nullptr
                     : reinterpret_cast<engine::PROFILE_ITEM*>(
                           fw.itemStores().store(engine::kStoreWorking).item(index));
}

void set(char (&field)[16], const char* value) {
    std::snprintf(field, sizeof field, "%s", value);
}

} // namespace

TEST_F(ProfileParts, TheParserTakesDeviceValuesAsDefinitionTexts) {
    Row cifs = cifsRow("#02", "Team, share");
    cifs["Host"] = "";
    cifs["DocumentSize"] = "LEGAL";
    cifs["Name"] = "\"Team, share\"";
    ASSERT_TRUE(parse(line(ftpRow("#01", "Archive")) + line(cifs)));
    const engine::PROFILE_ITEM* ftp = profile(engine::kStoreWorking, "#01");
    const engine::PROFILE_ITEM* team = profile(engine::kStoreWorking, "#02");
    ASSERT_TRUE(ftp && team);
    EXPECT_EQ(fieldText(ftp->ftpPassiveMode), "On");
    EXPECT_EQ(fieldText(ftp->hostKanjiCode), "Shift-JIS");
    EXPECT_EQ(fieldText(ftp->cifsCharacterSet), "UTF-8");
    EXPECT_EQ(fieldText(ftp->encodeCommunication), "None");
    EXPECT_EQ(fieldText(ftp->colorCompressionRate), "Medium");
    EXPECT_EQ(fieldText(ftp->grayscale), "Off");
    EXPECT_EQ(fieldText(ftp->colorResolution), "300");
    EXPECT_EQ(fieldText(ftp->password), "secret");
    EXPECT_EQ(fieldText(team->name), "Team, share");
    EXPECT_EQ(fieldText(team->documentSize), "Legal14");
    // An empty host code takes the default of the model's list.
    EXPECT_EQ(fieldText(team->hostKanjiCode), "UTF-8");
    // The device copy holds what was read.
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).count, 2);

    // An invalid line is left out and fails the parse; the lines around it are taken. A line too
    // short ends the parse; what came before stays. An empty line ends nothing.
    Row bad = ftpRow("#04", "Bad");
    bad["Port"] = "0";
    fw.itemStores().initImportItemStore();
    EXPECT_FALSE(parse(line(ftpRow("#03", "A")) + line(bad) + line(ftpRow("#05", "B")),
                       engine::kStoreImport));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 2);
    std::string shortLine = line(ftpRow("#07", "Short"));
    shortLine.erase(shortLine.rfind(','));
    shortLine += "\r\n";
    fw.itemStores().initImportItemStore();
    EXPECT_FALSE(parse(line(ftpRow("#06", "C")) + shortLine + line(ftpRow("#08", "D")),
                       engine::kStoreImport));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 1);
    fw.itemStores().initImportItemStore();
    EXPECT_FALSE(parse(line(ftpRow("#09", "E")) + "\r\n" + line(bad), engine::kStoreImport));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 1);
    // A text longer than its record field is not cut: the profile is not taken.
    Row longName = ftpRow("#10", std::string(256, 'n'));
    fw.itemStores().initImportItemStore();
    EXPECT_FALSE(parse(line(longName), engine::kStoreImport));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 0);
}

// The lines of one list are checked one after the other: a line whose settings are those of the
// valid line before it is still checked whole where it differs, by protocol (which picks the
// encryption's list) or by any other field.
TEST_F(ProfileParts, EachLineIsCheckedWholeAfterAValidLineOfTheSameSettings) {
    Row first = ftpRow("#01", "A");
    first["Encode"] = "FTPIMPLICIT";
    const auto after = [&](const char* column, const std::string& value) {
        Row row = first;
        row["ID"] = "#02";
        row[column] = value;
        return row;
    };
    const struct {
        const char* what;
        Row second;
        bool taken;
    } cases[] = {
        {"the same settings", after("Name", "B"), true},
        {"a protocol whose encryption list lacks Implicit", after("Protocol", "CIFS"), false},
        {"two protocols, which pass as an item of the list", after("Protocol", "FTP/HTTP"), false},
        {"a density out of range", after("Density", "9"), false},
        {"a port out of range", after("Port", "0"), false},
        {"a number out of the range", after("ID", "#21"), false},
        {"a greyscale mode's setting", after("GrayRes", "75"), true}, // not the mode in use
        {"the mode in use's setting", after("BwRes", "75"), false},
    };
    for (const auto& c : cases) {
        fw.itemStores().initImportItemStore();
        EXPECT_EQ(parse(line(first) + line(c.second), engine::kStoreImport), c.taken) << c.what;
        EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, c.taken ? 2 : 1) << c.what;
    }
    // Two protocols with the encryption the other list holds pass.
    fw.itemStores().initImportItemStore();
    Row both = after("Protocol", "FTP/HTTP");
    both["Encode"] = "CIFSNONE";
    EXPECT_TRUE(parse(line(first) + line(both), engine::kStoreImport));
}

TEST_F(ProfileParts, PasswordsAreScrambledWithATabInFront) {
    auto scrambled = faldor::scrambledPassword("secret");
    ASSERT_TRUE(scrambled);
    EXPECT_EQ((*scrambled)[0], '\t');
    EXPECT_EQ(scrambled->size(), 13u);
    EXPECT_EQ(scrambled->find("secret"), std::string::npos);
    EXPECT_EQ(faldor::plainPassword(*scrambled).value_or("-"), "secret");
    EXPECT_EQ(faldor::scrambledPassword("").value_or("-"), "\t");
    EXPECT_EQ(faldor::plainPassword("\t").value_or("-"), "");
    EXPECT_EQ(faldor::plainPassword("typed by hand").value_or("-"), "typed by hand");
    // Unscrambled, it must fit the record's password field.
    auto tooLong = faldor::scrambledPassword(std::string(256, 'p'));
    ASSERT_TRUE(tooLong);
    EXPECT_FALSE(faldor::plainPassword(*tooLong));
    // Without the library nothing is scrambled or unscrambled, and nothing passes for empty.
    suite.remove("libencryption.so");
    EXPECT_FALSE(faldor::scrambledPassword("secret"));
    EXPECT_FALSE(faldor::plainPassword(*scrambled));
    EXPECT_EQ(faldor::scrambledPassword("").value_or("-"), "\t");
}

TEST_F(ProfileParts, AnExportListsTheProfilesByNumberInDeviceValuesAndImportsBack) {
    ASSERT_TRUE(parse(line(cifsRow("#03", "Team")) + line(ftpRow("#01", "Archive")) +
                      line(ftpRow("#02", "Gone"))));
    engine::PROFILE_ITEM* archive = editable(fw, "#01");
    set(archive->documentSize, "Legal14");
    std::snprintf(archive->password, sizeof archive->password, "%s", "");
    fw.itemStores().markItemState(engine::kStoreWorking, 2, -1, "#02");
    const std::vector<std::byte> before = fw.itemStores().store(engine::kStoreWorking).records;

    const auto path = suite.path() / "profiles.csv";
    faldor::exportProfilesToCsv(fw, path.string());
    EXPECT_TRUE(ui.messageBoxes().empty());
    // The store keeps its own order.
    EXPECT_EQ(fw.itemStores().store(engine::kStoreWorking).records, before);
    const std::vector<std::string> lines = linesOf(testsupport::readFile(path.string()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], faldor::kCsvHeader);
    const std::vector<std::string> first = fieldsOf(lines[1]);
    const std::vector<std::string> second = fieldsOf(lines[2]);
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(second.size(), 25u);
    EXPECT_EQ(first[0], "#01");
    EXPECT_EQ(second[0], "#03");
    EXPECT_EQ(first[5], "ON");         // passive mode On
    EXPECT_EQ(first[7], "\t");         // an empty password
    EXPECT_EQ(first[10], "FTPNONE");   // None of an FTP profile
    EXPECT_EQ(second[10], "CIFSNONE"); // None of a CIFS profile
    EXPECT_EQ(first[23], "LEGAL");     // Legal14
    EXPECT_EQ(first[14], "MEDIUM");
    EXPECT_EQ(second[7][0], '\t');
    EXPECT_EQ(faldor::plainPassword(second[7]).value_or("-"), "secret");

    // The import takes the file back into the import store as it was.
    ASSERT_TRUE(faldor::importProfilesFromCsv(fw, path.string()));
    EXPECT_TRUE(ui.messageBoxes().empty());
    ASSERT_EQ(fw.itemStores().store(engine::kStoreImport).count, 2);
    for (const char* id : {"#01", "#03"}) {
        const engine::PROFILE_ITEM* exported = profile(engine::kStoreWorking, id);
        const engine::PROFILE_ITEM* imported = profile(engine::kStoreImport, id);
        ASSERT_TRUE(exported && imported) << id;
        for (int field = 0; field < engine::kProfileFieldCount; ++field) {
            EXPECT_EQ(engine::profileFieldText(*imported, field, nullptr),
                      engine::profileFieldText(*exported, field, nullptr))
                << id << " field " << field;
        }
    }

    // Without the scrambler no file is written: it would lose the passwords unseen.
    suite.remove("libencryption.so");
    std::filesystem::remove(path);
    faldor::exportProfilesToCsv(fw, path.string());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
}

TEST_F(ProfileParts, AnImportRefusesWhatIsNotAProfileListOfThisModel) {
    const auto path = (suite.path() / "in.csv").string();
    auto importText = [&](const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        ui.clear();
        return faldor::importProfilesFromCsv(fw, path);
    };
    const std::string header = std::string(faldor::kCsvHeader) + "\r\n";
    EXPECT_TRUE(importText(header + line(ftpRow("#01", "A"))));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 1);
    // The device's wording is not the file's, and an empty file is nothing.
    EXPECT_FALSE(importText(kDeviceHeader25 + line(ftpRow("#01", "A"))));
    EXPECT_FALSE(importText(""));
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
    // A plain password typed by hand is taken as it is.
    Row typed = ftpRow("#02", "Typed");
    typed["Password"] = "by hand";
    ASSERT_TRUE(importText(header + line(typed)));
    EXPECT_EQ(fieldText(profile(engine::kStoreImport, "#02")->password), "by hand");
    // More lines than the model holds: refused before anything is parsed.
    std::string many = header;
    for (int i = 1; i <= 21; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "#%02d", i);
        many += line(ftpRow(id, "P"));
    }
    EXPECT_FALSE(importText(many));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 0);
    // A line with 24 fields refuses the import whole.
    std::string shortLine = line(ftpRow("#02", "Short"));
    shortLine.erase(shortLine.rfind(','));
    EXPECT_FALSE(importText(header + line(ftpRow("#01", "A")) + shortLine + "\r\n"));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 0);
}

// A file's text fields are checked byte by byte, wherever the byte stands: a byte the device's
// record cannot carry, or one that is no UTF-8, refuses the file; a tab or a UTF-8 letter is
// taken.
TEST_F(ProfileParts, AnImportChecksEveryByteOfAField) {
    const auto path = (suite.path() / "in.csv").string();
    const std::string header = std::string(faldor::kCsvHeader) + "\r\n";
    const std::string url = "ftp://192.0.2.1/scans/inbox"; // 27 bytes: three words and a tail
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
    } kinds[] = {
        {"escape", "\x1b", false}, {"form feed", "\f", false},    {"line feed", "\n", false},
        {"tab", "\t", true},       {"e acute", "\xC3\xA9", true}, {"no UTF-8", "\xFF", false},
    };
    for (const auto& kind : kinds) {
        for (const size_t at :
             {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{24}, url.size()}) {
            Row row = ftpRow("#01", "A");
            row["URL"] = "\"" + url.substr(0, at) + kind.bytes + url.substr(at) + "\"";
            std::ofstream(path, std::ios::binary) << header + line(row);
            ui.clear();
            EXPECT_EQ(faldor::importProfilesFromCsv(fw, path), kind.taken)
                << kind.what << " at byte " << at;
            EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, kind.taken ? 1 : 0)
                << kind.what << " at byte " << at;
        }
    }
}

// A field within the model's limits may still not fit the device's record once a write quotes
// it (the field enclosed, each quote doubled): the file is refused (naming the field, as the
// hosted import shows), and a byte less is taken. A setting is measured as the device holds it; a
// protocol of two items passes as its list's item (as the entry page has always let it).
TEST_F(ProfileParts, AnImportRefusesAFieldTheDeviceRecordCannotHoldQuoted) {
    const auto path = (suite.path() / "in.csv").string();
    const std::string header = std::string(faldor::kCsvHeader) + "\r\n";
    const auto quoted = [](const std::string& text) {
        std::string field = "\"";
        for (char c : text) {
            field += c == '"' ? "\"\"" : std::string(1, c);
        }
        return field + "\"";
    };
    const struct {
        const char* column;
        std::string text;
        bool taken;
    } cases[] = {
        {"URL", std::string(126, '"'), true},       // 254 bytes quoted
        {"URL", std::string(127, '"'), false},      // 256 bytes quoted
        {"URL", "," + std::string(127, 'u'), true}, // 130 bytes quoted
        {"Name", std::string(32, '"'), true},       // 66 bytes quoted
        {"Protocol", "FTP/HTTP", true},             // 8 of the device's 15 bytes
        {"Encode", "FTPEXPLICIT", true},            // "Explicit": its device value, 11 bytes
    };
    for (const auto& c : cases) {
        Row row = ftpRow("#01", "A");
        row[c.column] = quoted(c.text);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << header + line(row);
        ui.clear();
        EXPECT_EQ(faldor::importProfilesFromCsv(fw, path), c.taken) << c.column << " " << c.text;
        EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, c.taken ? 1 : 0) << c.text;
        EXPECT_EQ(ui.messageBoxes().size(), c.taken ? 0u : 1u) << c.column << " " << c.text;
    }
}

TEST_F(ProfileParts, AnotherModelsFileIsConvertedBeforeItIsRead) {
    useModel(kDalveyTarget, kDalveyModel);
    const std::string file =
        "ID,Name,Protocol,URL,Port Number,User Name,Password,File Name,Sub-Folder,"
        "Color File Format,Color Compression Rate,Color Resolution,Gray File Format,"
        "Gray Compression Rate,Gray Resolution,BW File Format,BW Compression Rate,BW Resolution,"
        "Densty,Document Size,Grayscale\r\n"
        "#04,Older,FTP,ftp://192.0.2.4/in,21,scanner,,scan,OFF,PDF,LOW,300,PDF,LOW,300,PDF,G3,"
        "300,1,A4,OFF\r\n";
    const auto path = (suite.path() / "older.csv").string();
    std::ofstream(path, std::ios::binary) << file;
    // Without the conversion library the file is read as it is: its lines are too short (the
    // library, once loaded, stays loaded until the engine ends).
    suite.remove("libtabrix.so");
    EXPECT_FALSE(faldor::importProfilesFromCsv(fw, path));
    suite.link("libtabrix.so", testsupport::TempSuite::builtSuiteDir() / "libtabrix.so");
    ASSERT_TRUE(faldor::importProfilesFromCsv(fw, path))
        << (ui.messageBoxes().empty() ? "" : ui.messageBoxes()[0].text);
    const engine::PROFILE_ITEM* older = profile(engine::kStoreImport, "#04");
    ASSERT_TRUE(older);
    EXPECT_EQ(fieldText(older->ftpPassiveMode), "Off");
    EXPECT_EQ(fieldText(older->hostKanjiCode), "Shift-JIS");
    EXPECT_EQ(fieldText(older->cifsCharacterSet), "UTF-16");
    EXPECT_EQ(fieldText(older->encodeCommunication), "None");
    EXPECT_EQ(fieldText(older->density), "1");
}

TEST_F(ProfileParts, JapaneseFilesHoldTheTextFieldsInTheJapaneseCodePage) {
    suite.writeFile("Corvane.ini", "[Common_Info]\r\nCountryCode=JPN\r\n");
    fw.settings().readCountryCode();
    // Greek capitals: in the allowed characters and in the Japanese code page.
    const std::string name = "\xCE\x91\xCE\x92\xCE\x93";
    const std::string cp932 = "\x83\x9F\x83\xA0\x83\xA1";
    ASSERT_TRUE(parse(line(ftpRow("#01", name))));
    const auto path = suite.path() / "jpn.csv";
    faldor::exportProfilesToCsv(fw, path.string());
    const std::string written = testsupport::readFile(path.string());
    EXPECT_NE(written.find("#01," + cp932 + ",FTP"), std::string::npos);
    ASSERT_TRUE(faldor::importProfilesFromCsv(fw, path.string()));
    EXPECT_EQ(fieldText(profile(engine::kStoreImport, "#01")->name), name);
}

TEST_F(ProfileParts, DeviceRecordsCarryDeviceValuesQuoted) {
    Row legal = cifsRow("#02", "Team, share");
    legal["Name"] = "\"Team, share\"";
    legal["DocumentSize"] = "LEGAL135";
    legal["ColorFormat"] = "TIFF";
    legal["ColorCompression"] = "RAW";
    ASSERT_TRUE(parse(line(ftpRow("#01", "Archive")) + line(legal)));
    auto ftp = faldor::deviceRecord(*profile(engine::kStoreWorking, "#01"));
    auto cifs = faldor::deviceRecord(*profile(engine::kStoreWorking, "#02"));
    ASSERT_TRUE(ftp && cifs);
    EXPECT_EQ(fieldText(ftp->EncipherMode), "FTPNONE");
    EXPECT_EQ(fieldText(cifs->EncipherMode), "CIFSNONE");
    EXPECT_EQ(fieldText(ftp->FTPPassiveMode), "ON");
    EXPECT_EQ(fieldText(ftp->FTPCodeType), "SJIS");
    EXPECT_EQ(fieldText(ftp->Password), "secret"); // as typed: no scrambling on the device
    EXPECT_EQ(fieldText(cifs->DocumentSize), "LEGAL135");
    EXPECT_EQ(fieldText(cifs->ColorFileFormat), "TIFF");
    EXPECT_EQ(fieldText(cifs->ColorCompressionRate), "RAW");
    EXPECT_EQ(fieldText(cifs->Name), "\"Team, share\"");
    // A field whose quoted text does not fit its record field gives no record.
    engine::PROFILE_ITEM wide = *profile(engine::kStoreWorking, "#01");
    std::memset(wide.name, ',', sizeof wide.name - 1);
    EXPECT_FALSE(faldor::deviceRecord(wide));
}
