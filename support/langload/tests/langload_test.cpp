// The language loader: candidate languages and names, loading from the suite folder, the
// registry's pattern override, multi-language modules, help names, dialogs and the exports.
#include "langload/langload.h"

#include "languages.h"
#include "search.h"

#include "platform/os/loader.h"
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace os = platform::os;
using langload::LangId;

// The type number sits in the pointer value itself, so it is compared as a number and never read
// as text.
const char* kStringType = reinterpret_cast<const char*>(uintptr_t{LANGLOAD_TYPE_STRING});

// Carries a numeric id in the pointer value, the counterpart of the "#137" text form. The result
// must not be dereferenced.
const char* intResource(int id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// An absent value removes the variable, while an empty string sets it to empty. TearDown needs the
// difference to put back a variable that did not exist before.
void setEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// A suite folder of the test's own (links to the modules a case needs), a machine registry of
// its own, and the user's locale.
class Langload : public testing::Test {
protected:
    // The process id keeps test processes that run side by side apart, and the first removal
    // clears what an earlier run with the same id may have left.
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("langload-test-" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // All five values are saved before the first one is changed, and copied into strings,
        // because a later setenv may invalidate the pointer getenv gave.
        for (const char* var :
             {"VERIRID_SUITE_DIR", "VERIRID_MACHINE_REGISTRY", "LANG", "LC_ALL", "LC_MESSAGES"}) {
            const char* value = std::getenv(var);
            m_saved.emplace_back(var, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setEnv("VERIRID_SUITE_DIR", m_folder.string());
        setEnv("VERIRID_MACHINE_REGISTRY", (m_folder / "registry-machine.ini").string());
        // LC_ALL and LC_MESSAGES take precedence over LANG. With both gone, setLocale controls the
        // language by writing LANG alone.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setLocale("C");
    }
    // Restores the environment of the process, which outlives the test, then deletes the folder
    // with its links and its registry file.
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            setEnv(name.c_str(), value);
        }
        fs::remove_all(m_folder);
    }

    void setLocale(const std::string& lang) { setenv("LANG", lang.c_str(), 1); }

    // Links lib<stem>.so of the built suite or of the test modules into the folder as `as`.
    void linkModule(const std::string& stem, const std::string& as = "") {
        // The built suite is looked at first, so a test module is linked only when the suite has
        // no library of that stem.
        fs::path source = fs::path(SUITE_DIR) / ("lib" + stem + ".so");
        if (!fs::exists(source)) {
            source = fs::path(LANGLOAD_TEST_MODULES) / ("lib" + stem + ".so");
        }
        // A failed ASSERT returns from this helper only; the calling test goes on without the
        // link.
        ASSERT_TRUE(fs::exists(source)) << source;
        // Throws when the link already exists, so a test that links the same name again must first
        // empty the folder. A different `as` puts one library under the name of another.
        fs::create_symlink(source, m_folder / ("lib" + (as.empty() ? stem : as) + ".so"));
    }
    void linkEnglish() {
        linkModule("brisoltstrresenu");
        linkModule("brisoltdlgresenu");
    }
    void touch(const std::string& name) { std::ofstream(m_folder / name) << "help"; }

    // SetUp pointed the machine registry at a file in the test's folder, so values written here
    // last for one test but are shared by all cases of its loop.
    void setRegistry(const std::string& name, const os::RegistryValue& value,
                     const std::string& key = langload::kRegistryKey) {
        ASSERT_TRUE(os::registry::setValue(os::Hive::LocalMachine, key, name, value));
    }

    // The buffer is filled with a non-zero byte, so strlen matches the returned length only when
    // the loader itself wrote the terminator, for an empty result too.
    static std::string loadString(HMODULE module, UINT id, int size = 512) {
        std::vector<char> out(static_cast<size_t>(size) + 1, '\x7F');
        const int n = VQLoadString(module, id, out.data(), size);
        EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(n));
        return std::string(out.data(), static_cast<size_t>(n));
    }

    fs::path m_folder;

private:
    // The environment before SetUp; nullopt marks a variable that was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Only builds the names in the order they are tried for the current locale and registry; nothing
// is loaded.
std::vector<std::string> namesFor(const std::string& pattern) {
    return langload::candidateNames(pattern, langload::candidateLanguages());
}

TEST_F(Langload, CandidatesFollowRegistryLocaleAndDefault) {
    struct Case {
        const char* lang;
        std::optional<uint32_t> languageId;
        std::optional<uint32_t> defaultId;
        std::vector<LangId> expected;
    };
    // The order is LanguageID, the locale, DefaultLanguageID, each of the first two followed by
    // its primary form, and English last; duplicates stay. For 0x10807 the low word is 0x807, and
    // its primary form keeps the low ten bits, 7, with sublanguage 1: 0x407. Chinese shows the
    // same step, 0x804 giving 0x404.
    const Case cases[] = {
        {"ja_JP.UTF-8", {}, {}, {0x411, 0x411, 0x409}},
        {"C", {}, {}, {0x409, 0x409, 0x409}},
        {"ja_JP.UTF-8", 0x407, {}, {0x407, 0x407, 0x411, 0x411, 0x409}},
        // Swiss German falls back to German; the high word of the value is ignored.
        {"fr_CA.UTF-8", 0x10807, 0x410, {0x807, 0x407, 0x40C, 0x40C, 0x410, 0x409}},
        // A language without an abbreviation is left out, its primary form is not.
        {"de_DE.UTF-8", 0x1C07, 0x7F7F, {0x407, 0x407, 0x407, 0x409}},
        {"zh_CN.UTF-8", {}, {}, {0x804, 0x404, 0x409}},
    };
    for (const Case& c : cases) {
        setLocale(c.lang);
        // The registry file is shared by the loop, so the values of the previous case have to go
        // before this one sets its own.
        os::registry::deleteKey(os::Hive::LocalMachine, langload::kRegistryKey);
        if (c.languageId) {
            setRegistry("LanguageID", os::RegistryValue::dword(*c.languageId));
        }
        if (c.defaultId) {
            setRegistry("DefaultLanguageID", os::RegistryValue::dword(*c.defaultId));
        }
        EXPECT_EQ(langload::candidateLanguages(), c.expected) << c.lang;
    }
}

// The candidates are 0x411, 0x411 and 0x409. All three-letter names come first, then all
// two-letter ones, then LOC once: 3 + 3 + 1 = 7 names. An English ENU module therefore wins over a
// Japanese JP one.
TEST_F(Langload, JapaneseLocaleTriesJapaneseEnglishTwoLettersThenLoc) {
    setLocale("ja_JP.UTF-8");
    const std::vector<std::string> expected = {"BrisoltStrResJPN.dll", "BrisoltStrResJPN.dll",
                                               "BrisoltStrResENU.dll", "BrisoltStrResJP.dll",
                                               "BrisoltStrResJP.dll",  "BrisoltStrResEN.dll",
                                               "BrisoltStrResLOC.dll"};
    EXPECT_EQ(namesFor("BrisoltStrRes%s.dll"), expected);
}

// Names carry the system's abbreviation of a language, which for Simplified Chinese and
// Bulgarian differs from the name in the offset table.
TEST_F(Langload, NamesUseTheSystemsAbbreviations) {
    setLocale("zh_CN.UTF-8");
    // Adds 0x402 to the candidates 0x804, 0x404 and 0x409, which makes 4 + 4 + 1 = 9 names. CHS
    // and CHT both shorten to CH, and the repeated name is kept.
    setRegistry("DefaultLanguageID", os::RegistryValue::dword(0x402));
    const std::vector<std::string> expected = {"X_CHS", "X_CHT", "X_BGR", "X_ENU", "X_CH",
                                               "X_CH",  "X_BG",  "X_EN",  "X_LOC"};
    EXPECT_EQ(namesFor("X_%s"), expected);
    // The way back from a name to a language takes the offset table's CHN, not the CHS that stands
    // in file names.
    EXPECT_EQ(langload::languageOf("CHN"), LangId{0x804});
}

TEST_F(Langload, LoadsTheFirstLanguageModuleThatExists) {
    struct Case {
        const char* lang;
        std::vector<std::string> modules; // parts linked: deu, en, loc; "deu-bad" is no module
        const char* expected;             // string 1 of the module loaded, null for none
    };
    // With a Japanese locale the JPN, ENU and JP names find no file, so the EN module answers, and
    // without it the LOC one; the German module is never a candidate. In the fourth case a file
    // with the German name exists but is refused, and the search goes on instead of failing.
    const Case cases[] = {
        {"de_DE.UTF-8", {"deu", "en", "loc"}, "Deutsch"},
        {"ja_JP.UTF-8", {"deu", "en", "loc"}, "two-letter English"},
        {"ja_JP.UTF-8", {"deu", "loc"}, "neutral"},
        {"de_DE.UTF-8", {"deu-bad", "loc"}, "neutral"},
        {"de_DE.UTF-8", {}, nullptr},
    };
    for (const Case& c : cases) {
        setLocale(c.lang);
        // Links of the previous case would make linkModule throw on the same name, or offer a
        // language this case must not have.
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (entry.path().extension() == ".so") {
                fs::remove(entry.path());
            }
        }
        for (const std::string& part : c.modules) {
            if (part == "deu-bad") {
                linkModule("gradix", "langteststrresdeu"); // a library, but no language module
            } else {
                linkModule("langteststrres" + part);
            }
        }
        // The links are in lower case: LangTestStrResDEU.dll is found as liblangteststrresdeu.so.
        HMODULE module = VQLoadLanguageDLL("LangTestStrRes%s.dll");
        if (c.expected == nullptr) {
            EXPECT_EQ(module, nullptr);
            continue;
        }
        ASSERT_NE(module, nullptr) << c.lang;
        EXPECT_EQ(loadString(module, 1), c.expected) << c.lang;
        EXPECT_EQ(VQFreeLanguageDLL(module), 1);
    }
}

