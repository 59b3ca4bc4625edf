// The engine's settings part: the host program's INI file, the suite file and the model's limits
// file, read afresh at every use through Tools' INI dialect, with the country code read at
// start-up. Values that are read, changed in part and written back (pair values, column widths)
// are written only over the value that was read, so a concurrent writer's change is never lost.
// A Framework owns one (Framework::settings()).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "devora/devora.h"

namespace engine {

class Settings {
public:
    explicit Settings(std::string hostIniFile = {}) : m_hostIni(std::move(hostIniFile)) {}

    // The host program's settings file (EngineBuild::hostIniFile) and the suite's.
    const std::string& hostIni() const { return m_hostIni; }
    static constexpr const char* kSuiteIni = "Brisolt.ini";

    // Reads a value (empty when missing) into at most size - 1 characters.
    std::string iniString(const std::string& file, const char* section, const char* key,
                          size_t size = 256) const;
    // A value read to the end of its line, however long (iniString reads a line's first 255
    // characters).
    std::string iniWholeString(const std::string& file, const char* section, const char* key) const;
    int iniInt(const std::string& file, const char* section, const char* key, int def) const;
    // Writes a value; false, with the reason as the thread's last error (0 when the file holds
    // no value it can change), when it was not written. The writers below report the same way.
    bool iniWrite(const std::string& file, const char* section, const char* key,
                  const std::string& value) const;
    // The path a write of a settings file changes (the user's copy of a suite folder file).
    static std::string writtenPath(const std::string& file);
    // Pair values: the current part (after the first comma) or the default part.
    std::optional<std::string> pairCurrent(const std::string& file, const char* section,
                                           const char* key) const;
    std::optional<std::string> pairDefault(const std::string& file, const char* section,
                                           const char* key) const;
    // Rewrites the current part of a pair value, keeping its default part.
    bool setPairCurrent(const std::string& file, const char* section, const char* key,
                        const std::string& current) const;
    // What tells the settings file a read of file reads (the user's copy, the machine's or the
    // shipped one) from any other, and from itself before a change: a write puts a new file in
    // its place. Nothing when there is no file to read.
    std::optional<std::string> readFileIdentity(const std::string& file) const;
    // Column values {shown, position, width}.
    struct ColumnValue {
        bool shown = false;
        int position = 0;
        int width = 0;
    };
    std::optional<ColumnValue> columnValue(const std::string& file, const char* section,
                                           const char* key) const;
    bool setColumnValue(const std::string& file, const char* section, const char* key,
                        const ColumnValue& value) const;
    // Rewrites the shown flag of a column value, keeping its position and width.
    bool setColumnShown(const std::string& file, const char* section, const char* key,
                        bool shown) const;
    // Rewrites the width of a column value, keeping the shown flag and position the file holds.
    bool setColumnWidth(const std::string& file, const char* section, const char* key,
                        int width) const;
    // Puts values into a text in place of its "%s" and "%d" conversions, in order ("%%" is a
    // percent sign); never a printf format.
    static std::string formatText(const std::string& format,
                                  std::initializer_list<std::string> values);
    static std::string formatText(const std::string& format,
                                  const std::vector<std::string>& values);
    // [Target]: the target name, the limits-file base name, the model list, the target list.
    std::optional<std::string> targetName(const std::string& model) const;
    std::optional<std::string> targetDefName(const std::string& model) const;
    std::vector<std::string> targetModelList() const;
    std::string targetNameList() const; // ",A,B," form
    // "%sDef.ini" of a model's limits-file base name; empty when none.
    std::string defIniFileName(const std::string& model) const;
    // [Display_Item_Info] ModifyStyle of the host file: view style, -1 unknown, 0 missing.
    int listModifyStyle() const;
    // Reads the host file's country code; false when it has none.
    bool readCountryCode();
    const std::string& countryCode() const { return m_countryCode; }
    COMM_TIMING communicationSettings() const;

private:
    std::string m_hostIni;
    std::string m_countryCode;
};

} // namespace engine
