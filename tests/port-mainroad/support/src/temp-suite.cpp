// A temp suite folder for port tests.
#include "porttest/temp-suite.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace porttest {
namespace {

namespace fs = std::filesystem;

// Throws when the file can't be opened, so a wrong path fails the test at once. An empty file
// gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string TempSuite::builtSuite() {
    return testsupport::TempSuite::builtSuiteDir().string();
}

std::string TempSuite::shippedSettings() {
    return readText(fs::path(PORTTEST_SOURCE_DIR) / "resources/ini/VKDevInf.ini");
}

// Works on its own copy of the text, so calls can be chained to set several keys. With
// "[A]\nx=1\n[B]\nx=2\n", setting x in A replaces only the first x line, while setting y in A
// inserts "y=..." directly under "[A]".
std::string TempSuite::withSetting(std::string settings, const std::string& section,
                                   const std::string& key, const std::string& value) {
    const std::string header = "[" + section + "]";
    std::size_t at = settings.find(header);
    if (at == std::string::npos) {
        // The leading newline puts the header at the start of a line even when the text has no
        // final newline.
        settings += "\n" + header + "\n" + key + "=" + value + "\n";
        return settings;
    }
    std::size_t body = settings.find('\n', at);
    body = body == std::string::npos ? settings.size() : body + 1;
    std::size_t next = settings.find("\n[", body);
    std::size_t end = next == std::string::npos ? settings.size() : next + 1;
    // The search starts one character before body, at the newline that ends the header line, so
    // that a key on the section's first line matches too. A match at or past end belongs to a
    // later section and is left alone.
    std::size_t line = settings.find("\n" + key + "=", body - 1);
    if (line != std::string::npos && line < end) {
        std::size_t start = line + 1;
        std::size_t stop = settings.find('\n', start);
        settings.replace(start, (stop == std::string::npos ? settings.size() : stop) - start,
                         key + "=" + value);
    } else {
        settings.insert(body, key + "=" + value + "\n");
    }
    return settings;
}

TempSuite::TempSuite(std::optional<std::string> settings)
    : m_suite(testsupport::TempSuite::Options{{"VKDevInf.ini", "registry-machine.ini"}, true}),
      m_path(m_suite.path().string()) {
    fs::create_directories(fs::path(m_path) / "config");
    if (settings)
        writeSettings(*settings);
    const std::map<std::string, std::string> environment = {
        {"VERIRID_MACHINE_REGISTRY", m_path + "/registry-machine.ini"},
        {"XDG_CONFIG_HOME", m_path + "/config"},
        // No CUPS scheduler unless a test starts one (testsupport::Cupsd::useForThisProcess).
        {"CUPS_SERVER", m_path + "/no-cups.sock"},
    };
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv can invalidate getenv's pointer; nullopt marks a
        // variable that was unset, as distinct from one set to empty.
        m_savedEnvironment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

// Once the delegated constructor has returned, the object counts as constructed: if addModule
// throws, the destructor still runs and restores the environment.
TempSuite::TempSuite(std::optional<std::string> settings,
                     std::initializer_list<std::string> modules)
    : TempSuite(std::move(settings)) {
    for (const std::string& stem : modules)
        addModule(stem);
}

// Suites that overlap must end in reverse order of creation, since each puts back the values it
// found.
TempSuite::~TempSuite() {
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void TempSuite::writeSettings(const std::string& text) {
    writeFile("VKDevInf.ini", text);
}

void TempSuite::removeSettings() {
    m_suite.remove("VKDevInf.ini");
}

void TempSuite::writeFile(const std::string& name, const std::string& text) {
    m_suite.writeFile(name, text);
}

void TempSuite::addModule(const std::string& stem, const std::string& fileName) {
    m_suite.addModule(stem, fileName);
}

} // namespace porttest