TEST_F(Langload, EnglishModulesAnswerStringsAndTemplates) {
    setLocale("fr_FR.UTF-8"); // no French modules: English
    linkEnglish();
    HMODULE strings = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
    HMODULE dialogs = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(dialogs, nullptr);

    // The text comes back raw, with its %d places unfilled; formatting is left to the caller.
    EXPECT_EQ(loadString(strings, 150), "E-mail Address List - Page %d of %d");
    // The size counts the terminator: 6 leaves room for five characters and the NUL.
    EXPECT_EQ(loadString(strings, 150, 6), "E-mai"); // cut to the buffer, terminated
    EXPECT_EQ(loadString(strings, 9999), "");
    EXPECT_EQ(loadString(dialogs, 150), ""); // strings are in the string module only
    EXPECT_EQ(VQLoadString(strings, 150, nullptr, 10), 0);

    VQ_DIALOG_TEMPLATE dialog{};
    ASSERT_EQ(VQGetDialogTemplate(dialogs, intResource(137), &dialog), 1);
    EXPECT_EQ(dialog.id, 137);
    EXPECT_EQ(dialog.language, 0x409);
    EXPECT_EQ(dialog.module, dialogs);
    // The XML is read by its size, so the check does not depend on a terminator after it.
    EXPECT_NE(std::string(dialog.uiXml, dialog.uiXmlSize).find("<ui version=\"4.0\">"),
              std::string::npos);
    std::vector<std::pair<int, std::string>> controls;
    for (DWORD i = 0; i < dialog.controlCount; ++i) {
        controls.emplace_back(dialog.controls[i].ctrlId, dialog.controls[i].className);
    }
    // The vectors are compared in order, so the order of the controls in the template counts as
    // well as their ids and classes.
    const std::vector<std::pair<int, std::string>> expected = {
        {1100, "QTabWidget"}, {1000, "QPushButton"}, {1001, "QPushButton"}};
    EXPECT_EQ(controls, expected);
    // "#137" is an id written as text and finds the same template as the number; "137" without the
    // mark is taken as a name, which no template has.
    EXPECT_EQ(VQGetDialogTemplate(dialogs, "#137", &dialog), 1);
    EXPECT_EQ(VQGetDialogTemplate(dialogs, "137", &dialog), 0);
    EXPECT_EQ(VQGetDialogTemplate(dialogs, intResource(999), &dialog), 0);
    EXPECT_EQ(VQGetDialogTemplate(strings, intResource(137), &dialog), 0);

    // A per-language module is not registered: ids stay as they are.
    EXPECT_EQ(VQGetLungResID(strings, 150, kStringType), 150);
    // VQFindFirstRes tells whether the resource exists, with 0 for none, while VQGetLungResID only
    // maps the id.
    EXPECT_EQ(VQFindFirstRes(strings, 150, kStringType), 150);
    EXPECT_EQ(VQFindFirstRes(strings, 9999, kStringType), 0);
    EXPECT_EQ(VQLoadMenu(strings, intResource(1)), nullptr);

    EXPECT_EQ(VQFreeLanguageDLL(strings), 1);
    EXPECT_EQ(VQFreeLanguageDLL(dialogs), 1);
    EXPECT_EQ(VQFreeLanguageDLL(nullptr), 0);
}

