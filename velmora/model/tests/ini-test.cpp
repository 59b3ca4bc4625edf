// The INI accessors over UTF-16LE files, the choice of the definition and string files, the
// error object's texts, and the registry settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "menu-fixture.h"
#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/registry.h"
#include "velmora/model/ini.h"
#include "velmora/model/registry.h"

namespace velmora::model::test {
namespace {

// Tests here put INI files into a MenuFixture's suite folder, or take them away, then build or
// reopen an accessor and compare what it answers. A file that can't be chosen surfaces as a
// ProgramError, whose describe() looks its words up through the same files, so their state at that
// moment decides message and caption. The registry test needs one more step first: it points the
// user's configuration folder into the suite folder, so that its values stay with the test.
TEST(VelmoraIni, ModelFileOptionsAndFont) {
    MenuFixture f;
    // Read as a number, 01 would equal 1; the 0 expected for it below shows that the port value is
    // compared as text.
    f.writeIni("MenuInitEmmert.INI", "[LIST]\nModel A=A.ini\nModel B=B.ini\nDEFAULT=D.ini\n"
                                     "[PORT]\n9100=01\n[OPT]\nNOTMINI=0\nNOTVARIABLE=0\n"
                                     "[FONT]\nSIZE=12\n");
    ModelFile init(f.context);
    EXPECT_EQ(init.getModelList(), (std::vector<std::string>{"Model A", "Model B", "DEFAULT"}));
    EXPECT_EQ(init.getDefinitionFileName("Model B"), "B.ini");
    EXPECT_EQ(init.isRaw9100Allowed(), 0);     // only "1" allows direct TCP
    EXPECT_EQ(init.getOption("NOTMINI"), "0"); // any text switches it on; the reader decides
    // One key of [FONT] is enough for a font to exist. The other falls back to an empty face name
    // or a height of 0, while the bare section at the end of the test gives no font at all.
    ASSERT_TRUE(init.getFont());
    EXPECT_EQ(init.getFont()->faceName, "");
    EXPECT_EQ(init.getFont()->height, 12);

    f.writeIni("MenuInitEmmert.INI", "[PORT]\n9100=1\n[FONT]\nFACENAME=Sans\n");
    EXPECT_EQ(ModelFile(f.context).isRaw9100Allowed(), 1);
    EXPECT_EQ(ModelFile(f.context).getFont()->height, 0);
    f.writeIni("MenuInitEmmert.INI", "[FONT]\n");
    EXPECT_FALSE(ModelFile(f.context).getFont());
}

TEST(VelmoraIni, ReadsLongValuesAndWritesReadOnlyFiles) {
    MenuFixture f;
    // 300 characters and an é go past a buffer of 256, so a reader that cut values there would
    // fail the comparison.
    const std::string long300(300, 'x');
    f.writeIni("Long.ini", "[S]\nKEY=" + long300 + "\u00e9\n");
    IniFile ini;
    ASSERT_TRUE(ini.setFileName("Long.ini"));
    EXPECT_EQ(ini.getString("S", "KEY"), long300 + "\u00e9");
    EXPECT_EQ(ini.getString("S", "Missing"), "");

    const std::string path = ini.getPath();
    // Mode 0444 stops an ordinary user from opening the file for writing, but not root. The check
    // of the mode after the write therefore proves, for both, that writeString leaves the owner's
    // write bit set.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(ini.writeString("WINDOWPOS", "X", "10"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    EXPECT_EQ(ini.getString("WINDOWPOS", "X"), "10");
    // The file stays UTF-16LE.
    const std::string bytes = platform::os::readWholeFile(path).value_or("");
    // FF FE is the little-endian byte order mark. If the file could not be read, the text is empty
    // and substr(0, 2) is still legal, so the check fails without throwing.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

    IniFile outside;
    // A name that climbs out of the folder is refused, and the accessor is left without a file:
    // later reads give empty text.
    EXPECT_FALSE(outside.setFileName("../etc/passwd"));
    EXPECT_EQ(outside.getString("S", "KEY"), "");
}

TEST(VelmoraIni, ChoosesTheDefinitionAndStringFiles) {
    MenuFixture f;
    DefinitionFile sample(f.context);
    sample.openDefinitionFile();
    EXPECT_EQ(std::filesystem::path(sample.getPath()).filename(), "MenuDefEmmert.ini");
    EXPECT_EQ(sample.getItemNum(), 30);
    EXPECT_EQ(sample.getStringFileName(), "MenuStrEmmert.ini");

    // The list now holds only DEFAULT, so the printer model set below matches no key and the
    // fallback entry is taken.
    f.writeIni("MenuInitEmmert.INI", "[LIST]\nDEFAULT=Def.ini\n");
    f.writeIni("Def.ini", "[DEFINITIONFILE]\nUSER07=Seven.ini\nSTRDEFAULT=Other.ini\n"
                          "[1]\nLIMIT=\n[2]\nLIMIT=0\n[3]\nDIGITS=2\nVDIGITS=\nCOLOR=5\n"
                          "STEP=abc\nVSTEP=0.25\n");
    f.context.info().setPrinterModel("Unknown model");
    DefinitionFile definition(f.context);
    definition.openDefinitionFile(); // [LIST] DEFAULT
    // An empty LIMIT gives the default of 256 while a written 0 is kept, so the default depends on
    // missing text and not on a zero.
    EXPECT_EQ(definition.getLimit("1"), 256);
    EXPECT_EQ(definition.getLimit("2"), 0);
    // The second argument goes in front of the key: with "V", section 3 is read through VDIGITS
    // and VSTEP.
    EXPECT_EQ(definition.getDigits("3", ""), 2);
    EXPECT_EQ(definition.getDigits("3", "V"), 0); // the plain DIGITS key is not consulted
    EXPECT_EQ(definition.getColor("3"), 0u);
    // Text that is no number gives a step of 0, but a section without the key gives 1, as section
    // 1 shows below.
    EXPECT_FLOAT_EQ(definition.getStep("3", ""), 0.0f);
    EXPECT_FLOAT_EQ(definition.getStep("3", "V"), 0.25f);
    EXPECT_FLOAT_EQ(definition.getStep("1", ""), 1.0f);
    EXPECT_EQ(definition.getStringFileName(), "Other.ini"); // USER01 has no key of its own
    // The accessor stays open while the user changes, so the user code is looked up at each call.
    // Its case does not matter: user07 finds the key USER07.
    f.context.info().setUserCode("user07");
    EXPECT_EQ(definition.getStringFileName(), "Seven.ini");

    // Neither a key for the user nor STRDEFAULT is left, so there is no string file to fall back
    // on and opening must throw.
    f.writeIni("Def.ini", "[DEFINITIONFILE]\n");
    try {
        StringFile strings(f.context);
        strings.openStringFile();
        FAIL() << "a string file was chosen";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.describe(f.context).message, kStringFileNotFound);
        // The caption is a text of the string file too, so it stays empty when none can be found.
        EXPECT_EQ(e.describe(f.context).caption, "");
    }

