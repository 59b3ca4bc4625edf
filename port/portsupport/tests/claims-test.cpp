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

// Every spelling of one port is one claim; the names the callers gave are theirs.
TEST(PortClaims, SpellingsOfOnePortAreOneClaim) {
    porttest::TempSuite suite;
    const std::string pid = std::to_string(::getpid());
    struct Case {
        std::string held, other;
    } cases[] = {{"IP_127.3.3." + pid, "127.3.3." + pid},
                 {"127.3.4." + pid, "ip_127.3.4." + pid},
                 {"LPT" + pid + ":", "LPT" + pid},
                 {"IP_127.3.5." + pid + ":9101", "127.3.5." + pid + ":9101"}};
    for (const Case& c : cases) {
        HANDLE first = nullptr, second = nullptr;
        ASSERT_EQ(RegOpenPort(c.held.c_str(), 0, &first), 0u) << c.held;
        EXPECT_EQ(RegOpenPort(c.other.c_str(), 0, &second), 183u) << c.other;
        EXPECT_EQ(UnregOpenPort(first), 0u);
        ASSERT_EQ(RegOpenPort(c.other.c_str(), 0, &second), 0u) << c.other;
        EXPECT_EQ(UnregOpenPort(second), 0u);
    }
    // Another TCP port of one address is another printer.
    HANDLE plain = nullptr, other = nullptr;
    ASSERT_EQ(RegOpenPort(("127.3.6." + pid).c_str(), 0, &plain), 0u);
    EXPECT_EQ(RegOpenPort(("127.3.6." + pid + ":9101").c_str(), 0, &other), 0u);
    EXPECT_EQ(UnregOpenPort(plain), 0u);
    EXPECT_EQ(UnregOpenPort(other), 0u);
}

TEST(PortClaims, RefusesBadNames) {
    porttest::TempSuite suite;
    HANDLE claim = nullptr;
    EXPECT_EQ(RegOpenPort(nullptr, 0, &claim), 87u);
    EXPECT_EQ(RegOpenPort("", 0, &claim), 87u);
    EXPECT_EQ(RegOpenPort(":", 0, &claim), 87u);
    // Names that would be paths elsewhere are only names here.
    const std::string odd = "../../" + uniquePort("a/b\\c");
    ASSERT_EQ(RegOpenPort(odd.c_str(), 0, &claim), 0u);
    EXPECT_EQ(UnregOpenPort(claim), 0u);
}

// A port name too long for the claim's name (a long device URI) is still one claim of its own.
TEST(PortClaims, LongPortNamesAreClaimedApart) {
    porttest::TempSuite suite;
    const std::string head = "dnssd://" + std::string(180, 'p') + uniquePort("");
    HANDLE a = nullptr, b = nullptr, again = nullptr;
    ASSERT_EQ(RegOpenPort((head + "a").c_str(), 0, &a), 0u);
    ASSERT_EQ(RegOpenPort((head + "b").c_str(), 0, &b), 0u) << "another printer";
    EXPECT_EQ(RegOpenPort((head + "a").c_str(), 0, &again), 183u);
    EXPECT_EQ(UnregOpenPort(a), 0u);
    EXPECT_EQ(UnregOpenPort(b), 0u);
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
