// The INI dialect on an installed-like suite folder (the built one, never written): a write that
// changes a shipped file goes to the user's copy, made from the shipped file; reads then see the
// copy, by name and by path; a write that changes nothing, or names a file shipped nowhere,
// makes no file.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test-support.h"
#include "tools/ini.h"

namespace fs = std::filesystem;
using tools_test::readFile;

namespace {

// Sets or clears an environment variable for the scope.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvFor() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class UserCopy : public ::testing::Test {
protected:
    std::string shipped(const char* name) const { return (fs::path(SUITE_DIR) / name).string(); }
    std::string users(const char* name) const {
        return (m_config.path() / "veririd" / name).string();
    }

    EnvFor m_suite{"VERIRID_SUITE_DIR", nullptr};
    tools_test::TempDir m_config;
    EnvFor m_xdg{"XDG_CONFIG_HOME", m_config.path().c_str()};
};

} // namespace

TEST_F(UserCopy, AChangeOfAShippedFileGoesToTheUsersCopy) {
    const std::string before = readFile(shipped("Corvane.ini"));
    char version[32] = {};
    ASSERT_GT(
        GetFileValueString("Corvane.ini", "Common_Info", "Version", "", version, sizeof version),
        0);

    // Unchanged: no copy, the file keeps following the shipped one.
    EXPECT_EQ(WriteFileValueString("Corvane.ini", "Common_Info", "Version", version), 1);
    EXPECT_FALSE(fs::exists(users("Corvane.ini")));

    EXPECT_EQ(WriteFileValueInt("Corvane.ini", "Common_Info", "WindowPos_Left", 321), 1);
    EXPECT_EQ(GetFileValueInt("Corvane.ini", "Common_Info", "WindowPos_Left", 0), 321);
    EXPECT_EQ(
        GetPrivateProfileIntEx("Common_Info", "WindowPos_Left", 0, shipped("Corvane.ini").c_str()),
        321);
    EXPECT_EQ(readFile(shipped("Corvane.ini")), before);
    struct stat st = {};
    ASSERT_EQ(::stat(users("Corvane.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The copy is the shipped file with that one value changed.
    std::string expected = before;
    const size_t line = expected.find("\r\nWindowPos_Left=");
    ASSERT_NE(line, std::string::npos);
    const size_t end = expected.find("\r\n", line + 2);
    expected.replace(line, end - line, "\r\nWindowPos_Left=321");
    EXPECT_EQ(readFile(users("Corvane.ini")), expected);

    // A read-change-write goes on from the copy.
    EXPECT_EQ(WriteFileValueStringIf("Corvane.ini", "Common_Info", "WindowPos_Left", "321", "5"),
              1);
    EXPECT_EQ(GetFileValueInt("Corvane.ini", "Common_Info", "WindowPos_Left", 0), 5);
}

// A user's copy that another program makes or removes is read from the next read on.
TEST_F(UserCopy, ReadsFollowAUsersCopyMadeAndRemovedOutsideTheProcess) {
    char version[32] = {};
    ASSERT_GT(
        GetFileValueString("Corvane.ini", "Common_Info", "Version", "", version, sizeof version),
        0);
    fs::create_directories(fs::path(users("Corvane.ini")).parent_path());
    tools_test::writeFile(users("Corvane.ini"), "[Common_Info]\r\nVersion=user's\r\n");
    char out[32] = {};
    EXPECT_GT(GetFileValueString("Corvane.ini", "Common_Info", "Version", "", out, sizeof out), 0);
    EXPECT_STREQ(out, "user's");
    EXPECT_GT(GetPrivateProfileStrEx("Common_Info", "Version", "", out, sizeof out,
                                     shipped("Corvane.ini").c_str()),
              0);
    EXPECT_STREQ(out, "user's");
    fs::remove(users("Corvane.ini"));
    EXPECT_GT(GetFileValueString("Corvane.ini", "Common_Info", "Version", "", out, sizeof out), 0);
    EXPECT_STREQ(out, version);
}

TEST_F(UserCopy, AFileShippedNowhereIsNotMade) {
    EXPECT_EQ(WriteFileValueString("NotShipped.ini", "Common_Info", "Key", "v"), 0);
    EXPECT_FALSE(fs::exists(users("NotShipped.ini")));
    EXPECT_FALSE(fs::exists(shipped("NotShipped.ini")));
}
