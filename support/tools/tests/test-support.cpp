// Shared test helpers, the test environment that switches the lock table on, and the peer mode.
#include "test-support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "tools/semaphore.h"

namespace tools_test {

namespace {

constexpr const char* kPeerFlag = "--tools-peer-try";

// Peer mode: the program was started as "<program> --tools-peer-try <lock name>".
struct PeerMode {
    PeerMode() {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        std::stringstream parts(all);
        for (std::string arg; std::getline(parts, arg, '\0');) {
            args.push_back(arg);
        }
        if (args.size() == 3 && args[1] == kPeerFlag) {
            SemaphoreControlBegin();
            bool taken =
                SemaphoreCreate(args[2].c_str(), 0) && SemaphoreEntry(args[2].c_str(), 0, 1);
            std::_Exit(taken ? 0 : 1);
        }
    }
} g_peerMode;

// Every test process starts with the lock table on, as the host programs do.
class TableOn : public ::testing::Environment {
public:
    void SetUp() override { SemaphoreControlBegin(); }
};
const auto* g_tableOn = ::testing::AddGlobalTestEnvironment(new TableOn);

} // namespace

std::string uniqueName(std::string_view stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tools-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have left a file read-only; the folder is ours, so make everything removable.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ec)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool peerCanTakeLock(const std::string& lockName) {
    auto peer =
        platform::os::ChildProcess::spawn(platform::os::currentExecutable(), {kPeerFlag, lockName});
    if (!peer || !peer->waitExit(60'000)) {
        ADD_FAILURE() << "peer did not run";
        return false;
    }
    return peer->exitCode() == 0;
}

int inChild(int (*body)(const void* arg), const void* arg) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::_Exit(body(arg));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace tools_test
