// Where settings and data files of the suite folder are read and written: the lookup through the
// user's folder, the machine's defaults and the suite folder; and the profile functions and the
// machine's key store on an installed-like suite (the built one, never written), whose writes
// land in the user's copies.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/atomic-file.h"
#include "platform/os/lasterror.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/runtime.h"
#include "test-util.h"

namespace fs = std::filesystem;
namespace os = platform::os;
using os::test::ScopedEnv;
using os::test::TempFolder;

namespace {

unsigned modeOf(const fs::path& file) {
    struct stat st = {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SettingsLookup : public testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& folder : {user(), machine(), suite()}) {
            fs::create_directories(folder);
        }
    }
    fs::path user() const { return m_dir / "home" / "veririd"; }
    fs::path machine() const { return m_dir / "etc" / "veririd"; }
    fs::path suite() const { return m_dir / "usr" / "lib" / "veririd"; }
    os::SettingsFolders folders() const { return {user(), machine(), suite(), false}; }

    TempFolder m_dir;
};

// A settings file is read from the first folder that holds it and always written as the user's.
TEST_F(SettingsLookup, TheFirstFolderHoldingTheFileIsReadTheUsersIsWritten) {
    struct Case {
        bool inUser, inMachine, inSuite;
        const char* readFrom; // "user", "machine" or "suite"
    };
    const Case cases[] = {
        {true, true, true, "user"},      {false, true, true, "machine"},
        {false, false, true, "suite"},   {true, false, true, "user"},
        {false, true, false, "machine"}, {false, false, false, "suite"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Settings" + std::to_string(n++) + ".ini";
        if (c.inUser) {
            ASSERT_TRUE(os::writeFileAtomically(user() / name, "[a]\n"));
        }
        if (c.inMachine) {
            ASSERT_TRUE(os::writeFileAtomically(machine() / name, "[a]\n"));
        }
        if (c.inSuite) {
            ASSERT_TRUE(os::writeFileAtomically(suite() / name, "[a]\n"));
        }
        const fs::path expected = std::string(c.readFrom) == "user"      ? user() / name
                                  : std::string(c.readFrom) == "machine" ? machine() / name
                                                                         : suite() / name;
        // By its bare name and by its path in the suite folder (as built from the folder).
        for (const fs::path& asked : {fs::path(name), suite() / name, suite() / "." / name}) {
            const os::SettingsFile file = os::resolveSettingsFile(asked, folders());
            EXPECT_EQ(file.read, expected) << asked;
            EXPECT_EQ(file.write, user() / name) << asked;
        }
    }
}

TEST_F(SettingsLookup, PathsOutsideTheSuiteFolderStandAsTheyAre) {
    ASSERT_TRUE(os::writeFileAtomically(user() / "a.svg", "user's"));
    ASSERT_TRUE(os::writeFileAtomically(user() / "x.ini", "user's"));
    for (const fs::path& path : {suite() / "images" / "a.svg", machine() / "x.ini",
                                 fs::path("relative/x.ini"), fs::path("/elsewhere/x.ini")}) {
        const os::SettingsFile file = os::resolveSettingsFile(path, folders());
        EXPECT_EQ(file.read, path);
        EXPECT_EQ(file.write, path);
    }
}

TEST_F(SettingsLookup, AFolderOfItsOwnOrAUserWithoutFolder) {
    ASSERT_TRUE(os::writeFileAtomically(user() / "x.ini", "user's"));
    ASSERT_TRUE(os::writeFileAtomically(machine() / "x.ini", "machine's"));
    // A suite folder that keeps its files (a test's or a run's own) reads and writes them there.
    os::SettingsFolders own = folders();
    own.inPlace = true;
    os::SettingsFile file = os::resolveSettingsFile("x.ini", own);
    EXPECT_EQ(file.read, suite() / "x.ini");
    EXPECT_EQ(file.write, suite() / "x.ini");
    // Without a folder of the user's the defaults are read, and nothing can be written.
    os::SettingsFolders homeless = folders();
    homeless.user.clear();
    file = os::resolveSettingsFile("x.ini", homeless);
    EXPECT_EQ(file.read, machine() / "x.ini");
    EXPECT_TRUE(file.write.empty());
}

TEST(SettingsFolders, FollowTheEnvironment) {
    TempFolder config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    {
        ScopedEnv suite("VERIRID_SUITE_DIR", nullptr);
        const os::SettingsFolders folders = os::settingsFolders();
        EXPECT_EQ(folders.user, config / "veririd");
        EXPECT_EQ(folders.machine, fs::path("/etc/veririd"));
        EXPECT_EQ(fs::canonical(folders.suite), fs::canonical(SUITE_DIR));
        EXPECT_FALSE(folders.inPlace);
        // Reads make nothing; a write path makes the user's folder, private.
        EXPECT_EQ(os::settingsReadPath("Brisolt.ini"), folders.suite / "Brisolt.ini");
        EXPECT_FALSE(fs::exists(config / "veririd"));
        EXPECT_EQ(os::settingsWritePath("Brisolt.ini"), config / "veririd" / "Brisolt.ini");
        EXPECT_EQ(modeOf(config / "veririd"), 0700u);
    }
    TempFolder own;
    ScopedEnv suite("VERIRID_SUITE_DIR", own.path().c_str());
    const os::SettingsFolders folders = os::settingsFolders();
    EXPECT_TRUE(folders.inPlace);
    EXPECT_EQ(folders.suite, own.path());
    EXPECT_EQ(os::settingsWritePath("Brisolt.ini"), own / "Brisolt.ini");
}

// The built suite stands for an installed one: its files are read, never written.
class InstalledSuite : public testing::Test {
protected:
    fs::path shipped(const std::string& name) const { return fs::path(SUITE_DIR) / name; }
    fs::path users(const std::string& name) const { return m_config / "veririd" / name; }

    ScopedEnv m_suite{"VERIRID_SUITE_DIR", nullptr};
    ScopedEnv m_machineStore{"VERIRID_MACHINE_REGISTRY", nullptr};
    TempFolder m_config;
    ScopedEnv m_xdg{"XDG_CONFIG_HOME", m_config.path().c_str()};
};

TEST_F(InstalledSuite, AProfileWriteMakesTheUsersCopyOfTheShippedFile) {
    const std::string before = os::readWholeFile(shipped("Brisolt.ini")).value();
    const std::string subnet =
        os::profileString("Brisolt.ini", "PrinterDiscovery_Info", "LocalSubnet");
    ASSERT_FALSE(subnet.empty());

    // A write that changes nothing makes no copy: the file keeps following the shipped one.
    ASSERT_TRUE(os::setProfileValue("Brisolt.ini", "PrinterDiscovery_Info", "LocalSubnet", subnet));
    EXPECT_FALSE(fs::exists(users("Brisolt.ini")));

    ASSERT_TRUE(os::setProfileValue((fs::path(SUITE_DIR) / "Brisolt.ini").string(),
                                    "PrinterDiscovery_Info", "DiscoveryIPAddress", "192.0.2.7"));
    EXPECT_EQ(os::profileString("Brisolt.ini", "printerdiscovery_info", "discoveryipaddress"),
              "192.0.2.7");
    EXPECT_EQ(os::readWholeFile(shipped("Brisolt.ini")), before);
    EXPECT_EQ(modeOf(users("Brisolt.ini")), 0600u);
    // The copy is the shipped file with that one line changed.
    std::string expected = before;
    const std::string line = "DiscoveryIPAddress=";
    const size_t at = expected.find(line);
    ASSERT_NE(at, std::string::npos);
    expected.insert(at + line.size(), "192.0.2.7");
    EXPECT_EQ(os::readWholeFile(users("Brisolt.ini")), expected);

    // A file the suite does not ship is made in the user's folder.
    ASSERT_TRUE(os::setProfileValue("Kept.ini", "S", "K", "v"));
    EXPECT_TRUE(fs::exists(users("Kept.ini")));
    EXPECT_FALSE(fs::exists(shipped("Kept.ini")));
}

TEST_F(InstalledSuite, TheMachinesStoreChangesAsTheUsersCopy) {
    namespace reg = os::registry;
    const std::string key = "Software\\Veririd\\settings-test";
    ASSERT_TRUE(reg::setValue(os::Hive::LocalMachine, key, "Timeout", os::RegistryValue::dword(7)));
    EXPECT_EQ(reg::getValue(os::Hive::LocalMachine, key, "timeout")->asDword(), 7u);
    EXPECT_TRUE(fs::exists(users("registry-machine.ini")));
    EXPECT_EQ(modeOf(users("registry-machine.ini")), 0600u);
    EXPECT_FALSE(fs::exists(shipped("registry-machine.ini")));
}

} // namespace