// The registry value is named after the caller's own pattern and replaces it. A value that breaks
// the pattern rule is ignored, and the caller's pattern is used as if nothing were set.
TEST_F(Langload, RegistryPatternIsSubstitutedNeverFormatted) {
    setLocale("de_DE.UTF-8");
    linkEnglish();
    linkModule("langteststrresdeu");
    struct Case {
        std::string value;
        bool used;
    };
    const Case cases[] = {
        {"LangTestStrRes%s.dll", true},
        {"LangTestStrRes%s%s.dll", false},
        {"LangTestStrRes%n.dll", false},
        {"%dLangTestStrRes%s.dll", false},
        {"LangTestStrRes%S.dll", false},
        {"../LangTestStrRes%s.dll", false},
        {"sub/LangTestStrRes%s.dll", false},
        {"sub\\LangTestStrRes%s.dll", false},
        {"", false}, // an empty value (one byte with its terminator) does not count
        {"LangTestStrRes%s" + std::string(60, 'x') + ".dll", false},
    };
    for (const Case& c : cases) {
        setRegistry("BrisoltStrRes%s.dll", os::RegistryValue::string(c.value));
        HMODULE module = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
        ASSERT_NE(module, nullptr) << c.value;
        // The test module holds string 1; the English string module holds string 150.
        EXPECT_EQ(loadString(module, 1).empty(), !c.used) << c.value;
        EXPECT_EQ(loadString(module, 150).empty(), c.used) << c.value;
        VQFreeLanguageDLL(module);
    }
    // The caller's own pattern follows the same rule.
    for (const char* pattern : {"../BrisoltStrRes%s.dll", "BrisoltStrRes%x%s.dll", "a/b%s"}) {
        EXPECT_EQ(VQLoadLanguageDLL(pattern), nullptr) << pattern;
    }
    // A null pattern is answered with null, like a pattern that breaks the rule.
    EXPECT_EQ(VQLoadLanguageDLL(nullptr), nullptr);
}

