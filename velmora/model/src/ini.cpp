// The INI accessors: model file, menu definition file and string file.
#include "velmora/model/ini.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/os/profile.h"
#include "platform/os/runtime.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace os = platform::os;

// Reads and writes INI files that form a chain: the model file names the definition file for the
// printer model, and that one names the string file for the user code. The shared accessor holds a
// path and, after readWhole(), a snapshot that answers the reads; without a snapshot each read
// goes to the file. A file name must be set first, as with an empty path reads give nothing and
// writes fail. Missing keys read as empty texts, from which the typed getters make their defaults.
// A break in the chain throws a file-not-found ProgramError.
bool IniFile::setFileName(std::string_view name) {
    if (!os::isBareFileName(name)) {
        // A refused name also clears the path, so later reads give nothing instead of values from
        // the file set before.
        m_path.clear();
        return false;
    }
    m_path = (os::suiteFolder() / std::string(name)).string();
    m_whole.reset();
    return true;
}

void IniFile::readWhole(const ProgramContext& context) {
    m_whole.reset();
    m_wholeStale = false;
    if (m_path.empty()) {
        return;
    }
    m_whole = std::make_shared<const os::ProfileSnapshot>(m_path);
    // The malformed lines come from the read just made, so the report matches the snapshot and
    // needs no second read.
    context.reportIniProblems(m_path, m_whole->malformedLines());
}

// Null until readWhole() has run, which sends the callers to the file itself. A stale snapshot is
// renewed only at the next read, so the four writes of saveWindowPos() cost one new read. The
// pointer ends with the next renewal and is not to be kept.
const os::ProfileSnapshot* IniFile::snapshot() const {
    if (m_whole && m_wholeStale) {
        m_whole = std::make_shared<const os::ProfileSnapshot>(m_path);
        m_wholeStale = false;
    }
    return m_whole.get();
}

std::string IniFile::getString(std::string_view section, std::string_view key) const {
    if (m_path.empty()) {
        return {};
    }
    if (const os::ProfileSnapshot* whole = snapshot()) {
        return whole->value(section, key).value_or(std::string());
    }
    return os::profileValue(m_path, section, key).value_or(std::string());
}

