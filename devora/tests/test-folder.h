// The fixture of Devora's tests: a temp suite folder (VERIRID_SUITE_DIR) with links to the built
// suite, Brisolt.ini naming the test doubles, a private runtime folder (XDG_RUNTIME_DIR) so locks
// and dumps are the test's own, the fake port reset, and a recording manual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake-finder.h"
#include "fakes/fake-port.h"
#include "platform/os/clock.h"
#include "record-fields.h"

namespace devora_test {

// A manual clock that also keeps every sleep it was asked for.
class RecordingClock final : public platform::os::Clock {
public:
    uint64_t steadyMs() override { return m_manual.steadyMs(); }
    void sleepMs(uint32_t ms) override;
    std::vector<uint32_t> sleeps();
    size_t countOf(uint32_t ms);
    void clear();

private:
    platform::os::ManualClock m_manual;
    std::mutex m_mutex;
    std::vector<uint32_t> m_sleeps;
};

class TestSuiteFolder {
public:
    TestSuiteFolder();
    ~TestSuiteFolder();
    const std::filesystem::path& path() const { return m_path; }
    const std::filesystem::path& runtime() const { return m_runtime; }
    void writeFile(const std::string& name, const std::string& text);
    // Links name in the folder to a file of the suite or tests folder.
    void link(const std::string& name, const std::filesystem::path& target);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_runtime;
};

class DevoraTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers every written job with the echo of each command line and the text the answer
    // function gives for it (nothing: the line is not echoed).
    void respondPerLine(std::function<std::string(const std::string& line)> answer);

    std::unique_ptr<TestSuiteFolder> folder;
    RecordingClock clock;
    std::unique_ptr<platform::os::ScopedClock> clockGuard;
    FakePort& port = *DevoraFakePort();
    FakeFinder& finder = *DevoraFakeFinder();
};

inline const std::string kUel = "\x1b%-12345X";

// A job-account device with the one account id (largest number 5, PRINT=ON): queues the answer
// of job when it is one of the list reader's; false for any other job.
bool answerPinReaderJob(FakePort& port, const std::string& job, const std::string& id);

// The @PJL lines of a job, without their CR LF.
std::vector<std::string> commandLines(const std::string& job);

} // namespace devora_test
