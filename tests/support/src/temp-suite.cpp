// A test's own suite folder of links to the built suite plus the test's doubles.
#include "testsupport/temp-suite.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Builds a temporary suite folder and points VERIRID_SUITE_DIR at it for the object's lifetime;
// the destructor restores the environment and deletes the folder. The environment belongs to the
// whole process, so create the object before the code under test reads the variable, and destroy
// nested ones in reverse order. Modules, links and files added later replace entries of the same
// name. Old values are held as optionals to tell an unset variable from an empty one.
std::optional<std::string> getEnv(const char* name) {
    const char* value = ::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

fs::path TempSuite::moduleDir() {
    return SUITE_TEST_MODULE_DIR;
}

fs::path TempSuite::builtSuiteDir() {
    return SUITE_BUILT_DIR;
}

TempSuite::TempSuite() : TempSuite(Options{}) {}

TempSuite::TempSuite(Options options) {
    std::string pattern = (fs::temp_directory_path() / "veririd-suite-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("TempSuite: mkdtemp failed");
    }
    m_path = pattern;
    for (const auto& entry : fs::directory_iterator(builtSuiteDir())) {
        std::string name = entry.path().filename().string();
        bool skip = false;
        for (const std::string& left : options.without) {
            // Compared with the whole file name, extension included.
            skip = skip || left == name;
        }
        if (skip) {
            continue;
        }
        // Settings and data files are copies, so that a test's writes (which follow links to
        // their target) never reach the built suite; libraries, programs and folders are links.
        const bool data =
            entry.is_regular_file() && entry.path().extension() != ".so" &&
            (fs::status(entry.path()).permissions() & fs::perms::owner_exec) == fs::perms::none;
        // The checks above follow links, so an entry that links to a data file is copied too.
        if (data) {
            fs::copy_file(entry.path(), m_path / name);
        } else {
            fs::create_symlink(entry.path(), m_path / name);
        }
    }
    m_oldSuiteDir = getEnv("VERIRID_SUITE_DIR");
    ::setenv("VERIRID_SUITE_DIR", m_path.c_str(), 1);
    if (options.privateRuntime) {
        // A sibling of the suite folder, named after it with "-run", so that it doesn't show up as
        // a suite entry.
        m_runtime = m_path.parent_path() / (m_path.filename().string() + "-run");
        fs::create_directory(m_runtime);
        // A runtime directory has to be accessible to its owner alone.
        fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
        m_oldRuntimeDir = getEnv("XDG_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
}

TempSuite::~TempSuite() {
    restoreEnv("VERIRID_SUITE_DIR", m_oldSuiteDir);
    // An empty m_runtime means XDG_RUNTIME_DIR was never changed; restoring it then would unset
    // the caller's value.
    if (!m_runtime.empty()) {
        restoreEnv("XDG_RUNTIME_DIR", m_oldRuntimeDir);
    }
    std::error_code ec;
    // The error code form keeps the destructor from throwing. Links are removed themselves, not
    // what they point to.
    fs::remove_all(m_path, ec);
    if (!m_runtime.empty()) {
        fs::remove_all(m_runtime, ec);
    }
}

void TempSuite::addModule(const std::string& stem, const std::string& fileName) {
    const std::string file = "lib" + stem + ".so";
    const fs::path target = moduleDir() / file;
    // Checked here because a symlink to a missing target would be created without an error.
    if (!fs::exists(target)) {
        throw std::runtime_error("TempSuite: no test module " + target.string());
    }
    link(fileName.empty() ? file : fileName, target);
}

void TempSuite::link(const std::string& name, const fs::path& target) {
    // create_symlink fails on an existing name, so an earlier entry has to go first.
    remove(name);
    fs::create_symlink(target, m_path / name);
}

void TempSuite::writeFile(const std::string& name, const std::string& text) {
    // Without this, writing through a link would change its target in the built suite.
    remove(name);
    std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("TempSuite: cannot write " + name);
    }
}

void TempSuite::remove(const std::string& name) {
    std::error_code ec;
    // A missing name is no error, which lets link and writeFile call this for new entries.
    fs::remove(m_path / name, ec);
}

} // namespace testsupport