bool IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const {
    if (m_path.empty()) {
        return false;
    }
    // The file the write replaces (the user's copy of a file of an installed suite) loses a
    // read-only mark; a shipped file is never touched.
    const std::string target =
        os::resolveSettingsFile(m_path, os::settingsFolders()).write.string();
    // Only a regular file that lacks the owner's write bit is changed, and its other permission
    // bits stay: 0444 becomes 0644. A target that does not exist yet is left to the write.
    struct stat info {};
    if (!target.empty() && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !(info.st_mode & S_IWUSR)) {
        ::chmod(target.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
    // A file read whole is read again at the next read, so this accessor sees its own write.
    m_wholeStale = m_whole != nullptr;
    return os::setProfileValue(m_path, section, key, value);
}

std::vector<std::string> IniFile::getKeyList(std::string_view section) const {
    if (m_path.empty()) {
        return {};
    }
    if (const os::ProfileSnapshot* whole = snapshot()) {
        return whole->keys(section);
    }
    return os::profileKeys(m_path, section);
}

// Gives 0, which a Diagnostic takes as no line of its own, while no file name is set.
size_t IniFile::getLine(std::string_view section, std::string_view key) const {
    if (m_path.empty()) {
        return 0;
    }
    if (const os::ProfileSnapshot* whole = snapshot()) {
        return whole->valueLine(section, key);
    }
    return os::profileValueLine(m_path, section, key);
}

// Takes no snapshot, so each getter reads the file as it is at that moment. The path must be set
// before the check, and creating this accessor again reports nothing twice.
ModelFile::ModelFile(const ProgramContext& context) {
    setFileName(context.build().modelFile);
    context.checkIniFile(getPath());
}

std::vector<std::string> ModelFile::getModelList() const {
    return getKeyList("LIST");
}

std::string ModelFile::getDefinitionFileName(std::string_view model) const {
    return getString("LIST", model);
}

int ModelFile::isRaw9100Allowed() const {
    return getString("PORT", "9100") == "1" ? 1 : 0;
}

std::string ModelFile::getOption(std::string_view key) const {
    return getString("OPT", key);
}

std::string ModelFile::getPrinterModel() const {
    return getOption("PRINTERMODEL");
}

std::string ModelFile::getLmStart() const {
    return getOption("LMSTART");
}

// One of the two keys is enough for a request: a missing size then reads as 0 and a missing face
// as an empty text.
std::optional<FontRequest> ModelFile::getFont() const {
    const std::string face = getString("FONT", "FACENAME");
    const std::string size = getString("FONT", "SIZE");
    if (face.empty() && size.empty()) {
        return std::nullopt;
    }
    return FontRequest{face, parseInt32(size)};
}

void DefinitionFile::openDefinitionFile() {
    // The printer model must already be in ProgramInfo. A model that has no entry falls back to
    // the DEFAULT key.
    ModelFile init(m_context);
    std::string name = init.getDefinitionFileName(m_context.info().getPrinterModel());
    if (name.empty()) {
        name = init.getDefinitionFileName("DEFAULT");
    }
    if (name.empty()) {
        throw ProgramError::fileNotFound(kSettingFileNotFound);
    }
    if (!setFileName(name)) {
        // The problem is reported against the model file, where the bad name stands; the caller
        // then sees the same error as for a missing name.
        m_context.report({std::string(m_context.build().modelFile), 0,
                          "the definition file name \"" + name + "\" is not a bare file name"});
        throw ProgramError::fileNotFound(kSettingFileNotFound);
    }
    // From here the getters answer from one reading of the file, so they agree with each other
    // even if it changes on disk, until a write through this accessor.
    readWhole(m_context);
}

// An empty user code is not looked up at all; it takes STRDEFAULT, as does a code without an
// entry.
std::string DefinitionFile::getStringFileName() const {
    const std::string code = m_context.info().getUserCode();
    std::string name = code.empty() ? std::string() : getString("DEFINITIONFILE", code);
    if (name.empty()) {
        name = getString("DEFINITIONFILE", "STRDEFAULT");
    }
    if (name.empty()) {
        throw ProgramError::fileNotFound(kStringFileNotFound);
    }
    return name;
}

// The writes stop at the first failure, and the keys written before it keep their new values.
bool DefinitionFile::saveWindowPos(int left, int top, int right, int bottom) const {
    return writeString("WINDOWPOS", "X", std::to_string(left)) &&
           writeString("WINDOWPOS", "Y", std::to_string(top)) &&
           writeString("WINDOWPOS", "B", std::to_string(bottom)) &&
           writeString("WINDOWPOS", "R", std::to_string(right));
}

std::string DefinitionFile::getCtrlText(std::string_view section, std::string_view suffix) const {
    return item(section, "CTRLTEXT" + std::string(suffix));
}

// Builds without newestVersion get an empty text, just as if the key were absent, even when the
// file has it.
std::string DefinitionFile::getSetAndReload(std::string_view section) const {
    return m_context.build().newestVersion ? item(section, "SETANDRELOAD") : std::string();
}

std::string DefinitionFile::getFormatText(std::string_view section, bool second) const {
    return item(section, second ? "FORMATTEXT2" : "FORMATTEXT");
}

// The value is part of the key name: "1" reads GET1, and an empty value reads GET.
std::string DefinitionFile::getGetCommand(std::string_view section, std::string_view value) const {
    return item(section, "GET" + std::string(value));
}

std::string DefinitionFile::getSetCommand(std::string_view section, std::string_view value) const {
    return item(section, "SET" + std::string(value));
}

int DefinitionFile::getItemNum() const {
    return parseInt32(getString("ELEMENTSIZE", "ITEMNUM"));
}

int DefinitionFile::getAdminNum() const {
    return parseInt32(getString("ELEMENTSIZE", "ADMINNUM"));
}

// Only a missing or empty key gives 256; a text without digits gives 0, which TextControl treats
// as no limit.
int DefinitionFile::getLimit(std::string_view section) const {
    const std::string text = item(section, "LIMIT");
    return text.empty() ? 256 : parseInt32(text);
}

int DefinitionFile::getDigits(std::string_view section, std::string_view prefix) const {
    return parseInt32(item(section, std::string(prefix) + "DIGITS"));
}

// A missing key gives 1 and a text that is no number gives 0; NumberControl snaps with neither.
float DefinitionFile::getStep(std::string_view section, std::string_view prefix) const {
    const std::string text = item(section, std::string(prefix) + "STEP");
    return text.empty() ? 1.0f : static_cast<float>(parseNumber(text));
}

// A missing COLOR reads as 0 and so gets black, like any number outside 2 to 4.
uint32_t DefinitionFile::getColor(std::string_view section) const {
    switch (parseInt32(item(section, "COLOR"))) {
    case 2:
        return rgb(0, 255, 255);
    case 3:
        return rgb(255, 0, 255);
    case 4:
        return rgb(255, 255, 0);
    default:
        return rgb(0, 0, 0);
    }
}

// Reads the model and definition files for this one call; a caller with an open definition file
// saves that by passing it to the other overload.
void StringFile::openStringFile() {
    DefinitionFile definition(m_context);
    definition.openDefinitionFile();
    openStringFile(definition);
}

void StringFile::openStringFile(const DefinitionFile& definition) {
    const std::string name = definition.getStringFileName();
    if (!setFileName(name)) {
        m_context.report({std::filesystem::path(definition.getPath()).filename().string(), 0,
                          "the string file name \"" + name + "\" is not a bare file name"});
        throw ProgramError::fileNotFound(kStringFileNotFound);
    }
    readWhole(m_context);
}

} // namespace velmora::model
