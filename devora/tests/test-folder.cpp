// The fixture of Devora's tests.
#include "test-folder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace devora_test {

// Gives each test a throwaway suite folder, reset fakes and a clock whose sleeps can be counted,
// and scripts the fake port's answers. SetUp builds the folder before it installs the clock;
// TearDown takes the clock out before the folder goes. RecordingClock notes a duration under its
// own mutex, then forwards the sleep to the manual clock with the mutex released. commandLines
// splits a written job into the lines that respondPerLine answers one by one.
void RecordingClock::sleepMs(uint32_t ms) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sleeps.push_back(ms);
    }
    m_manual.sleepMs(ms);
}

std::vector<uint32_t> RecordingClock::sleeps() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_sleeps;
}

size_t RecordingClock::countOf(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<size_t>(std::count(m_sleeps.begin(), m_sleeps.end(), ms));
}

void RecordingClock::clear() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sleeps.clear();
}

TestSuiteFolder::TestSuiteFolder() {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "devora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    m_runtime = m_path / "run";
    fs::create_directory(m_runtime);
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    for (const auto& entry : fs::directory_iterator(SUITE_DIR)) {
        std::string name = entry.path().filename().string();
        // Both ini files are written below; through a symlink the truncating write would hit the
        // suite's own file.
        if (name != "Brisolt.ini" && name != "Devora.ini" && name != "libcmdmaker.so") {
            fs::create_symlink(entry.path(), m_path / name);
        }
    }
    const fs::path modules = DEVORA_TEST_MODULE_DIR;
    link("libdevorafakeport.so", modules / "libdevorafakeport.so");
    link("libdevorafakefinder.so", modules / "libdevorafakefinder.so");
    // This fake takes the real library's file name, while Brisolt.ini names the port and finder
    // fakes.
    link("libcmdmaker.so", modules / "libdevorafakecmdmaker.so");
    writeFile("Brisolt.ini", "[ComDevAcc]\r\nDevoraDLL=Devora.dll\r\n"
                             "PrinterAccDLL=DevoraFakePort.dll\r\n"
                             "PrinterSupportDLL=DevoraFakeFinder.dll\r\n");
    writeFile("Devora.ini", "[Debug]\r\nCommandDump=0\r\n");
    ::setenv("VERIRID_SUITE_DIR", m_path.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
}

TestSuiteFolder::~TestSuiteFolder() {
    ::unsetenv("VERIRID_SUITE_DIR");
    std::error_code ec;
    // Symlinks are removed without being followed, so the suite's files stay; the error code keeps
    // the destructor from throwing.
    fs::remove_all(m_path, ec);
}

void TestSuiteFolder::writeFile(const std::string& name, const std::string& text) {
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out << text;
}

void TestSuiteFolder::link(const std::string& name, const fs::path& target) {
    std::error_code ec;
    // create_symlink fails on an existing name, so the old entry goes first; a missing one is no
    // error.
    fs::remove(m_path / name, ec);
    fs::create_symlink(target, m_path / name);
}

void DevoraTest::SetUp() {
    folder = std::make_unique<TestSuiteFolder>();
    port.reset();
    finder.reset();
    clockGuard = std::make_unique<platform::os::ScopedClock>(clock);
}

void DevoraTest::TearDown() {
    finder.reset();
    clockGuard.reset();
    folder.reset();
}

std::vector<std::string> commandLines(const std::string& job) {
    std::vector<std::string> lines;
    size_t pos = job.find("@PJL");
    while (pos != std::string::npos) {
        // A line without CR LF ends the search and is not returned.
        size_t end = job.find("\r\n", pos);
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(job.substr(pos, end - pos));
        pos = job.find("@PJL", end);
    }
    return lines;
}

bool answerPinReaderJob(FakePort& port, const std::string& job, const std::string& id) {
    if (job.find("NUMMAXUSER") != std::string::npos) {
        port.queueRead("@PJL DINQUIRE QORJOBACCOUNTNUMMAXUSER\r\n5\r\n\f");
    } else if (job.find("INFO QORJOBACCOUNTID") != std::string::npos) {
        port.queueRead("@PJL INFO QORJOBACCOUNTID\r\n\t" + id + "\r\n\f");
    } else if (job.find("JOBACCOUNTINQUIRE") != std::string::npos) {
        port.queueRead("@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=" + id + "\r\nPRINT=ON\r\n\f");
    } else {
        return false;
    }
    return true;
}

void DevoraTest::respondPerLine(std::function<std::string(const std::string& line)> answer) {
    // The handler outlives this call, so it holds its own copy of answer.
    port.onWrite = [answer](FakePort& p, const std::string& job) {
        std::string reply;
        for (const std::string& line : commandLines(job)) {
            std::string text = answer(line);
            if (!text.empty()) {
                // The echo stops before the size: "@PJL X SIZE=9" comes back as "@PJL X". The
                // answers to one job are joined into a single queued read.
                size_t size = line.find(" SIZE=");
                reply += (size == std::string::npos ? line : line.substr(0, size)) + "\r\n" + text;
            }
        }
        if (!reply.empty()) {
            p.queueRead(reply);
        }
    };
}

} // namespace devora_test
