// Starting and watching programs, and the user's rights.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nss-lookup.h"
#include "platform/os/lasterror.h"
#include "platform/os/process.h"
#include "platform/os/profile.h"
#include "platform/os/security.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::TempFolder;

// Starts real programs and checks what comes back: arguments, exit codes, timeouts, signals and
// the error left in lastError. The later tests look up groups through a buffer that grows on
// demand, and read the administrator group from platform.ini in the suite folder. Tests that
// depend on that folder point its environment variable at an empty temporary one, so that settings
// of the machine do not leak in.
TEST(ChildProcess, PassesArgumentsWithoutAShell) {
    TempFolder dir;
    const auto out = dir / "args.txt";
    // The arguments reach the program as they are: no word splitting, no expansion.
    auto child = os::ChildProcess::spawn("/bin/sh",
                                         {"-c", "printf '%s|' \"$0\" \"$@\" > \"$1\"; exit 3",
                                          "ignored", out.string(), "two words", "$HOME;rm -rf /"});
    ASSERT_TRUE(child);
    EXPECT_GE(child->pidfd(), 0);
    ASSERT_TRUE(child->waitExit(10'000));
    EXPECT_FALSE(child->running());
    EXPECT_EQ(child->exitCode(), 3);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For "sh -c" the first argument after the script is $0 and the next is $1, so "ignored" leads
    // the list and the output path serves both as redirection target and as printed argument.
    // printf repeats its format for each argument, which puts one "|" after every one.
    EXPECT_EQ(text, "ignored|" + out.string() + "|two words|$HOME;rm -rf /|");
}

TEST(ChildProcess, WaitsBoundedlyAndSeesAKill) {
    auto child = os::ChildProcess::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->running());
    // Ten milliseconds against a sleep of 30 seconds must time out, and a child still running has
    // no exit code.
    EXPECT_FALSE(child->waitExit(10));
    EXPECT_EQ(os::lastError(), os::kErrorWaitTimeout);
    EXPECT_FALSE(child->exitCode());
    ::kill(child->pid(), SIGKILL);
    struct pollfd p = {child->pidfd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10'000), 1); // the pidfd reports the end
    ASSERT_TRUE(child->waitExit(0xFFFFFFFFu));
    // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL is 9, which
    // gives 137.
    EXPECT_EQ(child->exitCode(), 128 + SIGKILL);
}

TEST(ChildProcess, RefusesRelativePathsAndReportsMissingPrograms) {
    EXPECT_FALSE(os::ChildProcess::spawn("bin/sh", {}));
    EXPECT_EQ(os::lastError(), os::kErrorInvalidName);
    EXPECT_FALSE(os::ChildProcess::spawn("/no/such/program", {}));
    EXPECT_EQ(os::lastError(), os::kErrorFileNotFound);
    TempFolder suite;
    os::test::ScopedEnv env("VERIRID_SUITE_DIR", suite.path().c_str());
    // A bare name fails differently from "bin/sh" above: it is accepted as a name, but the empty
    // suite folder holds no such program.
    EXPECT_FALSE(os::ChildProcess::spawn("Corvane", {}));
    EXPECT_EQ(os::lastError(), os::kErrorFileNotFound);
}

TEST(CurrentExecutable, IsThisTestProgram) {
    EXPECT_EQ(os::currentExecutable().filename(), "platform_os_system");
}

TEST(Security, GroupLookupsGrowTheirBufferUntilTheGroupFits) {
    // The user's own group, looked up from a buffer far too small for it.
    struct group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    const std::string name = own->gr_name;
    struct group gr = {};
    struct group* found = nullptr;
    // The strings of the group found point into this buffer, so it has to outlive every use of the
    // result.
    std::vector<char> buffer;
    size_t calls = 0;
    EXPECT_EQ(os::detail::lookupWithGrowingBuffer(
                  buffer,
                  [&](char* data, size_t size) {
                      ++calls;
                      return ::getgrnam_r(name.c_str(), &gr, data, size, &found);
                  },
                  1),
              0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->gr_gid, ::getegid());
    // One byte cannot hold a group entry, so the first call answers ERANGE and at least one more
    // must follow with a larger buffer.
    EXPECT_GT(calls, 1u);
    // A lookup that never fits gives up at the largest buffer with its error.
    size_t largest = 0;
    EXPECT_EQ(os::detail::lookupWithGrowingBuffer(buffer,
                                                  [&](char*, size_t size) {
                                                      largest = size;
                                                      return ERANGE;
                                                  }),
              ERANGE);
    EXPECT_EQ(largest, os::detail::kLookupBufferLargest);
}

TEST(Security, AdministratorGroupComesFromPlatformIni) {
    TempFolder suite;
    os::test::ScopedEnv env("VERIRID_SUITE_DIR", suite.path().c_str());
    EXPECT_EQ(os::administratorGroup(), "lpadmin");
    ASSERT_TRUE(os::setProfileValue("platform.ini", "Security", "AdministratorGroup", "printadm"));
    // The new name is seen at once in the same process, so the first answer was not kept.
    EXPECT_EQ(os::administratorGroup(), "printadm");
    EXPECT_FALSE(os::userName().empty());
    EXPECT_FALSE(os::hostName().empty());
    // Only root has a certain answer; for other users it would depend on the groups of the
    // machine.
    if (::geteuid() == 0) {
        EXPECT_TRUE(os::isAdministrator());
    }
}
