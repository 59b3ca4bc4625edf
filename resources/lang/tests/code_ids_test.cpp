// The id tables (ids/*.ids), which the consistency test checks against every language shipped,
// hold every string, page and control the code names through lang/ids.h; and langpack names the
// ids of that header from the sources, refuses sources it cannot name, and packs the same module
// with names as without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Named = std::pair<std::string, int>; // "string" or "dialog", id

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The names of lang/ids.h: kString<Name> and kPage<Name> with their ids, kControl<Name> with
// the pages that hold it (each a "control <page>" entry with the control's id).
std::multimap<std::string, Named> headerNames() {
    std::multimap<std::string, Named> names;
    const std::string text = readAll(LANG_IDS_HEADER);
    const std::regex constant(R"(inline constexpr int (k(String|Page)\w+) = (\d+);)");
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
        names.insert({(*it)[1], {(*it)[2] == "String" ? "string" : "dialog", std::stoi((*it)[3])}});
    }
    const std::regex control(R"(inline constexpr int (kControl\w+) = (\d+); //((?: \d+)+))");
    for (std::sregex_iterator it(text.begin(), text.end(), control), end; it != end; ++it) {
        std::istringstream pages((*it)[3]);
        for (int page = 0; pages >> page;) {
            names.insert({(*it)[1], {"control " + std::to_string(page), std::stoi((*it)[2])}});
        }
    }
    return names;
}

// The entries of the id tables: {"string", id}, {"dialog", id}, {"control <page>", id}.
std::set<Named> tableIds() {
    std::set<Named> ids;
    for (const auto& entry : fs::directory_iterator(LANG_IDS_DIR)) {
        std::istringstream lines(readAll(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string what;
            int id = 0;
            if (!(words >> what >> id)) {
                continue;
            }
            if (what == "string" || what == "dialog") {
                ids.insert({what, id});
            } else if (int control = 0; what == "control" && words >> control) {
                ids.insert({"control " + std::to_string(id), control});
            }
        }
    }
    return ids;
}

// A control name stands for its id on several pages: one of them must list it.
TEST(LanguageIds, EveryIdTheCodeNamesIsInAnIdTable) {
    const std::multimap<std::string, Named> names = headerNames();
    ASSERT_FALSE(names.empty());
    const std::set<Named> tables = tableIds();
    const std::regex use(R"(lang::(k(?:String|Page|Control)\w+))");
    size_t uses = 0;
    const fs::path root = SUITE_SOURCE_DIR;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending(); // build folders and the repository's own
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        const std::string text = readAll(it->path());
        for (std::sregex_iterator m(text.begin(), text.end(), use), end; m != end; ++m) {
            ++uses;
            const std::string where = fs::relative(it->path(), root).string();
            const auto [first, last] = names.equal_range((*m)[1]);
            if (first == last) {
                ADD_FAILURE() << where << ": " << (*m)[1] << " is in no language module";
                continue;
            }
            EXPECT_TRUE(std::any_of(first, last,
                                    [&](const auto& n) { return tables.count(n.second) == 1; }))
                << where << ": " << (*m)[1] << " (" << first->second.first << " "
                << first->second.second << ") is in no ids/*.ids table";
        }
    }
    EXPECT_GT(uses, 0u);
}

// langpack run on files of a temp folder; its exit code and what it printed.
struct Packed {
    int status;
    std::string output;
};

class Langpack : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("langpack-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string file(const std::string& name, const std::string& text) {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    Packed run(const std::string& arguments) {
        const std::string log = (m_dir / "log").string();
        const int status =
            std::system((std::string(LANGPACK) + " " + arguments + " >" + log + " 2>&1").c_str());
        return {status, readAll(log)};
    }

    fs::path m_dir;
};

const char kTemplate[] = "<ui><widget class=\"QDialog\" name=\"d\"/></ui>";

// A template whose controls are {class, widget name (empty: none), ctrlId}.
struct Widget {
    const char* className;
    const char* name;
    int id;
};
std::string dialog(std::initializer_list<Widget> widgets) {
    std::string xml = "<ui><widget class=\"QDialog\" name=\"d\">";
    for (const Widget& w : widgets) {
        xml += std::string("<widget class=\"") + w.className + "\"" +
               (*w.name ? std::string(" name=\"") + w.name + "\"" : std::string()) +
               "><property name=\"ctrlId\" stdset=\"0\"><number>" + std::to_string(w.id) +
               "</number></property></widget>";
    }
    return xml + "</widget></ui>";
}

