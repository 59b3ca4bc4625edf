// The shared block between processes: what one holder sets another sees, a holder killed with
// SIGKILL leaves no marks behind, a lock held elsewhere is given up in time, and another user
// never reaches the block. Children are forked before the parent opens anything (a child forked
// later would share the parent's open lock files).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "lmshare/lmshare.h"
#include "monitor-fake.h"
#include "names.h"
#include "platform/os/lasterror.h"
#include "platform/os/locks.h"
#include "platform/os/runtime.h"
#include "share.h"

using lmshare::testing::MonitorFake;
using lmshare::testing::uniquePort;
namespace os = platform::os;

namespace {

// A forked child that runs fn(in, out) and ends with its result; it talks to the parent by
// single bytes over two pipes.
class Child {
public:
    explicit Child(const std::function<int(int in, int out)>& fn) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            ::_exit(fn(down[0], up[1]));
        }
        ::close(down[0]);
        ::close(up[1]);
        m_out = down[1];
        m_in = up[0];
    }
    ~Child() {
        if (m_pid > 0) {
            kill();
        }
        ::close(m_in);
        ::close(m_out);
    }
    void send(char c) { ASSERT_EQ(::write(m_out, &c, 1), 1); }
    // The next byte from the child, or 0 when none came within 10 s.
    char receive() { return readByte(m_in, 10000); }
    void kill() {
        ::kill(m_pid, SIGKILL);
        reap();
    }
    // The child's exit code (-1 when it did not exit normally).
    int wait() { return reap(); }

    static char readByte(int fd, int timeoutMs) {
        pollfd p = {fd, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, timeoutMs) == 1 && ::read(fd, &c, 1) == 1) {
            return c;
        }
        return 0;
    }

private:
    int reap() {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid) {
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

void tell(int fd, char c) {
    (void)!::write(fd, &c, 1);
}

// Child body: opens the port, sets marks and a password, reports 'r', then waits to be killed.
int holdWithMarks(const std::string& port, DWORD presence, DWORD operations, int out) {
    LMSHARE_HANDLE h = nullptr;
    if (GetShareInformationEx(port.c_str(), &h) != 1 ||
        AP_ApplicationStatusOn(h, presence, operations) != 1 ||
        AP_SetDevicePassword(h, "child") != 1) {
        return 2;
    }
    tell(out, 'r');
    ::pause();
    return 0;
}

struct Marks {
    DWORD presence = 0;
    DWORD operations = 0;
    DWORD suiteCount = 0; // use counter of bit 2
    bool operator==(const Marks&) const = default;
};

void PrintTo(const Marks& m, std::ostream* os) {
    *os << "{presence " << m.presence << ", operations " << m.operations << ", suite count "
        << m.suiteCount << "}";
}

Marks marksOf(LMSHARE_HANDLE h) {
    Marks m;
    EXPECT_EQ(AP_GetApplicationStatus(h, &m.presence, &m.operations), 1);
    EXPECT_EQ(AP_GetApplicationExistNumber(h, 2, &m.suiteCount), 1);
    return m;
}

// The marks once a killed holder's are withdrawn (at most 5 s). Another process of the machine
// can take the killed holder's process slot between two look-ups; while it claims the slot the
// holder still looks alive, and its marks go at the next look-up, not this one.
Marks marksAfterKill(LMSHARE_HANDLE h, const Marks& expected) {
    Marks m = marksOf(h);
    for (int i = 0; i < 500 && !(m == expected); ++i) {
        ::usleep(10'000);
        m = marksOf(h);
    }
    return m;
}

} // namespace

TEST(LmshareProcesses, TwoProcessesShareOneBlock) {
    const std::string port = uniquePort();
    Child child([&](int in, int out) {
        LMSHARE_HANDLE h = nullptr;
        if (GetShareInformationEx(port.c_str(), &h) != 1 ||
            AP_ApplicationStatusOn(h, 0x8, 0x8) != 1 || AP_SetDevicePassword(h, "fromchild") != 1) {
            return 2;
        }
        tell(out, 'r');
        if (Child::readByte(in, 10000) != 'q') {
            return 3;
        }
        return FreeShareInformation(h) == 1 ? 0 : 4;
    });
    ASSERT_EQ(child.receive(), 'r');
    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx((port + ":").c_str(), &h), 1);
    char password[32] = {};
    DWORD size = sizeof password;
    ASSERT_EQ(AP_GetDevicePassword(h, password, &size), 1);
    EXPECT_STREQ(password, "fromchild");
    EXPECT_EQ(marksOf(h), (Marks{0x8u, 0x8u, 0u}));

    child.send('q');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(marksOf(h), (Marks{0u, 0u, 0u}));
    FreeShareInformation(h);
}

