// The password-command library: jobs in the configured mode, the two-step size contract, and
// its exports as the callers find them in the suite folder.
#include "cmdmaker/cmdmaker.h"

#include "platform/os/loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the two command builders byte for byte against hand-built jobs. The ModeSetting fixture
// points VERIRID_SUITE_DIR at a temporary folder, so each test picks the mode through the
// cmdmaker.ini it writes there, or through its absence. The helpers certify and setting ask for
// the size first and then fill a buffer of that size, returning the job as a string. A test must
// call useIni before either helper, because the mode decides both the length and the content of
// the job.
const std::string kUel = "\x1B%-12345X";
const std::string kLine = "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=";

// A suite folder of the test's own that holds only cmdmaker.ini with the given text.
class ModeSetting : public testing::Test {
protected:
    // The variable belongs to the whole process, so it is cleared here to keep one test's folder
    // from reaching the next. The folder is empty only when useIni was not called, and then there
    // is nothing to remove.
    void TearDown() override {
        unsetenv("VERIRID_SUITE_DIR");
        if (!m_folder.empty()) {
            fs::remove_all(m_folder);
        }
    }
    // Empty content creates the folder without an ini file, which is how a test asks for the
    // default mode. A second call in the same test reuses the folder and overwrites the file.
    void useIni(const std::string& content) {
        m_folder = fs::temp_directory_path() / ("cmdmaker-test-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        if (!content.empty()) {
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before the library can look for it.
            std::ofstream(m_folder / "cmdmaker.ini") << content;
        }
        setenv("VERIRID_SUITE_DIR", m_folder.c_str(), 1);
    }

private:
    fs::path m_folder;
};

// Both steps as the callers make them.
std::string certify(const std::string& pw) {
    // The null buffer makes the first call a size query: it must return 0 and put a positive size
    // in size. The second call returns the length written. An empty result stands for a failure of
    // either step.
    int size = 0;
    if (MakePasswordCertificationCommnad(pw.data(), static_cast<int>(pw.size()), nullptr, &size) !=
            0 ||
        size <= 0) {
        return {};
    }
    std::vector<BYTE> out(static_cast<size_t>(size));
    const int len =
        MakePasswordCertificationCommnad(pw.data(), static_cast<int>(pw.size()), out.data(), &size);
    return len > 0 ? std::string(reinterpret_cast<char*>(out.data()), len) : std::string();
}

std::string setting(const std::string& oldPw, const std::string& newPw) {
    int size = 0;
    // The return value is not checked here; a size left at 0 is what marks the failure.
    MakePasswordSettingCommnad(oldPw.data(), static_cast<int>(oldPw.size()), newPw.data(),
                               static_cast<int>(newPw.size()), nullptr, &size);
    if (size <= 0) {
        return {};
    }
    std::vector<BYTE> out(static_cast<size_t>(size));
    const int len =
        MakePasswordSettingCommnad(oldPw.data(), static_cast<int>(oldPw.size()), newPw.data(),
                                   static_cast<int>(newPw.size()), out.data(), &size);
    return len > 0 ? std::string(reinterpret_cast<char*>(out.data()), len) : std::string();
}

TEST_F(ModeSetting, ModeZeroJobsByteForByte) {
    useIni("[Password]\r\nMode = 0\r\n");
    // SIZE counts the bytes between the line end and the closing kUel: command 1, mode 0, length 5
    // and the five letters make 8. The explicit length 3 keeps the NUL inside the string, and
    // "admin" is a separate literal because \x05 followed by "ad" would be read as one longer hex
    // escape.
    EXPECT_EQ(certify("admin"),
              kUel + kLine + "8\r\n" + std::string("\x01\x00\x05", 3) + "admin" + kUel);
    // Command 2 carries both passwords, each behind its own length byte: 3 + 5 + 1 + 3 = 12.
    EXPECT_EQ(setting("admin", "n3w"), kUel + kLine + "12\r\n" + std::string("\x02\x00\x05", 3) +
                                           "admin" + "\x03" + "n3w" + kUel);
    // An empty password is certified like any other: a zero-length password.
    EXPECT_EQ(certify(""), kUel + kLine + "3\r\n" + std::string("\x01\x00\x00", 3) + kUel);
}

