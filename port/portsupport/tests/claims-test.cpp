// Port claims: one owner at a time across processes, nesting for a non-zero owner, and a claim
// that dies with its holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/os/lasterror.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"

namespace {

std::string uniquePort(const char* stem) {
    return std::string(stem) + "_" + std::to_string(::getpid());
}

TEST(PortClaims, DispatcherOwnerNeverNests) {
    porttest::TempSuite suite;
    const std::string port = uniquePort("IP_127.1.1.1");
    HANDLE first = nullptr, second = reinterpret_cast<HANDLE>(1);
    ASSERT_EQ(RegOpenPort(port.c_str(), 0, &first), 0u);
    EXPECT_EQ(RegOpenPort(port.c_str(), 0, &second), 183u);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(UnregOpenPort(first), 0u);
    ASSERT_EQ(RegOpenPort(port.c_str(), 0, &second), 0u);
    EXPECT_EQ(UnregOpenPort(second), 0u);
    EXPECT_EQ(UnregOpenPort(second), 6u) << "a released claim handle is invalid";
}

TEST(PortClaims, NonZeroOwnerNests) {
    porttest::TempSuite suite;
    const std::string port = uniquePort("USB001");
    HANDLE a = nullptr, b = nullptr, other = nullptr;
    ASSERT_EQ(RegOpenPort(port.c_str(), 7, &a), 0u);
    ASSERT_EQ(RegOpenPort(port.c_str(), 7, &b), 0u);
    EXPECT_EQ(UnregOpenPort(a), 0u);
    EXPECT_EQ(RegOpenPort(port.c_str(), 8, &other), 183u) << "owner 7 still holds it";
    EXPECT_EQ(RegOpenPort(port.c_str(), 0, &other), 183u);
    EXPECT_EQ(UnregOpenPort(b), 0u);
    ASSERT_EQ(RegOpenPort(port.c_str(), 8, &other), 0u);
    EXPECT_EQ(UnregOpenPort(other), 0u);
}

TEST(PortClaims, RefusesBadNames) {
    porttest::TempSuite suite;
    HANDLE claim = nullptr;
    EXPECT_EQ(RegOpenPort(nullptr, 0, &claim), 87u);
    EXPECT_EQ(RegOpenPort("", 0, &claim), 87u);
    EXPECT_EQ(RegOpenPort(std::string(200, 'x').c_str(), 0, &claim), 87u);
    // Names that would be paths elsewhere are only names here.
    const std::string odd = "../../" + uniquePort("a/b\\c");
    ASSERT_EQ(RegOpenPort(odd.c_str(), 0, &claim), 0u);
    EXPECT_EQ(UnregOpenPort(claim), 0u);
}

// A claim held by another process refuses us until that process is killed.
TEST(PortClaims, HolderKilledFreesTheClaim) {
    porttest::TempSuite suite;
    const std::string port = uniquePort("IP_127.2.2.2");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE claim = nullptr;
        const char ok = RegOpenPort(port.c_str(), 0, &claim) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    HANDLE claim = nullptr;
    EXPECT_EQ(RegOpenPort(port.c_str(), 0, &claim), 183u);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(RegOpenPort(port.c_str(), 0, &claim), 0u);
    EXPECT_EQ(UnregOpenPort(claim), 0u);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
