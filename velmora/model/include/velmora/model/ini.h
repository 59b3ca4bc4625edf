// The INI files of the menu-setting program, read through one small accessor over the profile
// files of the platform layer (UTF-16LE files with the profile-string semantics): the model file
// of the build, the menu definition file it names, and the string file the definition file names
// for the device's user code. Every user builds its own accessor when it needs a value. The model
// file is read afresh at every read. The definition and string files are large (thousands of
// items, dozens of keys each): opening one reads it whole once, and the accessor answers every
// read from that reading, so a change of the file takes effect when it is opened again (at the
// next load of the menu); a write through the accessor is seen by its own later reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/profile.h"
#include "velmora/model/errors.h"
#include "velmora/model/program.h"

namespace velmora::model {

class CIniAcc {
public:
    CIniAcc() = default;
    virtual ~CIniAcc() = default;

    // path = the program's folder and name. A name that is not a bare file name (a folder, "..")
    // is refused: the accessor then names no file and reads as empty.
    bool SetFileName(std::string_view name);
    void SetFullPath(std::string path) {
        m_path = std::move(path);
        m_whole.reset();
    }
    const std::string& GetPath() const { return m_path; }

    // The value, or the empty text for a missing file, section or key.
    std::string GetString(std::string_view section, std::string_view key) const;
    // Clears a read-only file's protection first, then writes; the file is created when missing.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
    // The key names of a section in file order, each once.
    std::vector<std::string> GetKeyList(std::string_view section) const;
    // The 1-based line of the value a read of section/key returns; 0 when none.
    size_t GetLine(std::string_view section, std::string_view key) const;

protected:
    // Reads the file whole now; the reads above are answered from this reading from then on.
    // Reports the file's malformed lines.
    void ReadWhole(const ProgramContext& context);

private:
    std::string m_path;
    // The file read whole (shared by copies of the accessor); read again after a write.
    mutable std::shared_ptr<const platform::os::ProfileSnapshot> m_whole;
    mutable bool m_wholeStale = false;
    const platform::os::ProfileSnapshot* Whole() const;
};

// The font the model file asks for ([FONT]).
struct FontRequest {
    std::string faceName; // empty: the face is left to the system
    int height = 0;       // points; 0: the size is left to the system
};

// The model file of the build.
class CMenuInitAcc : public CIniAcc {
public:
    explicit CMenuInitAcc(const ProgramContext& context);

    std::vector<std::string> GetModelList() const;
    std::string GetDefinitionFileName(std::string_view model) const;
    // 1 when [PORT] 9100 is exactly "1".
    int IsRaw9100Allowed() const;
    std::string GetOption(std::string_view key) const;
    std::string GetPrinterModel() const;
    std::string GetLmStart() const;
    // Nothing when both [FONT] keys are empty.
    std::optional<FontRequest> GetFont() const;
};

// The menu definition file of the printer model.
class CMenuIni : public CIniAcc {
public:
    explicit CMenuIni(const ProgramContext& context) : m_context(context) {}

    // Chooses the file for the program's printer model (or [LIST] DEFAULT) and reads it whole;
    // raises "SettingFile is Notfound" when neither names one, or names something other than a
    // bare file name. Reports the file's malformed lines.
    void OpenDefinitionFile();
    // The string file for the program's user code (or [DEFINITIONFILE] STRDEFAULT); raises
    // "StringFile is Notfound" when neither names one.
    std::string GetStringFileName() const;

    void SaveWindowPos(int left, int top, int right, int bottom) const;

