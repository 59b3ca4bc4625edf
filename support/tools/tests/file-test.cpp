// File helpers: line extraction, find records and attributes, reads, atomic writes, moves and
// the rewrite check, and the suite and temp folders.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/runtime.h"
#include "test-support.h"
#include "tools/ini.h"
#include "tools/system.h"

using tools_test::readFile;
using tools_test::writeFile;

// Exercises the file exports against real files in temporary folders, checking return codes
// together with what is left on disk. Several tests change state that belongs to the whole
// process, such as the umask, and put it back. The one that lowers the file size limit runs its
// write in a child process. Two helpers serve the tests around them: returnsWithoutWaiting detects
// a read that blocks and then releases it, and modeOf turns a file's permissions into a number
// that can be compared.
TEST(FileOneLine, LinesAreCutAtCarriageReturns) {
    const std::string text = "a\r\n\fb\r\n\r\nlast line";
    const DWORD len = static_cast<DWORD>(text.size());
    char out[8];
    struct Case {
        DWORD line;
        BOOL result;
        const char* text;
    } cases[] = {{1, 1, "a"}, {2, 1, "b"}, {3, 1, ""}, {4, 1, "last li"}, {5, 0, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileOneLine(text.c_str(), len, c.line, out, sizeof out), c.result) << c.line;
        EXPECT_STREQ(out, c.text) << c.line;
    }
    // Lines count from 1, so 0 is refused.
    EXPECT_EQ(GetFileOneLine(text.c_str(), len, 0, out, sizeof out), 0);
    // The text need not be terminated within textLen.
    const char unterminated[3] = {'x', '\r', 'y'};
    EXPECT_EQ(GetFileOneLine(unterminated, 3, 2, out, sizeof out), 1);
    EXPECT_STREQ(out, "y");
    // With a length of 1 the reading stops before the carriage return, and the end of the text
    // closes the line.
    EXPECT_EQ(GetFileOneLine(unterminated, 1, 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "x");
}

TEST(FileInformation, FindRecordsAttributesAndTimes) {
    tools_test::TempDir dir;
    writeFile(dir.file("b.csv"), "12345");
    writeFile(dir.file("a.csv"), "1");
    writeFile(dir.file("c.txt"), "");
    WIN32_FIND_DATAA record;
    ASSERT_EQ(FindAndGetInformationOfFile(dir.file("*.csv").c_str(), &record), 1);
    // Two files match the pattern. The answer is a.csv although b.csv was written first.
    EXPECT_STREQ(record.cFileName, "a.csv");
    ASSERT_EQ(FindAndGetInformationOfFile(dir.file("b.csv").c_str(), &record), 1);
    EXPECT_EQ(record.nFileSizeLow, 5u);
    EXPECT_EQ(record.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    FILETIME written;
    ASSERT_EQ(LastWriteFileTimeGet(dir.file("b.csv").c_str(), &written), 1);
    EXPECT_EQ(written.dwLowDateTime, record.ftLastWriteTime.dwLowDateTime);
    EXPECT_GT(written.dwHighDateTime, 0x01D00000u); // after 2014
    EXPECT_EQ(FindAndGetInformationOfFile(dir.file("*.doc").c_str(), nullptr), 0);
    EXPECT_EQ(FindAndGetInformationOfFile(nullptr, nullptr), 0);

    EXPECT_EQ(FileAttributesGet(dir.file("none").c_str()), FILE_ATTRIBUTES_NONE);
    // Masked, because a folder may carry further attribute bits.
    EXPECT_EQ(FileAttributesGet(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_EQ(FileAttributesSet(dir.file("b.csv").c_str(), FILE_ATTRIBUTE_READONLY), 1);
    EXPECT_EQ(FileAttributesGet(dir.file("b.csv").c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(FileAttributesSet(dir.file("b.csv").c_str(), 0), 1);
    // Clearing the attributes with 0 reads back as NORMAL, not as 0.
    EXPECT_EQ(FileAttributesGet(dir.file("b.csv").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(FileSizeGet(dir.file("b.csv").c_str()), 5u);
    // A missing file also reports size 0, so the size alone does not tell it from an empty one.
    EXPECT_EQ(FileSizeGet(dir.file("none").c_str()), 0u);
}

TEST(FileReadWrite, ReadsWholeFilesThatFit) {
    tools_test::TempDir dir;
    const std::string path = dir.file("data.bin");
    const char data[] = {'a', '\0', 'b', 'c'};
    ASSERT_EQ(FileWrite(path.c_str(), data, sizeof data), 4u);
    char buffer[8] = {};
    // A file larger than the buffer gives 0 instead of its first bytes. The four bytes include a
    // NUL, so lengths must come from the count and not from strlen.
    EXPECT_EQ(FileRead(path.c_str(), buffer, 3), 0u);
    EXPECT_EQ(FileRead(path.c_str(), buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::memcmp(buffer, data, 4), 0);
    EXPECT_EQ(FileWrite(path.c_str(), data, 0), 0u);
    // Missing parent folders are not created.
    EXPECT_EQ(FileWrite(dir.file("no/such/folder").c_str(), data, 4), 0u);
    EXPECT_EQ(FileDelete(path.c_str()), 1);
    EXPECT_EQ(FileDelete(path.c_str()), 0);
}

namespace {

// Runs a read of path on a thread; true when it returned within 5 s. A read that waits on a
// FIFO is released by opening the FIFO for writing, so the test ends either way.
template <typename Read> bool returnsWithoutWaiting(const std::string& path, Read read) {
    // The read gets its own thread so that a blocked one can be noticed. The future of std::async
    // waits for its thread when destroyed, so leaving early would hang here.
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        return true;
    }
    // O_NONBLOCK keeps this open from blocking in turn: without a reader on the FIFO it fails at
    // once. When a reader is waiting, the open wakes it and the close gives it the end of the
    // data.
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        ::close(writer);
    }
    // The callers' lambdas write to locals by reference, so the thread must be finished before
    // this returns.
    result.wait();
    return false;
}

// A failed stat gives 01000, which lies outside the 0777 mask and so cannot equal a real mode.
unsigned modeOf(const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

} // namespace

TEST(FileReadWrite, PipesAndDevicesAreRefusedWithoutWaiting) {
    tools_test::TempDir dir;
    const std::string fifo = dir.file("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    char buffer[16];
    // Reading the FIFO could wait for a writer, and /dev/zero has no end. /dev/null would simply
    // look empty.
    for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        // Starting at 99 shows that the 0 checked below came from the call.
        DWORD read = 99;
        DWORD size = 99;
        EXPECT_TRUE(returnsWithoutWaiting(path, [&] {
            read = FileRead(path.c_str(), buffer, sizeof buffer);
        })) << path;
        EXPECT_TRUE(returnsWithoutWaiting(path, [&] { size = FileSizeGet(path.c_str()); })) << path;
        EXPECT_EQ(read, 0u) << path;
        EXPECT_EQ(size, 0u) << path;
    }
}

TEST(FileReadWrite, WritesHonourTheUmaskAndFollowLinks) {
    tools_test::TempDir dir;
    // With this mask a new file gets 0666 & ~027 = 0640. The mask is shared by the whole process,
    // hence the restore afterwards.
    const mode_t old = ::umask(027);
    const std::string fresh = dir.file("fresh.ini");
    EXPECT_EQ(FileWrite(fresh.c_str(), "abc", 3), 3u);
    EXPECT_EQ(modeOf(fresh), 0640u);
    ::umask(old);
    // Through a link the file it names gets the bytes, and the link stays.
    ::chmod(fresh.c_str(), 0604);
    // The relative target is resolved from the link's own folder.
    std::filesystem::create_symlink("fresh.ini", dir.file("link.ini"));
    EXPECT_EQ(FileWrite(dir.file("link.ini").c_str(), "new", 3), 3u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(readFile(fresh), "new");
    // 0604 differs from the 0640 of a fresh file, so the write kept the existing mode.
    EXPECT_EQ(modeOf(fresh), 0604u);
}

TEST(FileMoveRules, AMoveAcrossFileSystemsKeepsTheFilesMode) {
    tools_test::TempDir dir;
    const std::string other = "/dev/shm/tools-move-" + tools_test::uniqueName("target");
    struct stat here = {};
    struct stat there = {};
    // rename works within one file system only, so the test needs two different device numbers.
    // Otherwise the copying path would not run.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system to move to";
    }
    const std::string from = dir.file("shared.ini");
    writeFile(from, "data");
    ::chmod(from.c_str(), 0666);
    // This mask would reduce a newly created file to 0644. Seeing 0666 at the target shows that
    // the mode was carried over explicitly.
    const mode_t old = ::umask(022);
    EXPECT_EQ(FileMove(from.c_str(), other.c_str()), 1);
    ::umask(old);
    EXPECT_EQ(readFile(other), "data");
    EXPECT_EQ(modeOf(other), 0666u);
    EXPECT_FALSE(std::filesystem::exists(from));
    ::unlink(other.c_str());
}

namespace {

// Meant for a child process: the hard limit is lowered too, and an ordinary process cannot raise
// it again.
int writeUnderSizeLimit(const void* arg) {
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // 8 bytes against the 64 to be written, so the failure comes after part of the data could be
    // stored.
    struct rlimit limit = {8, 8};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string data(64, 'n');
    return static_cast<int>(
        FileWrite(static_cast<const char*>(arg), data.data(), static_cast<DWORD>(data.size())));
}

} // namespace

TEST(FileReadWrite, AWriteThatFailsMidwayKeepsTheOldFile) {
    tools_test::TempDir dir;
    const std::string path = dir.file("keep.txt");
    writeFile(path, "old");
    EXPECT_EQ(tools_test::inChild(writeUnderSizeLimit, path.c_str()), 0);
    EXPECT_EQ(readFile(path), "old");
    // One entry in the folder means that no partial or temporary file was left beside keep.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileMoveRules, AnEmptyTargetStopsTheMoveAFullOneIsReplaced) {
    tools_test::TempDir dir;
    writeFile(dir.file("from"), "data");
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("full"), "old");
    // An existing empty target refuses the move and the source stays. A target with contents is
    // replaced, and one that does not exist is created.
    EXPECT_EQ(FileMove(dir.file("from").c_str(), dir.file("empty").c_str()), 0);
    EXPECT_EQ(readFile(dir.file("from")), "data");
    EXPECT_EQ(FileMove(dir.file("from").c_str(), dir.file("full").c_str()), 1);
    EXPECT_EQ(readFile(dir.file("full")), "data");
    EXPECT_FALSE(std::filesystem::exists(dir.file("from")));
    EXPECT_EQ(FileMove(dir.file("full").c_str(), dir.file("new").c_str()), 1);
    EXPECT_EQ(FileMove(nullptr, dir.file("new").c_str()), 0);
}

TEST(FileRewriteCheck, CodesForEachCase) {
    tools_test::TempDir dir;
    // The code expected for an empty file depends on the drive that holds the temporary folder,
    // which differs between machines, so it is derived here from the drive type.
    const int fallback = [&] {
        switch (GetDriveTypeEx(dir.path().c_str())) {
        case DRIVE_REMOVABLE:
            return PREFILEWRITE_REMOVABLE;
        case DRIVE_FIXED:
            return PREFILEWRITE_FIXED;
        case DRIVE_REMOTE:
            return PREFILEWRITE_REMOTE;
        case DRIVE_RAMDISK:
            return PREFILEWRITE_RAMDISK;
        default:
            return PREFILEWRITE_OTHER;
        }
    }();
    writeFile(dir.file("ro.txt"), "content");
    ::chmod(dir.file("ro.txt").c_str(), 0444);
    // The rewrite goes through on a read-only file: the attribute is gone afterwards and the
    // contents are the same.
    EXPECT_EQ(PreFileWrite(dir.file("ro.txt").c_str()), PREFILEWRITE_DONE);
    EXPECT_EQ(FileAttributesGet(dir.file("ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(readFile(dir.file("ro.txt")), "content");
    writeFile(dir.file("empty.txt"), "");
    // An empty file does not count as DONE and gets the code of its drive type.
    EXPECT_EQ(PreFileWrite(dir.file("empty.txt").c_str()), fallback);
    EXPECT_EQ(PreFileWrite(dir.file("missing").c_str()), PREFILEWRITE_NO_FILE);
    // A folder is told apart from a missing path by its own code.
    EXPECT_EQ(PreFileWrite(dir.path().c_str()), PREFILEWRITE_BAD_ATTRIBUTES);
    EXPECT_EQ(PreFileWrite(nullptr), PREFILEWRITE_NULL_PATH);
}

TEST(FileFolders, SuiteAndTempFoldersFitOrStayEmpty) {
    char out[260];
    // Without a name the result is the suite folder itself.
    GetFilePath(nullptr, out, sizeof out);
    EXPECT_EQ(std::string(out), platform::os::suiteFolder().string());
    GetFilePath("Brisolt.ini", out, sizeof out);
    EXPECT_EQ(std::string(out), (platform::os::suiteFolder() / "Brisolt.ini").string());
    char tiny[4];
    GetFilePath("Brisolt.ini", tiny, sizeof tiny);
    // A path that does not fit leaves an empty string, not a cut path that could name something
    // else.
    EXPECT_STREQ(tiny, "");
    ASSERT_EQ(GetTempDirPath(out, sizeof out), 1);
    // The temp folder comes with a trailing slash, while the suite folder above comes without one.
    EXPECT_EQ(std::string(out), platform::os::runtimeFolder().string() + "/");
    EXPECT_EQ(GetTempDirPath(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
}