TEST_F(Langload, MultiLanguageModuleWithOffsets) {
    linkModule("langtestoffsets");
    struct Case {
        const char* lang;
        std::optional<uint32_t> languageId;
        std::optional<uint32_t> registryOffset; // for French, under 0.0\LangTestOffsets.dll
        const char* five;
        int idOfFive;
    };
    // The id of a string is the language's offset plus its own id. French has 6000, so 5 becomes
    // 6005; the registry offset 1000 makes it 1005, which is where the Japanese text lies; English
    // has 0 and leaves 5.
    const Case cases[] = {
        {"fr_FR.UTF-8", {}, {}, "french five", 6005},
        // Belgian French has no offset of its own: that of its primary form, French.
        {"C", 0x80C, {}, "french five", 6005},
        {"fr_FR.UTF-8", {}, 1000, "japanese five", 1005},
        {"C", {}, {}, "english five", 5},
    };
    for (const Case& c : cases) {
        setLocale(c.lang);
        os::registry::deleteKey(os::Hive::LocalMachine, langload::kRegistryKey);
        if (c.languageId) {
            setRegistry("LanguageID", os::RegistryValue::dword(*c.languageId));
        }
        if (c.registryOffset) {
            // The value name is the language id in decimal: 1036 is 0x40C, French.
            setRegistry("1036", os::RegistryValue::dword(*c.registryOffset),
                        std::string(langload::kRegistryKey) + "\\0.0\\LangTestOffsets.dll");
        }
        HMODULE module = VQLoadLanguageDLL("LangTestOffsets.dll");
        ASSERT_NE(module, nullptr) << c.lang;
        EXPECT_EQ(loadString(module, 5), c.five) << c.lang;
        EXPECT_EQ(loadString(module, 7), "seven") << c.lang; // found at the English offset
        EXPECT_EQ(VQGetLungResID(module, 5, kStringType), c.idOfFive) << c.lang;
        // An id found under no offset comes back unchanged, not as 0.
        EXPECT_EQ(VQGetLungResID(module, 99, kStringType), 99) << c.lang;
        EXPECT_EQ(VQFindFirstRes(module, 5, kStringType), c.idOfFive) << c.lang;
        // Unlike VQLoadString, this look-up does not go on to English: string 7 exists only there,
        // so the French cases get 0.
        EXPECT_EQ(VQFindFirstRes(module, 7, kStringType), c.idOfFive == 5 ? 7 : 0) << c.lang;
        EXPECT_EQ(VQFreeLanguageDLL(module), 1);
    }
}

