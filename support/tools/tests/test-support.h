// Helpers shared by the Tools tests: unique lock names, temp folders, files, and a peer process
// (this test program started again in peer mode) for cross-process cases.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools_test {

// A name no other test process uses: stem, this process's id and a counter.
std::string uniqueName(std::string_view stem);

// A temp folder removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(std::string_view name) const { return (m_path / name).string(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

private:
    std::filesystem::path m_path;
};

void writeFile(const std::string& path, std::string_view data);
std::string readFile(const std::string& path);

// Starts this program as a peer that switches its own lock table on, registers lockName as a
// caller lock and tries to take it once. True when the peer took it.
bool peerCanTakeLock(const std::string& lockName);

// Runs body in a forked child (no threads, no locks opened there) and returns its exit code.
int inChild(int (*body)(const void* arg), const void* arg);

} // namespace tools_test
