// The model's profile definitions, the two wordings of a setting, the choices of a list and the
// validation of a profile.
#include "profile-fixture.h"

using namespace profiletest;

namespace {

// Holds the profile library to literal tables of expected results. The translation functions are
// called directly; the other tests use the ProfileParts fixture, whose item stores hold a model's
// limits and choice lists. loadProfileDefinitions fills a store from the model's file, listChoices
// splits a list text kept there, and parse judges a profile line by the working store's
// definitions even when the line goes into the import store.
struct Wording {
    const char* device;
    const char* definition;
};

} // namespace

TEST(ProfileWordings, DeviceValuesAndDefinitionTextsTranslateThroughTheMaps) {
    // FTPNONE and CIFSNONE both become None, so this direction loses the protocol and the map
    // cannot simply be inverted.
    const Wording toDefinition[] = {
        {"LEGAL", "Legal14"}, {"LEGAL13", "Legal13"}, {"LEGAL135", "Legal13.5"},   {"ON", "On"},
        {"OFF", "Off"},       {"SJIS", "Shift-JIS"},  {"UTF16", "UTF-16"},         {"RAW", "Raw"},
        {"FTPNONE", "None"},  {"CIFSNONE", "None"},   {"FTPEXPLICIT", "Explicit"},
    };
    for (const Wording& w : toDefinition) {
        // A missing translation compares as "-", which no row expects, so the check fails with the
        // value printed instead of reading an empty optional.
        EXPECT_EQ(faldor::deviceValueToDefinitionText(w.device).value_or("-"), w.definition)
            << w.device;
    }
    // Without a protocol to go by, None turns into FTPNONE, so CIFSNONE does not survive the way
    // there and back.
    const Wording toDevice[] = {
        {"SJIS", "Shift-JIS"}, {"LEGAL", "Legal14"}, {"LEGAL135", "Legal13.5"},
        {"FTPNONE", "None"},   {"MEDIUM", "Medium"}, {"UTF8", "UTF-8"},
    };
    for (const Wording& w : toDevice) {
        EXPECT_EQ(faldor::definitionTextToDeviceValue(w.definition).value_or("-"), w.device)
            << w.definition;
    }
    // Values no map holds are the same in both wordings.
    for (const char* same : {"TIFF", "PDF", "A4", "300", "", "On/OFF"}) {
        EXPECT_FALSE(faldor::deviceValueToDefinitionText(same)) << same;
        EXPECT_FALSE(faldor::definitionTextToDeviceValue(same)) << same;
        EXPECT_EQ(faldor::deviceValueOf(same), same);
    }
    // The encryption never goes out as a plain None.
    EXPECT_EQ(faldor::encodeCommunicationValue("None", "FTP"), "FTPNONE");
    EXPECT_EQ(faldor::encodeCommunicationValue("None", "CIFS"), "CIFSNONE");
    // The protocol passed in wins over the prefix already on the value: CIFSNONE sent with FTP
    // becomes FTPNONE.
    EXPECT_EQ(faldor::encodeCommunicationValue("CIFSNONE", "FTP"), "FTPNONE");
    EXPECT_EQ(faldor::encodeCommunicationValue("None", "HTTP"), "CIFSNONE");
    EXPECT_EQ(faldor::encodeCommunicationValue("Implicit", "FTP"), "FTPIMPLICIT");
}

TEST_F(ProfileParts, DefinitionsComeFromTheModelsLimitsFile) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    EXPECT_EQ(working.itemMinId, "#01");
    EXPECT_EQ(working.itemMaxId, "#20");
    // Both ends of the number range count: #01 to #20 gives 20 - 1 + 1 = 20.
    EXPECT_EQ(working.itemCapacity, 20);
    EXPECT_EQ(working.limits[faldor::kLimitName], 32);
    EXPECT_EQ(working.limits[faldor::kLimitUrl], 128);
    EXPECT_EQ(working.limits[faldor::kLimitPort], 5);
    // The items stand before the comma, split by slashes, and the default after it; the store
    // keeps the text unsplit.
    EXPECT_EQ(working.defLists[faldor::kListProtocol], "CIFS/FTP/HTTP,FTP");
    EXPECT_EQ(working.defLists[faldor::kListCifsEncode], "None,None");
    // The device copy gets the working store's.
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).limits, working.limits);
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).defLists, working.defLists);

    // A colour mode's three lists go together; a missing number end keeps the range unset.
    suite.writeFile("MFPType_1Def.ini", "[Profile_Def]\r\nItemMinRecID=#01\r\nURLMax=64\r\n"
                                        "ColorFileFormat=PDF\r\nColorCompressionRate=Low\r\n"
                                        "BWFileFormat=PDF\r\nBWCompressionRate=G4\r\n"
                                        "BWResolution=300 dpi\r\n");
    fw.itemStores().initImportItemStore();
    faldor::loadProfileDefinitions(fw, engine::kStoreImport);
    const engine::ItemStore& import = fw.itemStores().store(engine::kStoreImport);
    EXPECT_EQ(import.itemCapacity, 0);
    EXPECT_EQ(import.limits[faldor::kLimitUrl], 64);
    EXPECT_EQ(import.limits[faldor::kLimitName], 0);
    // Colour has a format and a compression but no resolution, so its format is dropped too; black
    // and white has all three and is kept.
    EXPECT_EQ(import.defLists[faldor::kListColorFormat], "");
    EXPECT_EQ(import.defLists[faldor::kListBwResolution], "300 dpi");

    // Without a limits file for the model nothing is read.
    fw.setCommandLine("Unknown MFP,127.0.0.9,MainProc_Faldor.dll");
    fw.itemStores().initImportItemStore();
    faldor::loadProfileDefinitions(fw, engine::kStoreImport);
    // The 64 of the load before must not remain, or this model would get another model's limit.
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).limits[faldor::kLimitUrl], 0);
}