TEST_F(Langload, MultiLanguageModuleSwitchingLanguages) {
    linkModule("langtestmulti");
    setLocale("de_DE.UTF-8");
    HMODULE module = VQLoadLanguageDLL("LangTestMulti.dll");
    ASSERT_NE(module, nullptr);
    // This module holds every language under the same ids, so the string changes with the language
    // while VQGetLungResID still answers 5.
    EXPECT_EQ(loadString(module, 5), "f\xC3\xBCnf");
    EXPECT_EQ(loadString(module, 8), "eight"); // English, the last candidate
    // A size of 3 leaves two bytes for text, but the second character takes two bytes of its own
    // after the "f". Half of it would be broken UTF-8, so the cut moves back to "f".
    EXPECT_EQ(loadString(module, 5, 3), "f");  // never half a character
    EXPECT_EQ(VQGetLungResID(module, 5, kStringType), 5);
    VQFreeLanguageDLL(module);

    setLocale("C");
    module = VQLoadLanguageDLL("LangTestMulti.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(loadString(module, 5), "five");
    VQFreeLanguageDLL(module);
}

TEST_F(Langload, EightSlots) {
    linkModule("langtestmulti");
    linkModule("langtestoffsets");
    std::vector<HMODULE> loaded;
    // One load more than there are slots; the ninth handle is for the refusal and the later reuse.
    for (int i = 0; i < 9; ++i) {
        loaded.push_back(os::loadModule("LangTestMulti.dll"));
        ASSERT_NE(loaded.back(), nullptr);
    }
    for (int i = 0; i < 8; ++i) {
        // Success is answered with the handle itself. Each of the eight loads takes a slot,
        // although all are of one library.
        EXPECT_EQ(VQSetMultiinfTable(loaded[i], "LangTestMulti.dll"), loaded[i]) << i;
    }
    EXPECT_EQ(VQSetMultiinfTable(loaded[8], "LangTestMulti.dll"), nullptr);
    // Loading a multi-language module needs a slot too, so it fails here although the library is
    // in the folder.
    EXPECT_EQ(VQLoadLanguageDLL("LangTestOffsets.dll"), nullptr);
    EXPECT_EQ(VQFreeLanguageDLL(loaded[0]), 1); // frees its slot
    // The refusal above did not unload the ninth handle; it can be registered as soon as a slot is
    // free.
    EXPECT_EQ(VQSetMultiinfTable(loaded[8], "LangTestMulti.dll"), loaded[8]);
    for (int i = 1; i < 9; ++i) {
        VQFreeLanguageDLL(loaded[i]);
    }
    // A value that is no module handle must be refused, not used.
    EXPECT_EQ(VQSetMultiinfTable(reinterpret_cast<HMODULE>(16), "x"), nullptr);
    linkModule("gradix");
    HMODULE notLanguage = os::loadModule("gradix.dll");
    ASSERT_NE(notLanguage, nullptr);
    EXPECT_EQ(VQSetMultiinfTable(notLanguage, "gradix.dll"), nullptr);
    // A refused module was never registered and stays the caller's, so it is freed through the
    // platform loader.
    os::freeModule(notLanguage);
}

TEST_F(Langload, HelpFileNames) {
    struct Case {
        const char* lang;
        std::vector<std::string> files;
        const char* pattern;
        BOOL found;
        const char* name;
    };
    // The files are looked for in the order of the candidate names. When none exists the answer is
    // 0, yet the buffer holds the last name tried, the LOC one; a pattern that breaks the rule
    // leaves an empty name.
    const Case cases[] = {
        {"de_DE.UTF-8", {"BrisoltDEU.chm", "BrisoltENU.chm"}, "Brisolt%s.chm", 1, "BrisoltDEU.chm"},
        {"de_DE.UTF-8", {"BrisoltENU.chm"}, "Brisolt%s.chm", 1, "BrisoltENU.chm"},
        {"ja_JP.UTF-8", {"BrisoltEN.hlp"}, "Brisolt%s.hlp", 1, "BrisoltEN.hlp"},
        {"C", {}, "Brisolt%s.hlp", 0, "BrisoltLOC.hlp"},
        {"C", {"BrisoltENU.chm"}, "../Brisolt%s.chm", 0, ""},
    };
    for (const Case& c : cases) {
        setLocale(c.lang);
        // Empties the whole folder, since help files of an earlier case would be found by a later
        // one.
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            fs::remove(entry.path());
        }
        for (const std::string& f : c.files) {
            touch(f);
        }
        char out[260];
        // The filler shows that the call writes the terminator itself, and the empty name for a
        // refused pattern too.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(VQGetHelpFileName(c.pattern, out), c.found) << c.pattern;
        EXPECT_STREQ(out, c.name) << c.pattern;
    }
    EXPECT_EQ(VQGetHelpFileName("Brisolt%s.chm", nullptr), 0);
}