TEST_F(ModeSetting, DefaultModeObfuscatesThePassword) {
    useIni(""); // no cmdmaker.ini: mode 1
    const std::string job = certify("admin");
    // Mode 1 writes two bytes for each password byte, so the length byte is 10 (0x0A) for "admin"
    // and SIZE is 3 + 10 = 13.
    const std::string head = kUel + kLine + "13\r\n\x01\x01\x0A";
    ASSERT_EQ(job.size(), head.size() + 10 + kUel.size());
    ASSERT_EQ(job.substr(0, head.size()), head);
    std::string decoded;
    // The two bytes of a pair XOR to the password byte. The pairs are checked by decoding them, so
    // the test does not depend on which bytes were chosen.
    for (size_t i = 0; i < 5; ++i) {
        decoded.push_back(
            static_cast<char>(job[head.size() + 2 * i] ^ job[head.size() + 2 * i + 1]));
    }
    EXPECT_EQ(decoded, "admin");
    // The device library cuts the answer after the job line's CR: no CR inside the pairs.
    EXPECT_EQ(job.find('\r', head.size()), std::string::npos);
}

TEST_F(ModeSetting, FailuresGiveZeroAndSizeZero) {
    useIni("[Password]\nMode=2\n");
    // 99 is a marker: only a library that really writes 0 on failure passes the size checks.
    int size = 99;
    EXPECT_EQ(MakePasswordCertificationCommnad("pw", 2, nullptr, &size), 0);
    EXPECT_EQ(size, 0) << "a bad Mode setting is an error, not a mode";

    useIni("[Password]\nMode=1\n");
    const std::string tooLong(128, 'x'); // 256 bytes in mode 1: does not fit the length byte
    struct Case {
        const char* what;
        const char* pw;
        int len;
        bool sizeGiven;
    };
    const Case cases[] = {
        {"no password", nullptr, 2, true},
        {"negative length", "pw", -1, true},
        {"too long", tooLong.c_str(), 128, true},
    };
    // Each bad password goes to both exports. In the setting call it is the new password beside a
    // valid old one, so the second argument pair is checked too.
    for (const Case& c : cases) {
        size = 99;
        EXPECT_EQ(MakePasswordCertificationCommnad(c.pw, c.len, nullptr, &size), 0) << c.what;
        EXPECT_EQ(size, 0) << c.what;
        size = 99;
        EXPECT_EQ(MakePasswordSettingCommnad("old", 3, c.pw, c.len, nullptr, &size), 0) << c.what;
        EXPECT_EQ(size, 0) << c.what;
    }
    // With nowhere to put the size, the call must still return 0.
    EXPECT_EQ(MakePasswordCertificationCommnad("pw", 2, nullptr, nullptr), 0);
    // 127 bytes is the longest password mode 1 can carry, since 2 * 127 = 254 fits a length byte.
    // The payload is 4 + 254 + 254 = 512 bytes, hence three digits for SIZE, two bytes for the
    // line end and four for command, mode and the two lengths.
    EXPECT_EQ(setting(std::string(127, 'o'), std::string(127, 'n')).size(),
              kUel.size() + kLine.size() + 3 + 2 + 4 + 254 + 254 + kUel.size());
}

TEST(CmdmakerExports, ResolveFromTheSuiteFolder) {
    platform::os::Module module("cmdmaker.dll");
    // An assertion, because looking up symbols makes no sense when the module did not load.
    ASSERT_TRUE(module) << platform::os::moduleLoadError();
    for (const char* name : {"MakePasswordCertificationCommnad", "MakePasswordSettingCommnad"}) {
        EXPECT_NE(module.symbol<void*>(name), nullptr) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SUITE_DIR) / "cmdmaker.ini"));
}

} // namespace
