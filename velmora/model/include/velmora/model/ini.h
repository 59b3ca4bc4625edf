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

class IniFile {
public:
    IniFile() = default;
    virtual ~IniFile() = default;

    // path = the program's folder and name. A name that is not a bare file name (a folder, "..")
    // is refused: the accessor then names no file and reads as empty.
    bool setFileName(std::string_view name);
    void setFullPath(std::string path) {
        m_path = std::move(path);
        m_whole.reset();
    }
    const std::string& getPath() const { return m_path; }

    // The value, or the empty text for a missing file, section or key.
    std::string getString(std::string_view section, std::string_view key) const;
    // Clears a read-only file's protection first, then writes; the file is created when missing.
    bool writeString(std::string_view section, std::string_view key, std::string_view value) const;
    // The key names of a section in file order, each once.
    std::vector<std::string> getKeyList(std::string_view section) const;
    // The 1-based line of the value a read of section/key returns; 0 when none.
    size_t getLine(std::string_view section, std::string_view key) const;

protected:
    // Reads the file whole now; the reads above are answered from this reading from then on.
    // Reports the file's malformed lines.
    void readWhole(const ProgramContext& context);

private:
    std::string m_path;
    // The file read whole (shared by copies of the accessor); read again after a write.
    mutable std::shared_ptr<const platform::os::ProfileSnapshot> m_whole;
    mutable bool m_wholeStale = false;
    const platform::os::ProfileSnapshot* snapshot() const;
};

// The font the model file asks for ([FONT]).
struct FontRequest {
    std::string faceName; // empty: the face is left to the system
    int height = 0;       // points; 0: the size is left to the system
};

// The model file of the build.
class ModelFile : public IniFile {
public:
    explicit ModelFile(const ProgramContext& context);

    std::vector<std::string> getModelList() const;
    std::string getDefinitionFileName(std::string_view model) const;
    // 1 when [PORT] 9100 is exactly "1".
    int isRaw9100Allowed() const;
    std::string getOption(std::string_view key) const;
    std::string getPrinterModel() const;
    std::string getLmStart() const;
    // Nothing when both [FONT] keys are empty.
    std::optional<FontRequest> getFont() const;
};

// The menu definition file of the printer model.
class DefinitionFile : public IniFile {
public:
    explicit DefinitionFile(const ProgramContext& context) : m_context(context) {}

    // Chooses the file for the program's printer model (or [LIST] DEFAULT) and reads it whole;
    // raises "SettingFile is Notfound" when neither names one, or names something other than a
    // bare file name. Reports the file's malformed lines.
    void openDefinitionFile();
    // The string file for the program's user code (or [DEFINITIONFILE] STRDEFAULT); raises
    // "StringFile is Notfound" when neither names one.
    std::string getStringFileName() const;

    // False, with the thread's last error, when a value could not be written.
    bool saveWindowPos(int left, int top, int right, int bottom) const;

