// The INI accessors: model file, menu definition file and string file.
#include "velmora/model/ini.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/os/profile.h"
#include "platform/os/runtime.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace os = platform::os;

bool CIniAcc::SetFileName(std::string_view name) {
    if (!os::isBareFileName(name)) {
        m_path.clear();
        return false;
    }
    m_path = (os::suiteFolder() / std::string(name)).string();
    m_whole.reset();
    return true;
}

void CIniAcc::ReadWhole(const ProgramContext& context) {
    m_whole.reset();
    m_wholeStale = false;
    if (m_path.empty()) {
        return;
    }
    m_whole = std::make_shared<const os::ProfileSnapshot>(m_path);
    context.ReportIniProblems(m_path, m_whole->malformedLines());
}

const os::ProfileSnapshot* CIniAcc::Whole() const {
    if (m_whole && m_wholeStale) {
        m_whole = std::make_shared<const os::ProfileSnapshot>(m_path);
        m_wholeStale = false;
    }
    return m_whole.get();
}

std::string CIniAcc::GetString(std::string_view section, std::string_view key) const {
    if (m_path.empty()) {
        return {};
    }
    if (const os::ProfileSnapshot* whole = Whole()) {
        return whole->value(section, key).value_or(std::string());
    }
    return os::profileValue(m_path, section, key).value_or(std::string());
}

