// System services: version and rights, times, folders, language, names, and the dialogs, help
// and browser calls through scripted UI services.
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/security.h"
#include "platform/ui/services.h"
#include "test-support.h"
#include "testsupport/scripted-ui.h"
#include "tools/system.h"

using tools_test::writeFile;

namespace {

// A made-up handle that is compared but never used as a window. It must be neither null nor -1,
// since the dialogs refuse -1 as owner.
HWND owner() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
}

// Splits the 64-bit count into its halves: 2^32 + 12,345,678 gives a high part of 1 and a low part
// of 12,345,678.
FILETIME fileTime(uint64_t value) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(value);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

} // namespace

TEST(SystemVersion, TheNtFamilyIsReported) {
    EXPECT_EQ(GetOSVer() >> 24, 0x03);
    EXPECT_EQ(GetOSVer(), OSVER_NT);
}

TEST(SystemVersion, AdministratorsAreTheMembersOfTheConfiguredGroup) {
    tools_test::TempDir dir;
    ::setenv("VERIRID_SUITE_DIR", dir.path().c_str(), 1);
    struct group* own = ::getgrgid(::getegid());
    // A group id may have no entry in the group database; the test must stop here, before gr_name
    // is read through a null pointer.
    ASSERT_NE(own, nullptr);
    writeFile(dir.file("platform.ini"),
              std::string("[Security]\nAdministratorGroup=") + own->gr_name + "\n");
    EXPECT_EQ(GetCurrentUserGroup(), USER_GROUP_ADMINS);
    // The same file is rewritten between two calls, so the group has to be read anew and not kept
    // from the first call.
    writeFile(dir.file("platform.ini"), "[Security]\nAdministratorGroup=no-such-group-xyz\n");
    // Root counts as an administrator whatever group is configured, so the expected result depends
    // on who runs the test.
    EXPECT_EQ(GetCurrentUserGroup(), ::geteuid() == 0 ? USER_GROUP_ADMINS : USER_GROUP_USERS);
    ::unsetenv("VERIRID_SUITE_DIR");
}