TEST_F(Langpack, TheHeaderNamesEachStringByItsLineAndEachPageByItsFileName) {
    const std::string strings = file("strings-a.txt", "# texts\n3002 Warning \"Warning\"\n"
                                                      "150 EmailAddressListPage \"Page %d\"\n");
    const std::string page = file("134-pin-entry.ui", kTemplate);
    const std::string header = (m_dir / "ids.h").string();
    ASSERT_EQ(run("--ids-header " + header + " " + strings + " " + page).status, 0);
    const std::string text = readAll(header);
    EXPECT_NE(text.find("inline constexpr int kStringEmailAddressListPage = 150;\n"
                        "inline constexpr int kStringWarning = 3002;\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("inline constexpr int kPagePinEntry = 134;"), std::string::npos) << text;
}

// A control is named by its widget (the "_" of a name dropped, the letter after it in upper case),
// by its class and id when the widget has none; a name on several pages is one constant that
// lists them.
TEST_F(Langpack, TheHeaderNamesEachControlByItsWidget) {
    const std::string strings = file("strings-a.txt", "5 Title \"Scan\"\n");
    const std::string entry = file("129-entry.ui", dialog({{"QPushButton", "okButton", 1000},
                                                           {"QLineEdit", "name_edit_2", 1050},
                                                           {"QCheckBox", "", 1060}}));
    const std::string group =
        file("130-group.ui", dialog({{"QPushButton", "okButton", 1000}, {"QLabel", "", 1060}}));
    const std::string header = (m_dir / "ids.h").string();
    const Packed packed = run("--ids-header " + header + " " + strings + " " + entry + " " + group);
    ASSERT_EQ(packed.status, 0) << packed.output;
    const std::string text = readAll(header);
    for (const char* line : {"inline constexpr int kControlOkButton = 1000; // 129 130\n",
                             "inline constexpr int kControlNameEdit2 = 1050; // 129\n",
                             "inline constexpr int kControlCheckBox1060 = 1060; // 129\n",
                             "inline constexpr int kControlLabel1060 = 1060; // 130\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
}

TEST_F(Langpack, RefusesASourceItCannotName) {
    const struct {
        const char* name;
        std::string strings;
        std::vector<std::pair<std::string, std::string>> templates; // file name, content
        const char* says;
    } cases[] = {
        {"no name",
         "5 \"Scan Profiles\"\n",
         {{"110-about.ui", kTemplate}},
         "strings-a.txt:1: the string has no name"},
        {"a name twice",
         "5 Title \"Scan\"\n6 Title \"Other\"\n",
         {{"110-about.ui", kTemplate}},
         "strings-a.txt:2: kStringTitle is named in"},
        {"not a name",
         "5 9Title \"Scan\"\n",
         {{"110-about.ui", kTemplate}},
         "\"9Title\" is not a name"},
        {"a page without words",
         "5 Title \"Scan\"\n",
         {{"110.ui", kTemplate}},
         "110.ui: the template's file name has no words"},
        {"a page name twice",
         "5 Title \"Scan\"\n",
         {{"110-about.ui", kTemplate}, {"111-about.ui", kTemplate}},
         "kPageAbout is named in"},
        {"a control name for two ids",
         "5 Title \"Scan\"\n",
         {{"110-about.ui", dialog({{"QPushButton", "okButton", 1000}})},
          {"111-other.ui", dialog({{"QPushButton", "okButton", 1001}})}},
         "kControlOkButton is control 1001 here but 1000 in"},
        {"a widget name that makes no name",
         "5 Title \"Scan\"\n",
         {{"110-about.ui", dialog({{"QPushButton", "2nd", 1000}})}},
         "the widget of ctrlId 1000 is named \"2nd\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sources = file("strings-a.txt", c.strings);
        for (const auto& [name, xml] : c.templates) {
            sources += " " + file(name, xml);
        }
        const Packed packed = run("--ids-header " + (m_dir / "ids.h").string() + " " + sources);
        EXPECT_NE(packed.status, 0) << packed.output;
        EXPECT_NE(packed.output.find(c.says), std::string::npos) << packed.output;
        for (const auto& template_ : c.templates) {
            fs::remove(m_dir / template_.first);
        }
    }
}

// The names are for the code only: a module packed from named strings is the one packed from the
// same strings without names.
TEST_F(Langpack, NamesLeaveTheModuleAsItWas) {
    const std::string named = file("strings-named.txt", "5 Title \"Scan \\\"Profiles\\\"\"\n"
                                                        "6  Version\t\"Version %s\"\n");
    const std::string bare = file("strings-bare.txt", "5 \"Scan \\\"Profiles\\\"\"\n"
                                                      "6 \"Version %s\"\n");
    const std::string a = (m_dir / "a.cpp").string();
    const std::string b = (m_dir / "b.cpp").string();
    ASSERT_EQ(run(a + " --language 0x409 " + named).status, 0);
    ASSERT_EQ(run(b + " --language 0x409 " + bare).status, 0);
    EXPECT_EQ(readAll(a), readAll(b));
    EXPECT_NE(readAll(a).find("Version %s"), std::string::npos);
}

} // namespace
