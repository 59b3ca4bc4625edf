// The program's error object, its texts, and the string array.
#include "velmora/model/errors.h"

#include "velmora/model/ini.h"

namespace velmora::model {

// Carries a failure to the place where it is shown, either as a finished text or as a key that
// describe() looks up in the string file. The late lookup lets an error be thrown while no string
// file is open; describe() opens one itself and has fixed texts to fall back on. Of the two array
// helpers, textAt() throws on a bad index and indexOf() answers -1.
ProgramError::ProgramError() = default;

ProgramError::ProgramError(std::string key) : m_kind(Kind::Key), m_key(std::move(key)) {}

ProgramError::~ProgramError() = default;

ProgramError ProgramError::withText(std::string text) {
    ProgramError e;
    e.m_kind = Kind::Text;
    e.m_text = std::move(text);
    return e;
}

ProgramError ProgramError::fileNotFound(std::string text) {
    ProgramError e;
    e.m_kind = Kind::FileNotFound;
    e.m_text = std::move(text);
    return e;
}

ProgramError ProgramError::outOfMemory() {
    ProgramError e;
    e.m_kind = Kind::OutOfMemory;
    e.m_key = "IDS_NOT_ENOUGH_MEMORY";
    return e;
}

void ProgramError::setMessage(std::string text) {
    m_kind = Kind::Text;
    m_key.clear();
    m_text = std::move(text);
}

void ProgramError::setMessageKey(std::string key) {
    m_kind = Kind::Key;
    m_text.clear();
    m_key = std::move(key);
}

ProgramError::Shown ProgramError::describe(const ProgramContext& context) const {
    Shown shown;
    // This kind is shown without a caption and without opening the string file. A failed lookup
    // below throws this same kind, so its describe() ends here and the recursion stops.
    if (m_kind == Kind::FileNotFound) {
        shown.message = m_text;
    } else {
        try {
            StringFile strings(context);
            strings.openStringFile();
            shown.caption = strings.getString("IDS_TITLE_MAIN");
            switch (m_kind) {
            case Kind::Key:
                shown.message = strings.getString(m_key);
                break;
            case Kind::OutOfMemory:
                shown.message = strings.getString(m_key);
                if (shown.message.empty()) {
                    shown.message = kMemoryNotEnough;
                }
                break;
            default:
                shown.message = m_text;
                break;
            }
        } catch (const ProgramError& unnamed) {
            // The string file cannot be chosen: that failure is what the user sees.
            return unnamed.describe(context);
        }
    }
    if (shown.message.empty()) {
        shown.message = kErrorText;
    }
    return shown;
}

// The key comes before the text, so an error made from a key gives the key itself, untranslated.
// The pointer belongs to this object and does not outlive it or a new message.
const char* ProgramError::what() const noexcept {
    if (!m_key.empty()) {
        return m_key.c_str();
    }
    return m_text.empty() ? kErrorText : m_text.c_str();
}

const std::string& textAt(const std::vector<std::string>& texts, size_t index) {
    if (index >= texts.size()) {
        throw ProgramError("IDS_READFALSE");
    }
    return texts[index];
}

int indexOf(const std::vector<std::string>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace velmora::model