    // Two ways to end without a definition file: no entry for the model and no DEFAULT, or a
    // DEFAULT that points outside the folder. Both give the same message.
    for (const char* list : {"[LIST]\nOther=X.ini\n", "[LIST]\nDEFAULT=../outside.ini\n"}) {
        f.writeIni("MenuInitEmmert.INI", list);
        DefinitionFile none(f.context);
        try {
            none.openDefinitionFile();
            FAIL() << list;
        } catch (const ProgramError& e) {
            EXPECT_EQ(e.describe(f.context).message, kSettingFileNotFound) << list;
        }
    }
}

TEST(VelmoraIni, MissingFilesReadAsEmpty) {
    MenuFixture f;
    f.suite.remove("MenuInitEmmert.INI");
    DefinitionFile definition(f.context);
    EXPECT_THROW(definition.openDefinitionFile(), ProgramError);

    // A definition file that the model file names but that does not exist: no items, and no
    // string file.
    f.writeIni("MenuInitEmmert.INI", "[LIST]\nDEFAULT=Absent.ini\n");
    // Unlike a missing model file, a named but absent definition file does not throw here. It
    // reads as empty, and the failure comes only when the string file's name is asked for.
    definition.openDefinitionFile();
    EXPECT_EQ(definition.getItemNum(), 0);
    EXPECT_THROW(definition.getStringFileName(), ProgramError);
    // The port has to count as open before the load, or the last check could not show that a
    // failing initMenuView closes it.
    f.printer.isOpen = true;
    try {
        f.model->initMenuView();
        FAIL() << "the menu loaded without a string file";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.describe(f.context).message, kStringFileNotFound);
    }
    EXPECT_FALSE(f.printer.isOpen) << "the port stays open after a failed load";
}

