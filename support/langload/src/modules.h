// Language modules in memory: their resource lists, the slot table of multi-language modules,
// and the look-up shared by strings and dialog templates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "langload/module-format.h"
#include "languages.h"
#include "platform/os/wintypes.h"

namespace langload {

// The resource list of a loaded module, or null when it is not a language module of this
// format (no VQLanguageModule object, another magic or version).
const LANGLOAD_MODULE* moduleData(HMODULE module);

// The resource of type and id, in the given language or, without one, the first language the
// module holds it in. Null when absent.
const LANGLOAD_RESOURCE* findResource(const LANGLOAD_MODULE& data, uint16_t type, uint16_t id,
                                      std::optional<LangId> language = std::nullopt);

// One registered multi-language module.
struct Slot {
    HMODULE module = nullptr;
    bool localeSwitch = false; // values are languages (true) or resource-id offsets (false)
    std::vector<uint32_t> values;
};

inline constexpr size_t kSlotCount = 8;

// Registers module (a language module) in a free slot for the candidate languages: when the
// first resource (of the first type other than version) exists in two or more languages the
// slot switches languages, otherwise it keeps each candidate's offset for fileName. False when
// no slot is free.
bool registerModule(HMODULE module, const LANGLOAD_MODULE& data, std::string_view fileName,
                    const std::vector<LangId>& candidates);

// True when a slot is free.
bool slotFree();

// The slot of a module, if it is registered.
std::optional<Slot> slotOf(HMODULE module);

// Frees the module's slot, if it has one.
void releaseSlot(HMODULE module);

// The look-up of strings, dialogs and ids: for a registered module, each slot value in order
// (a language to match, or an offset added to id in 16 bits); for an unregistered one, id in
// any language. The first resource that accept takes is returned; null when none.
const LANGLOAD_RESOURCE* lookup(HMODULE module, uint16_t type, uint32_t id,
                                const std::function<bool(const LANGLOAD_RESOURCE&)>& accept);

} // namespace langload
