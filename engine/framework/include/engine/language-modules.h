// The engine's texts part: the suite's dialog and string language modules, loaded together at
// start-up and freed together, and the strings of the string module. A Framework owns one
// (Framework::languageModules()).
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/protocol.h"

namespace engine {

class LanguageModules {
public:
    LanguageModules() = default;
    LanguageModules(const LanguageModules&) = delete;
    LanguageModules& operator=(const LanguageModules&) = delete;

    // Loads the dialog and string language modules of the suite; false, with neither loaded,
    // when either is missing. Modules loaded before are freed first.
    bool load();
    // Frees the modules that are loaded.
    void free();
    // Lets go of the modules without freeing them (a state that starts afresh).
    void forget() {
        m_dialogs = m_strings = nullptr;
        forgetStrings();
    }
    bool anyLoaded() const { return m_dialogs || m_strings; }

    HMODULE dialogs() const { return m_dialogs; }
    HMODULE strings() const { return m_strings; }
    // The string of an id (empty when missing). Each id is looked up in the module once; the
    // strings read are kept until the modules are loaded again or freed.
    std::string string(int id) const;

private:
    void forgetStrings();

    HMODULE m_dialogs = nullptr;
    HMODULE m_strings = nullptr;
    mutable std::mutex m_readMutex;
    mutable std::unordered_map<int, std::string> m_read;
};

} // namespace engine