TEST(LmshareProcesses, KilledHolderMarksAreWithdrawnWhileOthersHoldTheBlock) {
    const std::string port = uniquePort();
    Child child([&](int, int out) { return holdWithMarks(port, 0x4, 0x4 | 0x8, out); });
    ASSERT_EQ(child.receive(), 'r');
    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &h), 1);
    ASSERT_EQ(AP_ApplicationStatusOn(h, 0x4, 0), 1);
    EXPECT_EQ(marksOf(h), (Marks{0x4u, 0xCu, 2u}));

    child.kill();
    EXPECT_EQ(marksAfterKill(h, Marks{0x4u, 0u, 1u}), (Marks{0x4u, 0u, 1u}));
    // The block itself lives on with its other holder.
    char password[32] = {};
    DWORD size = sizeof password;
    ASSERT_EQ(AP_GetDevicePassword(h, password, &size), 1);
    EXPECT_STREQ(password, "child");
    FreeShareInformation(h);
}

TEST(LmshareProcesses, KilledLastHolderLeavesAFreshBlock) {
    const std::string port = uniquePort();
    Child child([&](int, int out) { return holdWithMarks(port, 0x4, 0x4, out); });
    ASSERT_EQ(child.receive(), 'r');
    child.kill();
    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &h), 1);
    EXPECT_EQ(marksAfterKill(h, Marks{}), Marks{});
    char password[32] = {};
    DWORD size = sizeof password;
    EXPECT_EQ(AP_GetDevicePassword(h, password, &size), 0);
    EXPECT_EQ(os::lastError(), os::kErrorNotFound);
    FreeShareInformation(h);
}

TEST(LmshareProcesses, KilledHolderBesideTheMonitorLeavesNoMarks) {
    const std::string port = uniquePort();
    Child monitor([&](int, int out) {
        MonitorFake fake(port);
        if (!fake.ok()) {
            return 2;
        }
        fake.update([](lmshare::Block& b) { b.monitorWord2 = 1; });
        tell(out, 'r');
        ::pause();
        return 0;
    });
    ASSERT_EQ(monitor.receive(), 'r');
    Child app([&](int, int out) { return holdWithMarks(port, 0x4, 0x4, out); });
    ASSERT_EQ(app.receive(), 'r');
    app.kill();

    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &h), 1);
    EXPECT_EQ(marksAfterKill(h, Marks{}), Marks{});
    DWORD working = 0;
    ASSERT_EQ(LM_GetMonitorStatus(h, nullptr, &working), 1);
    EXPECT_EQ(working, 1u); // the monitor's block was kept
    FreeShareInformation(h);
}

TEST(LmshareProcesses, LockHeldElsewhereIsGivenUpInTime) {
    const std::string port = uniquePort();
    lmshare::setLockTimeoutMs(300);
    Child child([&](int in, int out) {
        if (Child::readByte(in, 10000) != 'g') {
            return 3;
        }
        auto mutex = os::NamedMutex::open(lmshare::objectNamesForPort(port)->mutex);
        if (!mutex || mutex->wait(5000) != os::WaitResult::Acquired) {
            return 2;
        }
        tell(out, 'h');
        ::pause();
        return 0;
    });
    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &h), 1);
    child.send('g');
    ASSERT_EQ(child.receive(), 'h');

    LMSHARE_HANDLE other = nullptr;
    EXPECT_EQ(GetShareInformationEx(port.c_str(), &other), 0);
    EXPECT_EQ(os::lastError(), os::kErrorTimeout);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(AP_SetPrinterStatus(h, 1, 2, 3), 0);
    EXPECT_EQ(os::lastError(), os::kErrorTimeout);
    EXPECT_EQ(FreeShareInformation(h), 1);

    child.kill();
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &other), 1);
    FreeShareInformation(other);
}

TEST(LmshareProcesses, AnotherUserNeverReachesTheBlock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const uid_t other = 65534;
    char folderTemplate[] = "/tmp/lmshare-other-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string otherRuntime = folderTemplate;
    ASSERT_EQ(::chown(otherRuntime.c_str(), other, other), 0);
    const std::string port = uniquePort();
    const std::string blockFile =
        (os::runtimeFolder() /
         ("map-" + os::escapeObjectName(lmshare::objectNamesForPort(port)->block)))
            .string();

    Child child([&](int in, int out) {
        if (Child::readByte(in, 10000) != 'g') {
            return 3;
        }
        ::setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
        if (::setgid(other) != 0 || ::setuid(other) != 0) {
            return 2;
        }
        const int fd = ::open(blockFile.c_str(), O_RDWR);
        if (fd >= 0 || errno != EACCES) {
            return 4;
        }
        LMSHARE_HANDLE h = nullptr;
        if (GetShareInformationEx(port.c_str(), &h) == 1) {
            char password[32] = {};
            DWORD size = sizeof password;
            if (AP_GetDevicePassword(h, password, &size) == 1) {
                return 5; // reached a password it must not see
            }
            AP_ApplicationStatusOn(h, 0x8, 0x8);
        }
        tell(out, 'd');
        return 0;
    });
    LMSHARE_HANDLE h = nullptr;
    ASSERT_EQ(GetShareInformationEx(port.c_str(), &h), 1);
    ASSERT_EQ(AP_SetDevicePassword(h, "rootsecret"), 1);
    ASSERT_TRUE(std::filesystem::exists(blockFile));
    child.send('g');
    EXPECT_EQ(child.receive(), 'd');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(marksOf(h), (Marks{0u, 0u, 0u}));
    FreeShareInformation(h);
    std::filesystem::remove_all(otherRuntime);
}
