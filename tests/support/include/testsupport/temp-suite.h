// A test's own suite folder: a temp folder of links to every library, program and folder of the
// built suite and copies of its settings and data files (so the test's writes stay its own), into
// which a test places its doubles (built into the test-module folder, never into the suite folder)
// and its own INI files. While it lives, VERIRID_SUITE_DIR names it, so every module loaded by name
// and every INI file read from "the executables' folder" comes from it. It can also give the test
// a private runtime folder (XDG_RUNTIME_DIR) for locks, mappings and dumps.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace testsupport {

class TempSuite {
public:
    struct Options {
        // File names of the built suite that are not linked (the test writes its own, or wants
        // them missing).
        std::initializer_list<std::string> without = {};
        // Give the test a private runtime folder and point XDG_RUNTIME_DIR at it.
        bool privateRuntime = true;
    };

    TempSuite();
    explicit TempSuite(Options options);
    ~TempSuite();
    TempSuite(const TempSuite&) = delete;
    TempSuite& operator=(const TempSuite&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The private runtime folder (empty when none was asked for).
    const std::filesystem::path& runtime() const { return m_runtime; }

    // Links the test module lib<stem>.so of the test-module folder into the suite as fileName
    // (default: its own name), replacing what was there.
    void addModule(const std::string& stem, const std::string& fileName = {});
    // Links name to any file, replacing what was there.
    void link(const std::string& name, const std::filesystem::path& target);
    // Writes a file of the suite (replacing a link to the built one).
    void writeFile(const std::string& name, const std::string& text);
    // Removes a file of the suite (a link or a written file).
    void remove(const std::string& name);

    // The folder the build writes every test module into.
    static std::filesystem::path moduleDir();
    // The built product's suite folder.
    static std::filesystem::path builtSuiteDir();

private:
    std::filesystem::path m_path;
    std::filesystem::path m_runtime;
    std::optional<std::string> m_oldSuiteDir;
    std::optional<std::string> m_oldRuntimeDir;
};

} // namespace testsupport