TEST_F(ProfileParts, ChoiceListsGiveTheirItemsAndDefault) {
    struct Case {
        const char* list;
        std::vector<std::string> items;
        const char* defaultText;
    };
    // A hyphen after a number separates the ends of a range, one before a number is its sign:
    // -5--3 runs from -5 to -3 and gives three items. Without a comma the first item is the
    // default, so -2-2 defaults to -2 but -3-3,0 to 0.
    const Case cases[] = {
        {"-2-2", {"-2", "-1", "0", "1", "2"}, "-2"},
        {"-3-3,0", {"-3", "-2", "-1", "0", "1", "2", "3"}, "0"},
        {"-5--3", {"-5", "-4", "-3"}, "-5"},
        {"CIFS/FTP/HTTP,FTP", {"CIFS", "FTP", "HTTP"}, "FTP"},
        {"Off/On", {"Off", "On"}, "Off"},
        {"None", {"None"}, "None"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        // Each list goes through the density slot, so ranges and slash lists are told apart by
        // their text, not by the setting.
        fw.itemStores().setItemDefValue(faldor::kListDensity, engine::kStoreWorking, c.list);
        faldor::Choices choices =
            faldor::listChoices(fw, engine::kStoreWorking, faldor::kListDensity);
        EXPECT_EQ(choices.items, c.items) << c.list;
        EXPECT_EQ(choices.defaultText, c.defaultText) << c.list;
    }
}

TEST_F(ProfileParts, ValidationHoldsEveryFieldToTheModelsDefinitions) {
    struct Case {
        Row changes;
        bool valid;
        const char* what;
    };
    // The changes are laid over one valid FTP profile, so a refusal points at the named field. The
    // long URL is one past its limit of 128, and #21 one past #20. With grayscale off the
    // black-and-white resolution is required; with it on, that may be missing and the grey
    // resolution is checked instead.
    const Case cases[] = {
        {{}, true, "the base profile"},
        {{{"Port", "0"}}, false, "port below the range"},
        {{{"Port", "65535"}}, true, "the highest port"},
        {{{"Port", "65536"}}, false, "port above the range"},
        {{{"Port", "8a"}}, false, "port with a letter"},
        {{{"Port", ""}}, true, "no port"},
        {{{"Density", "-3"}}, true, "lowest density"},
        {{{"Density", "3"}}, true, "highest density"},
        {{{"Density", "-4"}}, false, "density below"},
        {{{"Density", ""}}, false, "no density"},
        {{{"ColorRes", "30"}}, false, "a resolution that only begins an item"},
        {{{"ColorRes", "300 dpi"}}, true, "a resolution with its unit"},
        {{{"ColorCompression", "RAW"}}, true, "Raw outside the compression list"},
        {{{"ColorCompression", "G4"}}, false, "a compression of another list"},
        {{{"ID", "#21"}}, false, "number above the range"},
        {{{"ID", "#1"}}, false, "too few digits"},
        {{{"ID", "#001"}}, false, "too many digits"},
        {{{"ID", "G01"}}, false, "a group line (profile lists hold none)"},
        {{{"Name", "Caf\xC3\xA9"}}, true, "a name of allowed characters"},
        {{{"Name", "Tab\there"}}, false, "a name with a control character"},
        {{{"Protocol", "SMB"}}, false, "a protocol of no list"},
        {{{"URL", std::string(129, 'u')}}, false, "a URL over its limit"},
        {{{"User", std::string(33, 'u')}}, false, "a user name over its limit"},
        {{{"Encode", "FTPIMPLICIT"}}, true, "FTP encryption"},
        {{{"Protocol", "CIFS"}, {"Encode", "FTPIMPLICIT"}}, false, "FTP encryption for CIFS"},
        {{{"Host", "EBCDIC"}}, false, "an unknown host code"},
        {{{"Host", ""}}, true, "no host code: the list's default"},
        {{{"Passive", ""}}, false, "no passive mode"},
        {{{"DocumentSize", "LEGAL135"}}, true, "a legal size"},
        {{{"DocumentSize", "B5"}}, false, "a size the model lacks"},
        {{{"BwRes", ""}}, false, "grayscale off without its resolution"},
        {{{"BwRes", ""}, {"Grayscale", "ON"}}, true, "grayscale on: the grey settings count"},
        {{{"Grayscale", "ON"}, {"GrayRes", "30"}}, false, "grayscale on, grey resolution wrong"},
        {{{"Grayscale", ""}}, false, "no grayscale"},
    };
    for (const Case& c : cases) {
        Row row = ftpRow("#01", "Archive");
        for (const auto& [column, value] : c.changes) {
            row[column] = value;
        }
        // Most rows carry #01, so the store is initialised for each case to keep an accepted
        // profile from meeting the next one.
        fw.itemStores().initImportItemStore();
        EXPECT_EQ(parse(line(row), engine::kStoreImport), c.valid) << c.what;
    }
    // A range that stays below zero.
    fw.itemStores().setItemDefValue(faldor::kListDensity, engine::kStoreWorking, "-5--1");
    Row row = ftpRow("#01", "Archive");
    row["Density"] = "-1";
    EXPECT_TRUE(parse(line(row), engine::kStoreImport));
    // 0 lies between the -3 and 3 accepted above but is one past the new top of -1.
    row["Density"] = "0";
    EXPECT_FALSE(parse(line(row), engine::kStoreImport));
}
