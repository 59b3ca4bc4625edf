// A run of the test program that starts peers of its own (as a run on a desktop starts simulated
// devices and agents) and then dies: its failure is reported, and its peers end with it.
#include "testsupport/peer-process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kEnd = "PEER_PROCESS_TEST_END";

// True once nothing holds the pipe's writing end any more (within the bound).
bool drainedToEnd(int fd, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) {
            return true;
        }
        if (got > 0) {
            std::fwrite(chunk, 1, static_cast<size_t>(got), stderr);
        }
    }
    return false;
}

TEST(ChildProcessGroup, ARunThatDiesTakesItsPeersWithIt) {
    if (const char* how = std::getenv(kEnd)) {
        // The run: a peer that would stay for minutes, then an end that stops no peer.
        testsupport::ChildProcess peer({"/bin/sleep", "120"});
        if (std::string(how) == "abort") {
            std::abort();
        }
        std::exit(3);
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const struct {
        const char* how;
        int status;
    } cases[] = {{"abort", 128 + SIGABRT}, {"exit", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The run's standard error, which its peer shares, is a pipe here, as the test runner's
        // output is: its end comes once neither holds it.
        int errors[2];
        ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
        const int ownErrors = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        ::dup2(errors[1], STDERR_FILENO);
        ::close(errors[1]);
        testsupport::ChildProcess run(
            {self, "--gtest_filter=ChildProcessGroup.ARunThatDiesTakesItsPeersWithIt"},
            {{kEnd, c.how}}, testsupport::ChildProcess::Group::OwnGroup);
        ::dup2(ownErrors, STDERR_FILENO);
        ::close(ownErrors);

        EXPECT_EQ(testsupport::runToEnd(run, std::chrono::seconds(60)), c.status);
        EXPECT_TRUE(drainedToEnd(errors[0], std::chrono::seconds(10)))
            << "a peer of the run still holds its standard error";
        ::close(errors[0]);
    }
}

} // namespace