    // Item keys, by the item's section name (decimal text).
    std::string GetCtrlType(std::string_view section) const { return Item(section, "CTRLTYPE"); }
    std::string GetDisplayState(std::string_view s) const { return Item(s, "DISPLAYST"); }
    std::string GetDisplayState1(std::string_view s) const { return Item(s, "DISPLAYST1"); }
    std::string GetDisplayState2(std::string_view s) const { return Item(s, "DISPLAYST2"); }
    std::string GetIfDisplayState1(std::string_view s) const { return Item(s, "IFDISPLAYST1"); }
    std::string GetIfDisplayCom(std::string_view s) const { return Item(s, "IFDISPLAYCOM"); }
    std::string GetIfDisplaySub(std::string_view s) const { return Item(s, "IFDISPLAYSUB"); }
    std::string GetRoot(std::string_view s) const { return Item(s, "ROOT"); }
    std::string GetAdmin(std::string_view s) const { return Item(s, "ADMIN"); }
    std::string GetMbText(std::string_view s) const { return Item(s, "MBTEXT"); }
    std::string GetFinMbText(std::string_view s) const { return Item(s, "FINMBTEXT"); }
    std::string GetPrintFile(std::string_view s) const { return Item(s, "PRINTFILE"); }
    std::string GetInfluence(std::string_view s) const { return Item(s, "INFLUENCE"); }
    std::string GetCtrlChange(std::string_view s) const { return Item(s, "CTRLCHANGE"); }
    std::string GetCtrlInfl(std::string_view s) const { return Item(s, "CTRLINFL"); }
    std::string GetCtrlText(std::string_view section, std::string_view suffix) const;
    // Empty in the older builds, which know no write-and-reload lists.
    std::string GetSetAndReload(std::string_view s) const;
    std::string GetDisableChars(std::string_view s) const { return Item(s, "DISABLECHARS"); }
    std::string GetEnableChars(std::string_view s) const { return Item(s, "ENABLECHARS"); }
    std::string GetNotStr(std::string_view s) const { return Item(s, "NOTSTR"); }
    std::string GetBin(std::string_view s) const { return Item(s, "BIN"); }
    std::string GetGetOption(std::string_view s) const { return Item(s, "GETOPTION"); }
    std::string GetSubject(std::string_view s) const { return Item(s, "SUBJECT"); }
    std::string GetBDisSet(std::string_view s) const { return Item(s, "BDISSET"); }
    std::string GetBJudgeCom(std::string_view s) const { return Item(s, "BJUDGECOM"); }
    std::string GetDispInflNum(std::string_view s) const { return Item(s, "DISPINFLNUM"); }
    std::string GetDispDisVal(std::string_view s) const { return Item(s, "DISPDISVAL"); }
    std::string GetDispEnaVal(std::string_view s) const { return Item(s, "DISPENAVAL"); }
    std::string GetFormatText(std::string_view section, bool second) const;
    std::string GetCalculation(std::string_view s) const { return Item(s, "CALCULATION"); }
    std::string GetPjlGetCom(std::string_view s) const { return Item(s, "PJLGETCOM"); }
    std::string GetPjlGetValue(std::string_view s) const { return Item(s, "PJLGETVALUE"); }
    std::string GetPjlSetCom(std::string_view s) const { return Item(s, "PJLSETCOM"); }
    // The read and write commands chosen by an influencing list's value ("GET" / "SET" + value).
    std::string GetGetCommand(std::string_view s, std::string_view value) const;
    std::string GetSetCommand(std::string_view s, std::string_view value) const;

    int GetItemNum() const;
    int GetAdminNum() const;
    int GetLimit(std::string_view section) const;
    int GetDigits(std::string_view section, std::string_view prefix) const;
    float GetStep(std::string_view section, std::string_view prefix) const;
    uint32_t GetColor(std::string_view section) const; // 0x00BBGGRR

    std::string GetWindowPosX() const { return GetString("WINDOWPOS", "X"); }
    std::string GetWindowPosY() const { return GetString("WINDOWPOS", "Y"); }
    std::string GetWindowPosB() const { return GetString("WINDOWPOS", "B"); }
    std::string GetWindowPosR() const { return GetString("WINDOWPOS", "R"); }
    std::string GetAdminPassword() const { return GetString("ADMINPASS", "GETPASSWORD"); }

    const ProgramContext& Context() const { return m_context; }

private:
    std::string Item(std::string_view section, std::string_view key) const {
        return GetString(section, key);
    }
    const ProgramContext& m_context;
};

// The string file for the device's user code.
class CMenuStringIni : public CIniAcc {
public:
    explicit CMenuStringIni(const ProgramContext& context) : m_context(context) {}

    // Opens the definition file and the string file it names for the user code; raises
    // "SettingFile is Notfound" or "StringFile is Notfound". Reports malformed lines.
    void OpenStringFile();
    // The same with a definition file already open (a load of the menu reads it once).
    void OpenStringFile(const CMenuIni& definition);

    std::string GetString(std::string_view key) const { return CIniAcc::GetString("STRING", key); }
    std::string GetMenuLabel(std::string_view key) const { return CIniAcc::GetString("MENU", key); }
    std::string GetSettingText(std::string_view key) const {
        return CIniAcc::GetString("SETTING", key);
    }
    std::string GetVersionString(std::string_view key) const {
        return CIniAcc::GetString("VERSION", key);
    }
    std::string GetHelpFileName() const { return CIniAcc::GetString("HELP", "FILENAME"); }

private:
    const ProgramContext& m_context;
};

// Colours of labels and bars (0x00BBGGRR).
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

} // namespace velmora::model