// A dialog builder that records what it is given.
struct RecordingBuilder {
    // Counts create and run together, so a test can prove that the builder was not reached.
    int calls = 0;
    int templateId = 0;
    std::string xml;
    HWND parent = nullptr;
    intptr_t initParam = 0;

    void record(const VQ_DIALOG_TEMPLATE* d, HWND p, intptr_t param) {
        ++calls;
        templateId = d->id;
        // Copies the XML by its size, so that the test can look at it after the call has returned.
        xml.assign(d->uiXml, d->uiXmlSize);
        parent = p;
        initParam = param;
    }
    static HWND create(void* self, HMODULE, const VQ_DIALOG_TEMPLATE* d, HWND parent, VQ_DLGPROC,
                       intptr_t param) {
        static_cast<RecordingBuilder*>(self)->record(d, parent, param);
        // A made-up handle that is only compared; it shows that the builder's result reaches the
        // caller unchanged, as the 7 of run does.
        return reinterpret_cast<HWND>(uintptr_t{0x1234});
    }
    static intptr_t run(void* self, HMODULE, const VQ_DIALOG_TEMPLATE* d, HWND parent, VQ_DLGPROC,
                        intptr_t param) {
        static_cast<RecordingBuilder*>(self)->record(d, parent, param);
        return 7;
    }
};

