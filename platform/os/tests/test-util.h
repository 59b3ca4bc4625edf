// Helpers for the platform tests: a forked child process with a two-way signal pipe, a temp
// folder, and names that are unique to one test process.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include <filesystem>

namespace platform::os::test {

// A name for a lock or mapping that no other test process uses.
std::string uniqueName(const std::string& stem);

// A fresh folder under the temp folder, removed with its contents at destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets an environment variable for a scope and restores the old value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string m_name;
    std::string m_old;
    bool m_had;
};

// Runs body in a forked child; the child's exit code is body's result. The two sides signal
// each other with single characters.
class ForkedChild {
public:
    explicit ForkedChild(std::function<int(ForkedChild&)> body);
    ~ForkedChild();

    // Child side.
    void tellParent(char c);
    char awaitParent();

    // Parent side: the child's next signal, or '\0' when none came within timeoutMs (the child
    // ended or hung).
    char awaitChild(int timeoutMs = 10'000);
    void tellChild(char c);
    void kill();
    // The exit code (128 + signal for a killed child); -1 when it did not end within timeoutMs.
    int wait(int timeoutMs = 10'000);

private:
    pid_t m_pid = -1;
    int m_toParent[2] = {-1, -1};
    int m_toChild[2] = {-1, -1};
    bool m_reaped = false;
    int m_status = -1;
};

} // namespace platform::os::test
