// A port test's own suite folder: testsupport::TempSuite (links to the built suite, the test's
// doubles, a private runtime folder) with the port stack's settings file (VKDevInf.ini), a
// machine registry and a configuration folder of the test's own. While it lives,
// VERIRID_MACHINE_REGISTRY and XDG_CONFIG_HOME point into it and CUPS_SERVER at a socket that
// does not exist (a test that needs queues starts testsupport::Cupsd); the destructor restores
// them.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "testsupport/temp-suite.h"

namespace porttest {

class TempSuite {
public:
    // settings: the VKDevInf.ini text; nothing: no settings file at all.
    explicit TempSuite(std::optional<std::string> settings = shippedSettings());
    // The same with test modules placed under their own names (addModule).
    TempSuite(std::optional<std::string> settings, std::initializer_list<std::string> modules);
    ~TempSuite();
    TempSuite(const TempSuite&) = delete;
    TempSuite& operator=(const TempSuite&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // The settings file's path.
    std::string settingsFile() const { return file("VKDevInf.ini"); }

    void writeSettings(const std::string& text);
    void removeSettings();
    // Writes any file into the folder (replacing a link of the same name).
    void writeFile(const std::string& name, const std::string& text);
    // Places the test module lib<stem>.so (a double, built outside the suite) into the folder
    // as fileName (default: its own name).
    void addModule(const std::string& stem, const std::string& fileName = {});

    // The shipped VKDevInf.ini, and the same with [section] key set to value.
    static std::string shippedSettings();
    static std::string withSetting(std::string settings, const std::string& section,
                                   const std::string& key, const std::string& value);
    // The folder the build put the suite in.
    static std::string builtSuite();

private:
    testsupport::TempSuite m_suite;
    std::string m_path;
    std::map<std::string, std::optional<std::string>> m_savedEnvironment;
};

} // namespace porttest
