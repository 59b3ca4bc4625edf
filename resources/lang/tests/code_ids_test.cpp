// The id tables (ids/*.ids), which the consistency test checks against every language shipped,
// hold every string and page the code names through lang/ids.h; and langpack names the ids of
// that header from the sources, refuses sources it cannot name, and packs the same module with
// names as without.
#include <gtest/gtest.h>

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

// The names of lang/ids.h: kString<Name> and kPage<Name> with their ids.
std::map<std::string, Named> headerNames() {
    std::map<std::string, Named> names;
    const std::string text = readAll(LANG_IDS_HEADER);
    const std::regex constant(R"(inline constexpr int (k(String|Page)\w+) = (\d+);)");
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
        names[(*it)[1]] = {(*it)[2] == "String" ? "string" : "dialog", std::stoi((*it)[3])};
    }
    return names;
}

std::set<Named> tableIds() {
    std::set<Named> ids;
    for (const auto& entry : fs::directory_iterator(LANG_IDS_DIR)) {
        std::istringstream lines(readAll(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string what;
            int id = 0;
            if (words >> what >> id && (what == "string" || what == "dialog")) {
                ids.insert({what, id});
            }
        }
    }
    return ids;
}

TEST(LanguageIds, EveryIdTheCodeNamesIsInAnIdTable) {
    const std::map<std::string, Named> names = headerNames();
    ASSERT_FALSE(names.empty());
    const std::set<Named> tables = tableIds();
    const std::regex use(R"(lang::(k(?:String|Page)\w+))");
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
            auto named = names.find((*m)[1]);
            if (named == names.end()) {
                ADD_FAILURE() << where << ": " << (*m)[1] << " is in no language module";
                continue;
            }
            EXPECT_EQ(tables.count(named->second), 1u)
                << where << ": " << (*m)[1] << " (" << named->second.first << " "
                << named->second.second << ") is in no ids/*.ids table";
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

TEST_F(Langpack, RefusesASourceItCannotName) {
    const struct {
        const char* name;
        std::string strings;
        std::vector<std::string> templates;
        const char* says;
    } cases[] = {
        {"no name",
         "5 \"Scan Profiles\"\n",
         {"110-about.ui"},
         "strings-a.txt:1: the string has no name"},
        {"a name twice",
         "5 Title \"Scan\"\n6 Title \"Other\"\n",
         {"110-about.ui"},
         "strings-a.txt:2: kStringTitle is named in"},
        {"not a name", "5 9Title \"Scan\"\n", {"110-about.ui"}, "\"9Title\" is not a name"},
        {"a page without words",
         "5 Title \"Scan\"\n",
         {"110.ui"},
         "110.ui: the template's file name has no words"},
        {"a page name twice",
         "5 Title \"Scan\"\n",
         {"110-about.ui", "111-about.ui"},
         "kPageAbout is named in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sources = file("strings-a.txt", c.strings);
        for (const std::string& name : c.templates) {
            sources += " " + file(name, kTemplate);
        }
        const Packed packed = run("--ids-header " + (m_dir / "ids.h").string() + " " + sources);
        EXPECT_NE(packed.status, 0) << packed.output;
        EXPECT_NE(packed.output.find(c.says), std::string::npos) << packed.output;
        for (const std::string& name : c.templates) {
            fs::remove(m_dir / name);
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
