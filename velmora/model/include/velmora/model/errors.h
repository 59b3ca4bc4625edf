// The program's error object and the checked access to the text lists it guards.
//
// Every failure of the device access or of the files is thrown as a ProgramError, which the
// command that started the operation catches and shows. An error object names its message by a
// key of the string file's [STRING] section (or carries a fixed text where the string file itself
// is the problem); the texts are looked up when the error is shown (describe), so that any part
// of the program can raise one without opening the string file first.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace velmora::model {

class ProgramContext;

// The fixed texts of the error objects.
inline constexpr const char* kSettingFileNotFound = "SettingFile is Notfound";
inline constexpr const char* kStringFileNotFound = "StringFile is Notfound";
inline constexpr const char* kMemoryNotEnough = "Memory is not enough";
inline constexpr const char* kErrorText = "Error";

class ProgramError : public std::exception {
public:
    // An error without a message (shown as "Error" under the IDS_TITLE_MAIN caption).
    ProgramError();
    // message = [STRING] key, caption = [STRING] IDS_TITLE_MAIN.
    explicit ProgramError(std::string key);
    virtual ~ProgramError();

    // A fixed message text under the IDS_TITLE_MAIN caption ("AccDLL not found", ...).
    static ProgramError withText(std::string text);
    // A failure to name the definition or the string file: a fixed text under an empty caption,
    // built without any file.
    static ProgramError fileNotFound(std::string text);
    // message = [STRING] IDS_NOT_ENOUGH_MEMORY, or "Memory is not enough" when that is empty.
    static ProgramError outOfMemory();

    void setMessage(std::string text);
    void setMessageKey(std::string key);

    // What a message box shows: the caption and the message ("Error" for an empty one). When the
    // string file cannot be chosen, the failure to choose it is described instead.
    struct Shown {
        std::string caption;
        std::string message;
    };
    Shown describe(const ProgramContext& context) const;

    const std::string& key() const { return m_key; }
    const std::string& text() const { return m_text; }
    const char* what() const noexcept override;

private:
    enum class Kind { Key, Text, FileNotFound, OutOfMemory };
    Kind m_kind = Kind::Text;
    std::string m_key;
    std::string m_text;
};

// Element index of texts (a list read from a file or from the device); raises
// ProgramError("IDS_READFALSE") at or past the end.
const std::string& textAt(const std::vector<std::string>& texts, size_t index);
// Index of the first of texts equal to text (case matters), or -1.
int indexOf(const std::vector<std::string>& texts, const std::string& text);

} // namespace velmora::model
