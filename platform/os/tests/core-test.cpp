// Last error, clock, runtime folders, object-name escaping, atomic files and the log switch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/os/atomic-file.h"
#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "test-util.h"
#include "testsupport/file-writes.h"

namespace os = platform::os;
using os::test::ScopedEnv;
using os::test::TempFolder;

// Exercises the base services against the real file system, environment and processes: last error,
// clock, folders, name escaping, atomic writes, update locks and logging. Scoped guards change the
// environment, the clock and the umask, which the whole process shares, and put them back when
// they end. File tests work in temporary folders of their own. Where a call might block, or a lock
// must be contested by another process, a forked child does that part and reports through its exit
// code.
TEST(LastError, IsPerThreadAndHasTexts) {
    os::setLastError(os::kErrorAccessDenied);
    // Starts at 1 so that the 0 expected below can only come from the other thread's own,
    // untouched error.
    uint32_t seenByOther = 1;
    std::thread([&] { seenByOther = os::lastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(os::lastError(), os::kErrorAccessDenied);
    EXPECT_STREQ(os::errorText(os::kErrorAccessDenied), "Access is denied.");
    EXPECT_STREQ(os::errorText(4711), "Unknown error 4711");
}

TEST(ManualClock, SleepsAdvanceTimeWithoutWaiting) {
    os::ManualClock manual(5000);
    {
        os::ScopedClock scoped(manual);
        EXPECT_EQ(os::steadyMs(), 5000u);
        os::sleepMs(30'000); // would be half a minute on the real clock
        os::sleepMs(500);
        EXPECT_EQ(os::steadyMs(), 35'500u);
        manual.advance(4);
        EXPECT_EQ(os::tickCount(), 35'504u);
        // Only sleeps are counted: 30000 + 500 over two calls. The advance by 4 moves the time
        // from 35500 to 35504 but not this total.
        EXPECT_EQ(manual.sleptMs(), 30'500u);
        EXPECT_EQ(manual.sleepCount(), 2u);
    }
    // The real clock is back once the guard is gone.
    EXPECT_NE(&os::clock(), static_cast<os::Clock*>(&manual));
}

// The clock starts at 0xFFFFFFFE, so three milliseconds later the 32-bit count is 1. The later
// count is then smaller than the earlier one, yet the unsigned difference 1 - 0xFFFFFFFE is still
// 3, which is why elapsed time must be taken by subtracting and not by comparing counts.
TEST(TickCount, WrapsAt32Bits) {
    os::ManualClock manual(0xFFFFFFFFull - 1);
    os::ScopedClock scoped(manual);
    uint32_t before = os::tickCount();
    manual.advance(3);
    EXPECT_EQ(static_cast<uint32_t>(os::tickCount() - before), 3u);
    EXPECT_LT(os::tickCount(), before);
}

// The three settings of the variable follow each other in one process. The folder kept from an
// earlier lookup is tied to the variable's text, so each new text has to be looked up afresh, and
// the missing folder must not bring back the one before it.
TEST(SuiteFolder, IsTheBuiltSuiteUnlessOverridden) {
    {
        ScopedEnv env("VERIRID_SUITE_DIR", nullptr);
        // Both sides are made canonical, since either may reach the folder through links.
        EXPECT_EQ(std::filesystem::canonical(os::suiteFolder()),
                  std::filesystem::canonical(SUITE_DIR));
    }
    TempFolder other;
    {
        ScopedEnv env("VERIRID_SUITE_DIR", other.path().c_str());
        EXPECT_EQ(os::suiteFolder(), other.path());
    }
    // A folder that does not exist is ignored.
    ScopedEnv env("VERIRID_SUITE_DIR", (other.path() / "missing").c_str());
    EXPECT_EQ(std::filesystem::canonical(os::suiteFolder()), std::filesystem::canonical(SUITE_DIR));
}

TEST(RuntimeFolder, IsPrivateAndRefusesALink) {
    TempFolder base;
    ScopedEnv env("XDG_RUNTIME_DIR", base.path().c_str());
    std::filesystem::path folder = os::runtimeFolder();
    ASSERT_EQ(folder, base.path() / "veririd");
    struct stat st = {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is not followed.
    TempFolder second;
    std::filesystem::create_directory(second / "target");
    std::filesystem::create_directory_symlink(second / "target", second / "veririd");
    ScopedEnv env2("XDG_RUNTIME_DIR", second.path().c_str());
    os::setLastError(0);
    // mkdir reports that the name exists, and lstat then sees the link itself and not the folder
    // behind it, so the call ends in access denied.
    EXPECT_TRUE(os::runtimeFolder().empty());
    EXPECT_EQ(os::lastError(), os::kErrorAccessDenied);
}

TEST(ConfigFolder, FollowsXdgConfigHome) {
    TempFolder base;
    // Neither "deeper" nor the folder inside it exists yet: configFolder creates the missing
    // parents first and then its own private folder.
    ScopedEnv env("XDG_CONFIG_HOME", (base / "deeper").c_str());
    EXPECT_EQ(os::configFolder(), base / "deeper" / "veririd");
    EXPECT_TRUE(std::filesystem::is_directory(base / "deeper" / "veririd"));
}

// Names that differ must give file names that differ, each usable as a single path component. A
// percent sign is escaped too, or "a/b" and a literal "a%2Fb" would collide.
TEST(EscapeObjectName, MakesBareDistinctFileNames) {
    struct Case {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"QOR_BRISOLT", "QOR_BRISOLT"},
        {"Mutex_Object_VQCOMLIB.OpenPort", "Mutex_Object_VQCOMLIB.OpenPort"},
        {"Global\\.Devacc.USB001", "Global%5C.Devacc.USB001"},
        {"a/b", "a%2Fb"},
        {"LPT1:", "LPT1%3A"},
        {"100%", "100%25"},
        {"", "%"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"sp ace", "sp%20ace"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::escapeObjectName(c.name), c.escaped) << c.name;
        EXPECT_TRUE(os::isBareFileName(os::escapeObjectName(c.name))) << c.name;
        // The empty name is left out because its escape, a lone percent sign, has no hex digits
        // and does not decode.
        if (!c.name.empty()) {
            EXPECT_EQ(os::decodePercentEscapes(c.escaped), c.name);
        }
    }
    // Lower-case hex digits decode as well, though escaping writes upper-case ones.
    EXPECT_EQ(os::decodePercentEscapes("a%2fb%2F"), "a/b/");
    EXPECT_FALSE(os::decodePercentEscapes("100%"));
    EXPECT_FALSE(os::decodePercentEscapes("%4"));
    EXPECT_FALSE(os::decodePercentEscapes("%G0"));
    EXPECT_NE(os::escapeObjectName("abc"), os::escapeObjectName("ABC"));

    // Long names are cut but stay apart, and never exceed 200 bytes.
    std::string longA(300, 'x');
    // The two names differ only in their last character, far past the cut. Both keep 183
    // characters, then '~' and 16 hash digits, 200 in all, so the hash alone tells them apart.
    std::string longB = longA;
    longB.back() = 'y';
    // Each slash becomes three characters, 450 in all. The cut at 183 falls just after the 61st
    // triple, so the body length divides by three.
    std::string slashes(150, '/');
    for (const std::string& n : {longA, longB, slashes}) {
        EXPECT_LE(os::escapeObjectName(n).size(), 200u);
    }
    EXPECT_NE(os::escapeObjectName(longA), os::escapeObjectName(longB));
    // A cut never splits a %XX triple.
    std::string cut = os::escapeObjectName(slashes);
    std::string body = cut.substr(0, cut.find('~'));
    EXPECT_EQ(body.size() % 3, 0u);
}

TEST(IsBareFileName, RefusesPathsAndDots) {
    EXPECT_TRUE(os::isBareFileName("Brisolt.ini"));
    // Only the whole names "." and ".." are refused; leading dots are fine.
    EXPECT_TRUE(os::isBareFileName("..hidden"));
    // The last entry needs its explicit length, or the string would end at the NUL and be plain
    // "a".
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "/abs", std::string("a\0b", 3)}) {
        EXPECT_FALSE(os::isBareFileName(bad)) << bad;
    }
}

TEST(AtomicFile, ReplacesWholeFileKeepingItsMode) {
    TempFolder dir;
    auto file = dir / "data.ini";
    ASSERT_TRUE(os::writeFileAtomically(file, "first", 0600));
    EXPECT_EQ(os::readWholeFile(file).value_or(""), "first");
    struct stat st = {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(file.c_str(), 0640);
    std::string big(100'000, 'z');
    // No mode is passed, so the 0640 set just before has to survive the replacement.
    ASSERT_TRUE(os::writeFileAtomically(file, big));
    EXPECT_EQ(os::readWholeFile(file).value_or(""), big);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temp file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

namespace {
// Sets the umask for a scope.
class ScopedUmask {
public:
    // umask returns the old mask as it sets the new one. The mask belongs to the process, so files
    // made by other threads in this scope are affected too.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// Gives the permission bits, or 01000 when stat fails: a value outside 0777, so a missing file
// cannot match an expected mode.
unsigned modeOf(const std::filesystem::path& file) {
    struct stat st = {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}
} // namespace

// The created mode is the asked one without the umask's bits: 0666 under 022 gives 0644, and 0600
// loses nothing to either mask tried with it.
TEST(AtomicFile, NewFilesHonourTheUmaskAndPrivateOnesStayPrivate) {
    TempFolder dir;
    struct Case {
        mode_t umask;
        unsigned asked, created;
    } cases[] = {{022, 0666, 0644},
                 {002, 0666, 0664},
                 {077, 0666, 0600},
                 {0, 0600, 0600},
                 {022, 0600, 0600}};
    int n = 0;
    for (const Case& c : cases) {
        ScopedUmask mask(c.umask);
        // Each case gets a new name, since a file already there would keep its old mode.
        auto file = dir / ("new" + std::to_string(++n) + ".ini");
        ASSERT_TRUE(os::writeFileAtomically(file, "x", c.asked));
        EXPECT_EQ(modeOf(file), c.created) << std::oct << c.umask << " " << c.asked;
    }
    // The default is an ordinary file of the user's.
    ScopedUmask mask(002);
    ASSERT_TRUE(os::writeFileAtomically(dir / "default.ini", "x"));
    EXPECT_EQ(modeOf(dir / "default.ini"), 0664u);
}

TEST(AtomicFile, AWriteThroughALinkChangesTheFileItNames) {
    TempFolder dir;
    std::filesystem::create_directory(dir / "real");
    const auto target = dir / "real" / "Brisolt.ini";
    ASSERT_TRUE(os::writeFileAtomically(target, "old", 0640));
    std::filesystem::create_symlink("real/Brisolt.ini", dir / "link.ini");
    // The chain has two steps, and the relative link at its end is resolved from the folder the
    // link is in. The write must reach the real file and leave both links as links.
    std::filesystem::create_symlink(dir / "link.ini", dir / "chain.ini");
    ASSERT_TRUE(os::writeFileAtomically(dir / "chain.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.ini"));
    EXPECT_EQ(os::readWholeFile(target).value_or(""), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    // A link to a file not there yet creates it where the link points.
    std::filesystem::create_symlink("real/later.ini", dir / "later.ini");
    ASSERT_TRUE(os::writeFileAtomically(dir / "later.ini", "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "later.ini"));
    EXPECT_EQ(os::readWholeFile(dir / "real" / "later.ini").value_or(""), "made");
    // Writers through the link and through the file share one update lock.
    {
        os::FileUpdateLock viaLink(dir / "link.ini");
        ASSERT_TRUE(viaLink.owns());
        // The lock is taken through the link first, so this attempt on the real path can only fail
        // if both lead to the same lock.
        os::FileUpdateLock direct(target, 50);
        EXPECT_FALSE(direct.owns());
    }
    // A loop of links is refused.
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    EXPECT_FALSE(os::writeFileAtomically(dir / "loop-a", "x"));
}

// A missing folder on writing and a missing file on reading give different errors, so callers can
// tell them apart. Reading a folder fails as well.
TEST(AtomicFile, FailureLeavesNothingAndSetsError) {
    TempFolder dir;
    os::setLastError(0);
    EXPECT_FALSE(os::writeFileAtomically(dir / "missing" / "x.ini", "data"));
    EXPECT_EQ(os::lastError(), os::kErrorPathNotFound);
    EXPECT_FALSE(os::readWholeFile(dir / "nothing.ini"));
    EXPECT_EQ(os::lastError(), os::kErrorFileNotFound);
    EXPECT_FALSE(os::readWholeFile(dir.path()));
}

// A write that keeps the file it replaces: the new file is written whole first, so a folder that
// takes no file (read-only) or a disk that takes no more bytes leaves both files as they were,
// with the reason; otherwise the old file becomes the previous one.
TEST(AtomicFile, AWriteKeepingThePreviousFileChangesNothingWhenItFails) {
    TempFolder dir;
    const auto current = dir / "Current.data";
    const auto previous = dir / "Previous.data";
    ASSERT_TRUE(os::writeFileKeepingPrevious(current, previous, "one"));
    // The first write finds no current file, so there is nothing to keep as the previous one.
    EXPECT_FALSE(std::filesystem::exists(previous));
    ASSERT_TRUE(os::writeFileKeepingPrevious(current, previous, "two"));
    EXPECT_EQ(os::readWholeFile(current).value_or(""), "two");
    EXPECT_EQ(os::readWholeFile(previous).value_or(""), "one");
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        // Optionals let each round set up just one of the two obstacles, which then lasts beyond
        // the branch that made it.
        std::optional<os::ReadOnlyFolder> readOnlyFolder;
        std::optional<testsupport::FileSizeLimit> fullDisk;
        if (readOnly) {
            readOnlyFolder.emplace(dir.path());
        } else {
            // The limit must be below the five bytes of "three", or the writes would succeed.
            fullDisk.emplace(2);
        }
        os::setLastError(0);
        EXPECT_FALSE(os::writeFileKeepingPrevious(current, previous, "three"));
        EXPECT_EQ(os::lastError(), readOnly ? os::kErrorWriteProtect : os::kErrorDiskFull);
        EXPECT_FALSE(os::writeFileAtomically(dir / "other.data", "three"));
        // Lifts the size limit before the checks; in the read-only round it is empty and this does
        // nothing.
        fullDisk.reset();
        EXPECT_EQ(os::readWholeFile(current).value_or(""), "two");
        EXPECT_EQ(os::readWholeFile(previous).value_or(""), "one");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  2)
            << "nothing is left behind";
    }
    // The read-only folder holds for the update lock beside a file too.
    {
        os::ReadOnlyFolder readOnly(dir.path());
        os::setLastError(0);
        EXPECT_FALSE(os::FileUpdateLock(current, 50).owns());
        EXPECT_EQ(os::lastError(), os::kErrorWriteProtect);
    }
    // With the folder writable again the same lock is granted, so the refusal came from the
    // folder.
    EXPECT_TRUE(os::FileUpdateLock(current, 50).owns());
}

TEST(AtomicFile, ReadsOnlyRegularFilesAndNeverBlocks) {
    TempFolder dir;
    const auto fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block an ordinary open and read for ever.
    os::test::ForkedChild reader([&](os::test::ForkedChild&) {
        if (os::readWholeFile(fifo)) {
            return 1;
        }
        return os::lastError() == os::kErrorAccessDenied ? 0 : 2;
    });
    EXPECT_EQ(reader.wait(5000), 0);
    EXPECT_FALSE(os::readWholeFile("/dev/null"));

    // A limit refuses a longer file.
    ASSERT_TRUE(os::writeFileAtomically(dir / "ten.ini", "0123456789"));
    // The limit is inclusive: ten bytes pass a limit of 10 and fail one of 9.
    EXPECT_EQ(os::readWholeFile(dir / "ten.ini", 10).value_or(""), "0123456789");
    EXPECT_FALSE(os::readWholeFile(dir / "ten.ini", 9));
}

// Parent and child take turns by messages. The parent locks and sends L; the child tries without
// waiting and answers T; the parent releases and sends G; the child tries again, now willing to
// wait. Without this order the child could try too early or too late and prove nothing.
TEST(FileUpdateLock, ExcludesASecondHolder) {
    TempFolder dir;
    auto file = dir / "shared.ini";
    // The child is forked before the parent takes the lock, so it shares no descriptor with it.
    os::test::ForkedChild child([&](os::test::ForkedChild& self) {
        self.awaitParent();
        int busy = os::FileUpdateLock(file, 0).owns() ? 1 : 0;
        self.tellParent('T');
        self.awaitParent();
        // The tens digit says whether the child got in while the parent held the lock, the units
        // digit whether it got in later. So 1 is right, 11 means no exclusion, and 0 means the
        // lock was not granted after its release.
        return busy * 10 + (os::FileUpdateLock(file, 5000).owns() ? 1 : 0);
    });
    // An optional, so that the lock can be given up in the middle of the test.
    std::optional<os::FileUpdateLock> first;
    first.emplace(file);
    ASSERT_TRUE(first->owns());
    {
        os::FileUpdateLock second(file, 0);
        EXPECT_FALSE(second.owns());
        EXPECT_EQ(os::lastError(), os::kErrorWaitTimeout);
    }
    child.tellChild('L');
    ASSERT_EQ(child.awaitChild(), 'T');
    first.reset();
    child.tellChild('G');
    EXPECT_EQ(child.wait(), 1); // kept out while held, let in afterwards
}

// The lock is a file beside the guarded one, with ".lock" added to its name. It must vanish when
// its holder ends, and a later lock must succeed without waiting for anything left over.
TEST(FileUpdateLock, ItsFileIsPrivateAndGoesWithItsHolder) {
    TempFolder dir;
    const auto file = dir / "Brisolt.ini";
    const auto lockFile = dir / "Brisolt.ini.lock";
    {
        os::FileUpdateLock lock(file);
        ASSERT_TRUE(lock.owns());
        EXPECT_EQ(modeOf(lockFile), 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    // Locks one after the other each make the file anew and take it at once.
    { os::FileUpdateLock again(file, 0); }
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    EXPECT_TRUE(os::FileUpdateLock(file, 0).owns());
}

// Without the variable errors are logged and warnings are not; "0" silences errors too, and "4"
// lets debug messages through.
TEST(Log, LevelComesFromTheEnvironment) {
    {
        ScopedEnv env("VERIRID_LOG_LEVEL", nullptr);
        EXPECT_TRUE(os::logEnabled(os::LogLevel::Error));
        EXPECT_FALSE(os::logEnabled(os::LogLevel::Warning));
    }
    {
        ScopedEnv env("VERIRID_LOG_LEVEL", "0");
        EXPECT_FALSE(os::logEnabled(os::LogLevel::Error));
    }
    ScopedEnv env("VERIRID_LOG_LEVEL", "4");
    EXPECT_TRUE(os::logEnabled(os::LogLevel::Debug));
    testing::internal::CaptureStderr();
    os::logMessage(os::LogLevel::Info, "tools", "opened Brisolt.ini\n");
    // The message brings its own line end, and no second one may be added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tools: opened Brisolt.ini\n");
}
