// A temp suite folder for port tests.
#include "porttest/temp-suite.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace porttest {
namespace {

namespace fs = std::filesystem;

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
    return PORTTEST_SUITE_DIR;
}

std::string TempSuite::shippedSettings() {
    return readText(fs::path(PORTTEST_SOURCE_DIR) / "resources/ini/VKDevInf.ini");
}

std::string TempSuite::withSetting(std::string settings, const std::string& section,
                                   const std::string& key, const std::string& value) {
    const std::string header = "[" + section + "]";
    std::size_t at = settings.find(header);
    if (at == std::string::npos) {
        settings += "\n" + header + "\n" + key + "=" + value + "\n";
        return settings;
    }
    std::size_t body = settings.find('\n', at);
    body = body == std::string::npos ? settings.size() : body + 1;
    std::size_t next = settings.find("\n[", body);
    std::size_t end = next == std::string::npos ? settings.size() : next + 1;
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

TempSuite::TempSuite(std::optional<std::string> settings) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/veririd-suite-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
    for (const auto& entry : fs::directory_iterator(builtSuite())) {
        const std::string name = entry.path().filename().string();
        if (name == "VKDevInf.ini" || name.rfind("registry", 0) == 0)
            continue;
        fs::create_symlink(entry.path(), fs::path(m_path) / name);
    }
    fs::create_directories(fs::path(m_path) / "runtime");
    fs::permissions(fs::path(m_path) / "runtime", fs::perms::owner_all);
    fs::create_directories(fs::path(m_path) / "config");
    if (settings)
        writeSettings(*settings);
    const std::map<std::string, std::string> environment = {
        {"VERIRID_SUITE_DIR", m_path},
        {"VERIRID_MACHINE_REGISTRY", m_path + "/registry-machine.ini"},
        {"XDG_RUNTIME_DIR", m_path + "/runtime"},
        {"XDG_CONFIG_HOME", m_path + "/config"},
        // No CUPS scheduler unless a test starts one (testsupport::Cupsd::useForThisProcess).
        {"CUPS_SERVER", m_path + "/no-cups.sock"},
    };
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        m_savedEnvironment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

TempSuite::~TempSuite() {
    for (const auto& [name, value] : m_savedEnvironment) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempSuite::writeSettings(const std::string& text) const {
    writeFile("VKDevInf.ini", text);
}

void TempSuite::removeSettings() const {
    std::error_code ec;
    fs::remove(settingsFile(), ec);
}

void TempSuite::writeFile(const std::string& name, const std::string& text) const {
    const fs::path target = fs::path(m_path) / name;
    std::error_code ec;
    fs::remove(target, ec);
    std::ofstream out(target, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
}

void TempSuite::linkModule(const std::string& name, const std::string& builtFile) const {
    const fs::path target = fs::path(m_path) / name;
    std::error_code ec;
    fs::remove(target, ec);
    fs::create_symlink(fs::path(builtSuite()) / builtFile, target);
}

} // namespace porttest