bool CIniAcc::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) const {
    if (m_path.empty()) {
        return false;
    }
    // The file the write replaces (the user's copy of a file of an installed suite) loses a
    // read-only mark; a shipped file is never touched.
    const std::string target =
        os::resolveSettingsFile(m_path, os::settingsFolders()).write.string();
    struct stat info {};
    if (!target.empty() && ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        !(info.st_mode & S_IWUSR)) {
        ::chmod(target.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
    // A file read whole is read again at the next read, so this accessor sees its own write.
    m_wholeStale = m_whole != nullptr;
    return os::setProfileValue(m_path, section, key, value);
}

std::vector<std::string> CIniAcc::GetKeyList(std::string_view section) const {
    if (m_path.empty()) {
        return {};
    }
    if (const os::ProfileSnapshot* whole = Whole()) {
        return whole->keys(section);
    }
    return os::profileKeys(m_path, section);
}

size_t CIniAcc::GetLine(std::string_view section, std::string_view key) const {
    if (m_path.empty()) {
        return 0;
    }
    if (const os::ProfileSnapshot* whole = Whole()) {
        return whole->valueLine(section, key);
    }
    return os::profileValueLine(m_path, section, key);
}

CMenuInitAcc::CMenuInitAcc(const ProgramContext& context) {
    SetFileName(context.Build().modelFile);
    context.CheckIniFile(GetPath());
}

std::vector<std::string> CMenuInitAcc::GetModelList() const {
    return GetKeyList("LIST");
}

std::string CMenuInitAcc::GetDefinitionFileName(std::string_view model) const {
    return GetString("LIST", model);
}

int CMenuInitAcc::IsRaw9100Allowed() const {
    return GetString("PORT", "9100") == "1" ? 1 : 0;
}

std::string CMenuInitAcc::GetOption(std::string_view key) const {
    return GetString("OPT", key);
}

std::string CMenuInitAcc::GetPrinterModel() const {
    return GetOption("PRINTERMODEL");
}

std::string CMenuInitAcc::GetLmStart() const {
    return GetOption("LMSTART");
}

std::optional<FontRequest> CMenuInitAcc::GetFont() const {
    const std::string face = GetString("FONT", "FACENAME");
    const std::string size = GetString("FONT", "SIZE");
    if (face.empty() && size.empty()) {
        return std::nullopt;
    }
    return FontRequest{face, parseInt32(size)};
}

void CMenuIni::OpenDefinitionFile() {
    CMenuInitAcc init(m_context);
    std::string name = init.GetDefinitionFileName(m_context.Info().GetPrinterModel());
    if (name.empty()) {
        name = init.GetDefinitionFileName("DEFAULT");
    }
    if (name.empty()) {
        throw CmyException::FileNotFound(kSettingFileNotFound);
    }
    if (!SetFileName(name)) {
        m_context.Report({std::string(m_context.Build().modelFile), 0,
                          "the definition file name \"" + name + "\" is not a bare file name"});
        throw CmyException::FileNotFound(kSettingFileNotFound);
    }
    ReadWhole(m_context);
}

std::string CMenuIni::GetStringFileName() const {
    const std::string code = m_context.Info().GetUserCode();
    std::string name = code.empty() ? std::string() : GetString("DEFINITIONFILE", code);
    if (name.empty()) {
        name = GetString("DEFINITIONFILE", "STRDEFAULT");
    }
    if (name.empty()) {
        throw CmyException::FileNotFound(kStringFileNotFound);
    }
    return name;
}

void CMenuIni::SaveWindowPos(int left, int top, int right, int bottom) const {
    WriteString("WINDOWPOS", "X", std::to_string(left));
    WriteString("WINDOWPOS", "Y", std::to_string(top));
    WriteString("WINDOWPOS", "B", std::to_string(bottom));
    WriteString("WINDOWPOS", "R", std::to_string(right));
}

std::string CMenuIni::GetCtrlText(std::string_view section, std::string_view suffix) const {
    return Item(section, "CTRLTEXT" + std::string(suffix));
}

std::string CMenuIni::GetSetAndReload(std::string_view section) const {
    return m_context.Build().newestVersion ? Item(section, "SETANDRELOAD") : std::string();
}

std::string CMenuIni::GetFormatText(std::string_view section, bool second) const {
    return Item(section, second ? "FORMATTEXT2" : "FORMATTEXT");
}

std::string CMenuIni::GetGetCommand(std::string_view section, std::string_view value) const {
    return Item(section, "GET" + std::string(value));
}

std::string CMenuIni::GetSetCommand(std::string_view section, std::string_view value) const {
    return Item(section, "SET" + std::string(value));
}

int CMenuIni::GetItemNum() const {
    return parseInt32(GetString("ELEMENTSIZE", "ITEMNUM"));
}

int CMenuIni::GetAdminNum() const {
    return parseInt32(GetString("ELEMENTSIZE", "ADMINNUM"));
}

int CMenuIni::GetLimit(std::string_view section) const {
    const std::string text = Item(section, "LIMIT");
    return text.empty() ? 256 : parseInt32(text);
}

int CMenuIni::GetDigits(std::string_view section, std::string_view prefix) const {
    return parseInt32(Item(section, std::string(prefix) + "DIGITS"));
}

float CMenuIni::GetStep(std::string_view section, std::string_view prefix) const {
    const std::string text = Item(section, std::string(prefix) + "STEP");
    return text.empty() ? 1.0f : static_cast<float>(parseNumber(text));
}

uint32_t CMenuIni::GetColor(std::string_view section) const {
    switch (parseInt32(Item(section, "COLOR"))) {
    case 2:
        return Rgb(0, 255, 255);
    case 3:
        return Rgb(255, 0, 255);
    case 4:
        return Rgb(255, 255, 0);
    default:
        return Rgb(0, 0, 0);
    }
}

void CMenuStringIni::OpenStringFile() {
    CMenuIni definition(m_context);
    definition.OpenDefinitionFile();
    OpenStringFile(definition);
}

void CMenuStringIni::OpenStringFile(const CMenuIni& definition) {
    const std::string name = definition.GetStringFileName();
    if (!SetFileName(name)) {
        m_context.Report({std::filesystem::path(definition.GetPath()).filename().string(), 0,
                          "the string file name \"" + name + "\" is not a bare file name"});
        throw CmyException::FileNotFound(kStringFileNotFound);
    }
    ReadWhole(m_context);
}

} // namespace velmora::model