// Only fills the argument: RecordingBuilder ignores the procedure it is given.
intptr_t noProc(HWND, UINT, uintptr_t, intptr_t) {
    return 0;
}

TEST_F(Langload, DialogsAreBuiltByTheHostsBuilder) {
    linkEnglish();
    HMODULE dialogs = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
    ASSERT_NE(dialogs, nullptr);
    HWND parent = reinterpret_cast<HWND>(uintptr_t{0x99});

    // Without a builder the template is found but nothing is created.
    EXPECT_EQ(VQLanguageDialogBox(nullptr, dialogs, intResource(110), parent, noProc), -1);
    // Creating answers null both without a builder and without a template; only the dialog box
    // tells them apart, with -1 and 0.
    EXPECT_EQ(VQLanguageCreateDialog(nullptr, dialogs, intResource(110), parent, noProc), nullptr);

    RecordingBuilder recorder;
    const VQ_DIALOG_BUILDER builder{&recorder, &RecordingBuilder::create, &RecordingBuilder::run};
    // The setting outlasts this scope while the recorder is a local, so the builder has to be
    // taken back before the test ends.
    VQSetDialogBuilder(&builder);
    EXPECT_EQ(VQLanguageDialogBoxParam(nullptr, dialogs, intResource(110), parent, noProc, 42), 7);
    EXPECT_EQ(recorder.templateId, 110);
    EXPECT_EQ(recorder.initParam, 42);
    EXPECT_EQ(recorder.parent, parent);
    EXPECT_NE(recorder.xml.find("AboutDialog"), std::string::npos);
    EXPECT_EQ(VQLanguageCreateDialog(nullptr, dialogs, "#112", parent, noProc),
              reinterpret_cast<HWND>(uintptr_t{0x1234}));
    EXPECT_EQ(recorder.templateId, 112);
    // The form without a parameter passes 0, which replaces the 42 recorded before.
    EXPECT_EQ(recorder.initParam, 0);

    // A missing template never reaches the builder.
    EXPECT_EQ(VQLanguageDialogBox(nullptr, dialogs, intResource(4321), parent, noProc), 0);
    EXPECT_EQ(VQLanguageCreateDialogParam(nullptr, dialogs, intResource(4321), parent, noProc, 1),
              nullptr);
    // The two calls are the box for 110 and the creation of 112; the two look-ups of 4321 added
    // none.
    EXPECT_EQ(recorder.calls, 2);
    VQSetDialogBuilder(nullptr);
    VQFreeLanguageDLL(dialogs);
}

// Runs without the fixture, so the library comes from the real suite folder and not from a folder
// of links.
TEST(LangloadExports, ResolveFromTheSuiteFolder) {
    os::Module module("langload.dll");
    ASSERT_TRUE(module) << os::moduleLoadError();
    for (const char* name :
         {"VQLoadLanguageDLL", "VQGetHelpFileName", "VQFreeLanguageDLL", "VQSetMultiinfTable",
          "VQLoadString", "VQLoadMenu", "VQLanguageCreateDialog", "VQLanguageCreateDialogParam",
          "VQLanguageDialogBox", "VQLanguageDialogBoxParam", "VQGetLungResID", "VQFindFirstRes",
          "DllEntryPoint", "VQGetDialogTemplate", "VQSetDialogBuilder"}) {
        EXPECT_NE(module.symbol<void*>(name), nullptr) << name;
    }
    // A name that is not exported must not resolve; this also shows that the look-ups above can
    // fail.
    EXPECT_EQ(module.symbol<void*>("langload_internal"), nullptr);
}

} // namespace
