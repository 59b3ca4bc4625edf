// The framework steps the setup engine's start-up needs and the framework keeps to its own
// standard start-up: saving the command line, loading the language modules, building the page
// and control tables, and allocating a list definition in the framework's block layout (so that
// its release frees it). The setup engine initialises without a device (no local printer, no
// shared-information handle, no busy test, no device check), so it cannot use that standard
// start-up, and these members are reached here, in one place, by explicit template
// instantiation (the one construct whose names are exempt from access checking). Each function
// below is a thin call of the member it names; once the framework offers them itself, the calls
// take their place.
#pragma once

#include <string>

#include "engine/framework.h"

namespace setup::frameworkaccess {

namespace detail {

template <typename Tag, typename Tag::type Member> struct Grant {
    friend typename Tag::type member(Tag) { return Member; }
};

struct CommandLine {
    using type = std::string engine::Framework::*;
    friend type member(CommandLine);
};
struct DialogModule {
    using type = HMODULE engine::Framework::*;
    friend type member(DialogModule);
};
struct StringModule {
    using type = HMODULE engine::Framework::*;
    friend type member(StringModule);
};
struct CreatePageTable {
    using type = bool (engine::Framework::*)();
    friend type member(CreatePageTable);
};
struct AllocListDefinition {
    using type = ENGINE_LIST_DEFINITION* (engine::Framework::*)(int, int);
    friend type member(AllocListDefinition);
};

template struct Grant<CommandLine, &engine::Framework::m_commandLine>;
template struct Grant<DialogModule, &engine::Framework::m_dialogModule>;
template struct Grant<StringModule, &engine::Framework::m_stringModule>;
template struct Grant<CreatePageTable, &engine::Framework::createPageTable>;
template struct Grant<AllocListDefinition, &engine::Framework::allocListDefinition>;

} // namespace detail

// Saves the request-0 command line (the framework's splitCommandLine and caption read it).
inline void setCommandLine(engine::Framework& fw, const std::string& line) {
    fw.*member(detail::CommandLine{}) = line;
}

// Installs the loaded language modules (the framework frees them at termination and reset).
inline void setLanguageModules(engine::Framework& fw, HMODULE dialogs, HMODULE strings) {
    fw.*member(detail::DialogModule{}) = dialogs;
    fw.*member(detail::StringModule{}) = strings;
}

// Builds the page and control tables through the engine's page hooks.
inline bool createPageTable(engine::Framework& fw) {
    return (fw.*member(detail::CreatePageTable{}))();
}

// A list definition with its column and row blocks, released by the framework's
// freeListDefinition (through request 11 or releaseReplies).
inline ENGINE_LIST_DEFINITION* allocListDefinition(engine::Framework& fw, int columns, int rows) {
    return (fw.*member(detail::AllocListDefinition{}))(columns, rows);
}

} // namespace setup::frameworkaccess