TEST(VelmoraErrors, TextsOfTheErrorObject) {
    MenuFixture f;
    const ProgramError::Shown read = ProgramError("IDS_READFALSE").describe(f.context);
    EXPECT_EQ(read.caption, "Printer Menu Settings");
    EXPECT_EQ(read.message, "The settings could not be read from the printer.");
    // A key the string file lacks and an error without a key both end at the fixed kErrorText,
    // whereas withText shows its words as they were given.
    EXPECT_EQ(ProgramError("IDS_NO_SUCH_KEY").describe(f.context).message, kErrorText);
    EXPECT_EQ(ProgramError().describe(f.context).message, kErrorText);
    EXPECT_EQ(ProgramError::withText("AccDLL not found").describe(f.context).message,
              "AccDLL not found");
    EXPECT_EQ(ProgramError::outOfMemory().describe(f.context).message,
              "There is not enough memory.");

    std::vector<std::string> names{"Alpha", "beta"};
    // The search is case-sensitive and answers -1 when nothing matches.
    EXPECT_EQ(indexOf(names, "beta"), 1);
    EXPECT_EQ(indexOf(names, "Beta"), -1);
    EXPECT_EQ(textAt(names, 1), "beta");
    try {
        // Index 2 is one past the last of two names. textAt throws an error with the text for a
        // failed read and does not reach beyond the vector.
        textAt(names, 2);
        FAIL();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.key(), "IDS_READFALSE");
    }

    // Without a definition file every text lookup fails with its not-found text.
    f.suite.remove("MenuInitEmmert.INI");
    // The same key gave its proper text at the top of the test; only the model file has gone
    // since, which shows that the lookup happens in describe().
    const ProgramError::Shown unnamed = ProgramError("IDS_READFALSE").describe(f.context);
    EXPECT_EQ(unnamed.message, kSettingFileNotFound);
    EXPECT_EQ(unnamed.caption, "");
}

// Sets an environment variable for a test and restores it.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // the change.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, since setting it to empty text would
    // leave it defined.
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    // Empty when the variable did not exist, which is not the same as existing with empty text.
    std::optional<std::string> m_old;
};

TEST(VelmoraRegistry, WindowRectangleAndPrinterPerUser) {
    MenuFixture f;
    // Declared after the fixture and so destroyed before it: the variable is restored while the
    // suite folder still exists.
    ScopedEnv config("XDG_CONFIG_HOME", (f.suite.path() / "config").string());
    std::filesystem::create_directories(f.suite.path() / "config");

    SettingsKey outside; // no registry mode: the name is looked up under the root itself
    EXPECT_FALSE(outside.isRegistryMode());
    EXPECT_EQ(outside.getPrinterName(), "");

    SettingsKey settings;
    settings.openKey("EMMERT", "Velmora");
    EXPECT_TRUE(settings.isRegistryMode());
    EXPECT_EQ(settings.getKeyName(), "SOFTWARE\\Veririd\\EMMERT\\Velmora");
    // The order is left, top, right, bottom. Numbers go in, and readWindowPos gives them back as
    // text.
    settings.saveWindowPos(10, 20, 330, 400);
    settings.setPrinterName("Office MFP");
    const WindowRect rect = settings.readWindowPos();
    EXPECT_EQ(rect.x, "10");
    EXPECT_EQ(rect.y, "20");
    EXPECT_EQ(rect.r, "330");
    EXPECT_EQ(rect.b, "400");
    EXPECT_EQ(settings.getPrinterName(), "Office MFP");

    namespace os = platform::os;
    // A value of another type is taken as text; an oversized one is not read at all.
    ASSERT_TRUE(os::registry::setValue(os::Hive::CurrentUser, settings.getKeyName(), "Raw",
                                       os::RegistryValue::binary(std::string("AB\0CD", 5))));
    // The marker text shows whether a call touched its output: a successful read replaces it, a
    // failed one must leave it alone.
    std::string text = "untouched";
    EXPECT_EQ(settings.getString("Raw", text), 0u);
    // The five stored bytes include a zero byte after AB, and the text ends there.
    EXPECT_EQ(text, "AB");
    ASSERT_TRUE(os::registry::setValue(
        os::Hive::CurrentUser, settings.getKeyName(), "Huge",
        os::RegistryValue::string(std::string(RegistryKey::kMaxValueBytes + 1, 'x'))));
    text = "untouched";
    // The stored text is one character over kMaxValueBytes, so the call answers with the error
    // code and delivers no shortened value.
    EXPECT_EQ(settings.getString("Huge", text), static_cast<uint32_t>(os::kErrorMoreData));
    EXPECT_EQ(text, "untouched");
    EXPECT_NE(settings.getString("Missing", text), 0u);
    EXPECT_EQ(text, "untouched");

    // A store that cannot be written says why, and keeps what it held.
    {
        // The block limits how long the folder is read-only, so the reads after it and the
        // clean-up of the suite find it writable again.
        os::ReadOnlyFolder readOnly(f.suite.path() / "config");
        EXPECT_EQ(settings.setPrinterName("Other MFP"),
                  static_cast<uint32_t>(os::kErrorWriteProtect));
        EXPECT_EQ(settings.saveWindowPos(1, 2, 3, 4),
                  static_cast<uint32_t>(os::kErrorWriteProtect));
    }
    EXPECT_EQ(settings.getPrinterName(), "Office MFP");
    // Still 10 and not the 1 of the refused call, so a failed save leaves the old rectangle in
    // place.
    EXPECT_EQ(settings.readWindowPos().x, "10");
}

} // namespace
} // namespace velmora::model::test