    // Item keys, by the item's section name (decimal text).
    std::string getCtrlType(std::string_view section) const { return item(section, "CTRLTYPE"); }
    std::string getDisplayState(std::string_view s) const { return item(s, "DISPLAYST"); }
    std::string getDisplayState1(std::string_view s) const { return item(s, "DISPLAYST1"); }
    std::string getDisplayState2(std::string_view s) const { return item(s, "DISPLAYST2"); }
    std::string getIfDisplayState1(std::string_view s) const { return item(s, "IFDISPLAYST1"); }
    std::string getIfDisplayCom(std::string_view s) const { return item(s, "IFDISPLAYCOM"); }
    std::string getIfDisplaySub(std::string_view s) const { return item(s, "IFDISPLAYSUB"); }
    std::string getRoot(std::string_view s) const { return item(s, "ROOT"); }
    std::string getAdmin(std::string_view s) const { return item(s, "ADMIN"); }
    std::string getMbText(std::string_view s) const { return item(s, "MBTEXT"); }
    std::string getFinMbText(std::string_view s) const { return item(s, "FINMBTEXT"); }
    std::string getPrintFile(std::string_view s) const { return item(s, "PRINTFILE"); }
    std::string getInfluence(std::string_view s) const { return item(s, "INFLUENCE"); }
    std::string getCtrlChange(std::string_view s) const { return item(s, "CTRLCHANGE"); }
    std::string getCtrlInfl(std::string_view s) const { return item(s, "CTRLINFL"); }
    std::string getCtrlText(std::string_view section, std::string_view suffix) const;
    // Empty in the older builds, which know no write-and-reload lists.
    std::string getSetAndReload(std::string_view s) const;
    std::string getDisableChars(std::string_view s) const { return item(s, "DISABLECHARS"); }
    std::string getEnableChars(std::string_view s) const { return item(s, "ENABLECHARS"); }
    std::string getNotStr(std::string_view s) const { return item(s, "NOTSTR"); }
    std::string getBin(std::string_view s) const { return item(s, "BIN"); }
    std::string getGetOption(std::string_view s) const { return item(s, "GETOPTION"); }
    std::string getSubject(std::string_view s) const { return item(s, "SUBJECT"); }
    std::string getBDisSet(std::string_view s) const { return item(s, "BDISSET"); }
    std::string getBJudgeCom(std::string_view s) const { return item(s, "BJUDGECOM"); }
    std::string getDispInflNum(std::string_view s) const { return item(s, "DISPINFLNUM"); }
    std::string getDispDisVal(std::string_view s) const { return item(s, "DISPDISVAL"); }
    std::string getDispEnaVal(std::string_view s) const { return item(s, "DISPENAVAL"); }
    std::string getFormatText(std::string_view section, bool second) const;
    std::string getCalculation(std::string_view s) const { return item(s, "CALCULATION"); }
    std::string getPjlGetCom(std::string_view s) const { return item(s, "PJLGETCOM"); }
    std::string getPjlGetValue(std::string_view s) const { return item(s, "PJLGETVALUE"); }
    std::string getPjlSetCom(std::string_view s) const { return item(s, "PJLSETCOM"); }
    // The read and write commands chosen by an influencing list's value ("GET" / "SET" + value).
    std::string getGetCommand(std::string_view s, std::string_view value) const;
    std::string getSetCommand(std::string_view s, std::string_view value) const;

    int getItemNum() const;
    int getAdminNum() const;
    int getLimit(std::string_view section) const;
    int getDigits(std::string_view section, std::string_view prefix) const;
    float getStep(std::string_view section, std::string_view prefix) const;
    uint32_t getColor(std::string_view section) const; // 0x00BBGGRR

    std::string getWindowPosX() const { return getString("WINDOWPOS", "X"); }
    std::string getWindowPosY() const { return getString("WINDOWPOS", "Y"); }
    std::string getWindowPosB() const { return getString("WINDOWPOS", "B"); }
    std::string getWindowPosR() const { return getString("WINDOWPOS", "R"); }
    std::string getAdminPassword() const { return getString("ADMINPASS", "GETPASSWORD"); }

    const ProgramContext& context() const { return m_context; }

private:
    std::string item(std::string_view section, std::string_view key) const {
        return getString(section, key);
    }
    const ProgramContext& m_context;
};

// The string file for the device's user code.
class StringFile : public IniFile {
public:
    explicit StringFile(const ProgramContext& context) : m_context(context) {}

    // Opens the definition file and the string file it names for the user code; raises
    // "SettingFile is Notfound" or "StringFile is Notfound". Reports malformed lines.
    void openStringFile();
    // The same with a definition file already open (a load of the menu reads it once).
    void openStringFile(const DefinitionFile& definition);

    std::string getString(std::string_view key) const { return IniFile::getString("STRING", key); }
    std::string getMenuLabel(std::string_view key) const { return IniFile::getString("MENU", key); }
    std::string getSettingText(std::string_view key) const {
        return IniFile::getString("SETTING", key);
    }
    std::string getVersionString(std::string_view key) const {
        return IniFile::getString("VERSION", key);
    }
    std::string getHelpFileName() const { return IniFile::getString("HELP", "FILENAME"); }

private:
    const ProgramContext& m_context;
};

// Colours of labels and bars (0x00BBGGRR).
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

} // namespace velmora::model
