// A suite folder of its own for a port test: links to everything the build put in the suite
// folder, with a settings file (VKDevInf.ini), a machine registry and a per-user runtime folder
// of the test's own. While it lives, VERIRID_SUITE_DIR, VERIRID_MACHINE_REGISTRY, XDG_RUNTIME_DIR
// and XDG_CONFIG_HOME point into it, and CUPS_SERVER at a socket that does not exist (a test
// that needs queues starts testsupport::Cupsd); the destructor restores them.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace porttest {

class TempSuite {
public:
    // settings: the VKDevInf.ini text; nothing: no settings file at all.
    explicit TempSuite(std::optional<std::string> settings = shippedSettings());
    ~TempSuite();
    TempSuite(const TempSuite&) = delete;
    TempSuite& operator=(const TempSuite&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // The settings file's path.
    std::string settingsFile() const { return file("VKDevInf.ini"); }

    void writeSettings(const std::string& text) const;
    void removeSettings() const;
    // Writes any file into the folder (replacing a link of the same name).
    void writeFile(const std::string& name, const std::string& text) const;
    // Replaces the link of a module file (e.g. "libzorvik.so") by a link to another built one.
    void linkModule(const std::string& name, const std::string& builtFile) const;

    // The shipped VKDevInf.ini, and the same with [section] key set to value.
    static std::string shippedSettings();
    static std::string withSetting(std::string settings, const std::string& section,
                                   const std::string& key, const std::string& value);
    // The folder the build put the suite in.
    static std::string builtSuite();

private:
    std::string m_path;
    std::map<std::string, std::optional<std::string>> m_savedEnvironment;
};

} // namespace porttest