TEST(SystemTime, FileTimeDifferencesAreExact) {
    const uint64_t base = 132'000'000'000'000'000ull;
    // FILETIME counts units of 100 ns, so a minute is 600,000,000 of them and 900,000,000 make 1.5
    // minutes.
    EXPECT_DOUBLE_EQ(
        CalculateSubstructOfFILETIMEToMinute(fileTime(base + 900'000'000ull), fileTime(base)), 1.5);
    // The difference needs more than 32 bits: 4,307,312,974 units are about 430.73 seconds, while
    // subtracting the low halves alone would give about 1.23.
    const uint64_t apart = (1ull << 32) + 12'345'678ull;
    EXPECT_DOUBLE_EQ(CalculateSubstructOfFILETIMEToSecond(fileTime(base + apart), fileTime(base)),
                     static_cast<double>(apart) / 1e7);
    // The result is the first time minus the second and keeps its sign; an unsigned difference
    // would come out as a huge positive number.
    EXPECT_DOUBLE_EQ(
        CalculateSubstructOfFILETIMEToHour(fileTime(base), fileTime(base + 36'000'000'000ull)),
        -1.0);
}

TEST(SystemTime, SystemTimeAndFileTimeConvert) {
    SYSTEMTIME unixEpoch = {1970, 1, 0, 1, 0, 0, 0, 0};
    FILETIME t;
    ASSERT_EQ(CalculateSystemTimeToFileTime(&unixEpoch, &t), 1);
    // FILETIME starts in 1601: the 134,774 days up to 1970 at 864,000,000,000 units each make
    // exactly this number.
    EXPECT_EQ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime,
              116'444'736'000'000'000ull);
    SYSTEMTIME leap = {2024, 2, 0, 29, 23, 59, 58, 999};
    ASSERT_EQ(CalculateSystemTimeToFileTime(&leap, &t), 1);
    SYSTEMTIME back = {};
    ASSERT_EQ(CalculateFileTimeToSystemTime(&t, &back), 1);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    // The weekday went in as 0 and comes back as 4, so it is worked out from the date and the
    // input field is ignored.
    EXPECT_EQ(back.wDayOfWeek, 4); // a Thursday
    EXPECT_EQ(back.wHour, 23);
    EXPECT_EQ(back.wSecond, 58);
    EXPECT_EQ(back.wMilliseconds, 999);
    // 2023 has no 29 February; the date must be refused, not rolled over to 1 March.
    SYSTEMTIME bad = {2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_EQ(CalculateSystemTimeToFileTime(&bad, &t), 0);
    EXPECT_EQ(CalculateFileTimeToSystemTime(nullptr, &back), 0);
    SYSTEMTIME now = {};
    LocalTimeGet(&now);
    EXPECT_GE(now.wYear, 2024);
    LocalTimeGet(nullptr);
}

TEST(SystemFolders, CreateFolderWithOrWithoutATrailingSeparator) {
    tools_test::TempDir dir;
    const std::string parent = dir.path().string();
    EXPECT_EQ(CreateFolder(parent.c_str(), "x"), 1);
    EXPECT_EQ(CreateFolder((parent + "/").c_str(), "y"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("x")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("y")));
    // A folder that is already there counts as success, so callers can ask for it without checking
    // first.
    EXPECT_EQ(CreateFolder(parent.c_str(), "x"), 1);
    EXPECT_EQ(CreateFolder(parent.c_str(), std::string(250, 'n').c_str()), 0);
    // One level is created per call; a missing parent is an error and is not filled in.
    EXPECT_EQ(CreateFolder((parent + "/missing").c_str(), "z"), 0);

    char small[4];
    // Too small a buffer yields the size needed with the terminator, a large enough one the length
    // without it: a path of 10 characters gives 11, then 10.
    const UINT needed = GetSystemDirectoryEx(small, sizeof small);
    char out[64];
    EXPECT_EQ(GetSystemDirectoryEx(out, sizeof out), needed - 1);
    EXPECT_TRUE(std::filesystem::is_directory(out));
    // The kind of drive depends on the machine, so the test accepts anything above the two values
    // for unknown and for no such root.
    EXPECT_EQ(GetDriveTypeEx(dir.path().c_str()) >= DRIVE_REMOVABLE, true);
    EXPECT_EQ(GetDriveTypeEx(dir.file("none").c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveTypeEx(nullptr), static_cast<UINT>(DRIVE_UNKNOWN));
}

TEST(SystemLanguage, JapaneseAndTwoByteLocales) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(LanguageIsJapanese(), 1);
    EXPECT_EQ(LanguageIs2Byte(), 1);
    ::setenv("LANG", "ko_KR.UTF-8", 1);
    // LANG changes while the process runs, so the language must be looked up on each call. Korean
    // separates the two questions: two-byte, but not Japanese.
    EXPECT_EQ(LanguageIsJapanese(), 0);
    EXPECT_EQ(LanguageIs2Byte(), 1);
    ::setenv("LANG", "C", 1);
    EXPECT_EQ(LanguageIsJapanese(), 0);
    EXPECT_EQ(LanguageIs2Byte(), 0);
}

TEST(SystemNames, ComputerNameReportsTheSizeNeeded) {
    const std::string host = platform::os::hostName();
    if (host.empty()) {
        GTEST_SKIP() << "no host name";
    }
    // Without a dot, find returns npos and substr keeps the whole name.
    const std::string shortName = host.substr(0, host.find('.'));
    char out[256];
    DWORD size = 1;
    // The size variable carries the retry: the failed call stores the room needed, which the next
    // call takes as its capacity and replaces with the length. For "box.lan" that is 4, then 3.
    EXPECT_EQ(GetComputerNameExEx(out, &size), 0);
    EXPECT_EQ(size, shortName.size() + 1);
    ASSERT_EQ(GetComputerNameExEx(out, &size), 1);
    EXPECT_EQ(size, shortName.size());
    EXPECT_EQ(std::string(out), shortName);
    ASSERT_EQ(GetHostNameEx(out, sizeof out), 1);
    EXPECT_EQ(std::string(out), host);
    // One byte has room for the terminator alone, so the call fails rather than returning an empty
    // name as a success.
    EXPECT_EQ(GetHostNameEx(out, 1), 0);
    EXPECT_EQ(GetIPAddress(nullptr, 16), 0);
    int w = 0;
    EXPECT_EQ(GetDisplaySize(&w, nullptr), 0);
}

// GoogleTest builds the fixture anew for each test, so answers and recorded requests do not carry
// over. m_ui must stay declared before m_scoped, which refers to it and has to be destroyed first.
class SystemUi : public ::testing::Test {
protected:
    testsupport::ScriptedUi m_ui;
    platform::ui::ScopedUi m_scoped{m_ui};
};

TEST_F(SystemUi, FileDialogsPassTheRequestAndCopyTheChoice) {
    char path[64];
    m_ui.queueOpenFile(std::string("/home/u/list.csv"));
    ASSERT_EQ(DisplayFileOpenDialog(owner(), "csv", "list.csv", 0,
                                    "CSV files (*.csv)|*.csv|All files|*.*|", path, sizeof path),
              1);
    EXPECT_STREQ(path, "/home/u/list.csv");
    auto requests = m_ui.fileDialogs();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].owner, owner());
    // The filter text alternates descriptions and patterns, so it is cut at every second bar, and
    // the closing bar adds no empty entry.
    EXPECT_EQ(requests[0].filters,
              (std::vector<std::string>{"CSV files (*.csv)|*.csv", "All files|*.*"}));
    EXPECT_EQ(requests[0].defaultSuffix, "csv");
    EXPECT_EQ(requests[0].fileName, "list.csv");

    m_ui.queueSaveFile(std::nullopt);
    EXPECT_EQ(DisplayFileSaveDialog(owner(), "csv", "out.csv", 0, nullptr, path, sizeof path),
              DIALOG_CANCELLED);
    EXPECT_STREQ(path, "out.csv"); // the initial file is copied out first

    // The chosen path has 101 characters and the buffer 64 bytes. The caller is told the dialog
    // was cancelled instead of getting a shortened path that names another file.
    m_ui.queueOpenFile("/" + std::string(100, 'p'));
    EXPECT_EQ(DisplayFileOpenDialog(owner(), nullptr, nullptr, 0, nullptr, path, sizeof path),
              DIALOG_CANCELLED);
    // These refusals return the same value as a cancelled dialog, so the unchanged request count
    // is what proves that no dialog was shown.
    const auto asked = m_ui.fileDialogs().size();
    EXPECT_EQ(DisplayFileOpenDialog(reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), nullptr,
                                    nullptr, 0, nullptr, path, sizeof path),
              DIALOG_CANCELLED);
    EXPECT_EQ(DisplayFileOpenDialog(owner(), nullptr, nullptr, 0, nullptr, nullptr, 10),
              DIALOG_CANCELLED);
    EXPECT_EQ(m_ui.fileDialogs().size(), asked);
}

