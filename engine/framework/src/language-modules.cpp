// The texts part (engine/language-modules.h): the suite's language modules and their strings.
#include "engine/language-modules.h"

#include "langload/langload.h"

namespace engine {

// Holds the dialog and string modules of one language and keeps each text once read; load() drops
// the earlier pair first and frees a half-loaded one, so both handles are set or both are null.
bool LanguageModules::load() {
    free();
    m_dialogs = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
    m_strings = m_dialogs ? VQLoadLanguageDLL("BrisoltStrRes%s.dll") : nullptr;
    if (!m_strings) {
        free();
        return false;
    }
    return true;
}

void LanguageModules::free() {
    forgetStrings();
    if (m_dialogs) {
        VQFreeLanguageDLL(m_dialogs);
    }
    if (m_strings) {
        VQFreeLanguageDLL(m_strings);
    }
    m_dialogs = m_strings = nullptr;
}

std::string LanguageModules::string(int id) const {
    if (!m_strings || id < 0) {
        return {};
    }
    // The lock covers lookup, read and insertion, and the text is copied out before it is
    // released, so forgetStrings cannot invalidate it.
    std::lock_guard<std::mutex> guard(m_readMutex);
    auto it = m_read.find(id);
    if (it == m_read.end()) {
        char text[ENGINE_TEXT_SIZE] = {};
        VQLoadString(m_strings, static_cast<UINT>(id), text, sizeof text);
        it = m_read.emplace(id, text).first;
    }
    return it->second;
}

void LanguageModules::forgetStrings() {
    std::lock_guard<std::mutex> guard(m_readMutex);
    m_read.clear();
}

} // namespace engine