TEST_F(SystemUi, ExDialogsReturnTheFileTitle) {
    char path[64];
    char title[8];
    m_ui.queueSaveFile(std::string("/tmp/a.csv"));
    ASSERT_EQ(DisplayFileSaveDialogEx(owner(), "CSV|*.csv", "a.csv", path, sizeof path, title,
                                      sizeof title, "Export", "/tmp", 0, ".csv"),
              1);
    EXPECT_STREQ(title, "a.csv");
    auto request = m_ui.fileDialogs().back();
    EXPECT_EQ(request.title, "Export");
    EXPECT_EQ(request.folder, "/tmp");
    // The suffix was passed as ".csv"; its leading dot is dropped before the request is made.
    EXPECT_EQ(request.defaultSuffix, "csv");
    m_ui.queueOpenFile(std::string("/tmp/a-long-name.csv"));
    ASSERT_EQ(DisplayFileOpenDialogEx(owner(), nullptr, nullptr, path, sizeof path, title,
                                      sizeof title, nullptr, nullptr, 0, nullptr),
              1);
    // "a-long-name.csv" needs 16 bytes and the title buffer has 8. The title is left empty, not
    // cut, and the call still succeeds because the path itself fitted.
    EXPECT_STREQ(title, ""); // did not fit
}

TEST_F(SystemUi, FolderDialog) {
    char path[260];
    char name[260];
    m_ui.queueFolder(std::string("/home/u/exports"));
    ASSERT_EQ(GetFolderName(owner(), nullptr, name, "Choose", 0, path, 0), 1);
    EXPECT_STREQ(path, "/home/u/exports");
    EXPECT_STREQ(name, "exports");
    // A single folder was queued and the call above used it, so this dialog ends without a choice.
    EXPECT_EQ(GetFolderNameEx(owner(), nullptr, name, "Choose", 0, path, 0), DIALOG_CANCELLED);
    EXPECT_EQ(GetFolderName(owner(), nullptr, name, "Choose", 0, nullptr, 0), DIALOG_CANCELLED);
}

TEST_F(SystemUi, HelpPagesAndContexts) {
    EXPECT_EQ(DisplayWinHelp(nullptr, "/suite/BrisoltENU.html", -1), 1);
    EXPECT_EQ(DisplayWinHelp(nullptr, "/suite/BrisoltENU.html", 1100), 1);
    EXPECT_NE(DisplayHtmlHelp(nullptr, "/suite/BrisoltENU.html", HH_HELP_CONTEXT, 1300), nullptr);
    // A command the function does not handle gives null and opens no page, so it leaves no trace
    // in the list below.
    EXPECT_EQ(DisplayHtmlHelp(nullptr, "/suite/BrisoltENU.html", 0x12, 0), nullptr);
    EXPECT_EQ(DisplayWinHelp(nullptr, nullptr, -1), 0);
    // A context number becomes the page's anchor, 1100 giving "#1100", while -1 opens the page
    // without one. Five calls leave three entries, in call order.
    EXPECT_EQ(m_ui.helpPages(),
              (std::vector<std::string>{"/suite/BrisoltENU.html", "/suite/BrisoltENU.html#1100",
                                        "/suite/BrisoltENU.html#1300"}));
}

TEST_F(SystemUi, TheBrowserOpensOnlyWebAddressesAndLocalPages) {
    tools_test::TempDir dir;
    writeFile(dir.file("page.html"), "<html></html>");
    writeFile(dir.file("run.sh"), "#!/bin/sh\n");
    ExecuteDefaultBrowser("https://example.com/manual");
    ExecuteDefaultBrowser(dir.file("page.html").c_str());
    ExecuteDefaultBrowser(dir.file("run.sh").c_str());
    ExecuteDefaultBrowser("/bin/sh");
    ExecuteDefaultBrowser("javascript:alert(1)");
    ExecuteDefaultBrowser(nullptr);
    // The function returns nothing, so the recorded addresses are the evidence. The script file
    // exists and is still refused, so existence alone is not enough; the local page is passed on
    // as a plain path.
    EXPECT_EQ(m_ui.urls(),
              (std::vector<std::string>{"https://example.com/manual", dir.file("page.html")}));
}
