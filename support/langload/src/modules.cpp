// Resource lists, the slot table and the shared look-up.
#include "modules.h"

#include "platform/os/loader.h"
#include "search.h"

#include <array>
#include <mutex>

namespace langload {
namespace {

// Guards g_slots. Each function that touches the table holds it for its own scan, and std::mutex
// is not recursive, so none of them may call another while holding it.
std::mutex g_slotMutex;
std::array<Slot, kSlotCount> g_slots; // empty when the library is loaded into a process

bool accepted(const LANGLOAD_RESOURCE* r,
              const std::function<bool(const LANGLOAD_RESOURCE&)>& accept) {
    return r != nullptr && accept(*r);
}

} // namespace

const LANGLOAD_MODULE* moduleData(HMODULE module) {
    // Null and other values below 32 are turned away before the symbol look-up.
    if (reinterpret_cast<uintptr_t>(module) < 32) {
        return nullptr;
    }
    const auto* data = static_cast<const LANGLOAD_MODULE*>(
        platform::os::moduleSymbol(module, LANGLOAD_MODULE_SYMBOL));
    // A count without a list is refused too, so callers can index resources up to resourceCount
    // without a null check. An empty module passes.
    if (data == nullptr || data->magic != LANGLOAD_MODULE_MAGIC ||
        data->version != LANGLOAD_MODULE_VERSION ||
        (data->resourceCount != 0 && data->resources == nullptr)) {
        return nullptr;
    }
    return data;
}

const LANGLOAD_RESOURCE* findResource(const LANGLOAD_MODULE& data, uint16_t type, uint16_t id,
                                      std::optional<LangId> language) {
    for (DWORD i = 0; i < data.resourceCount; ++i) {
        const LANGLOAD_RESOURCE& r = data.resources[i];
        if (r.type == type && r.id == id && (!language || r.language == *language)) {
            return &r;
        }
    }
    return nullptr;
}

bool registerModule(HMODULE module, const LANGLOAD_MODULE& data, std::string_view fileName,
                    const std::vector<LangId>& candidates) {
    // The first resource that is not a version resource decides how languages are told apart.
    const LANGLOAD_RESOURCE* first = nullptr;
    // A module with only version resources leaves first null and the count at 0, so its slot keeps
    // offsets.
    for (DWORD i = 0; i < data.resourceCount && first == nullptr; ++i) {
        if (data.resources[i].type != LANGLOAD_TYPE_VERSION) {
            first = &data.resources[i];
        }
    }
    int languages = 0;
    if (first != nullptr) {
        for (DWORD i = 0; i < data.resourceCount; ++i) {
            const LANGLOAD_RESOURCE& r = data.resources[i];
            // The count includes first itself, so 2 means one more entry shares its type and id.
            languages += (r.type == first->type && r.id == first->id) ? 1 : 0;
        }
    }
    Slot slot;
    slot.module = module;
    slot.localeSwitch = languages >= 2;
    for (LangId id : candidates) {
        // Values keep the candidates' order, which lookup follows. Without registry offsets,
        // candidates 0x407 and 0x409 give 7000 and 0. This runs before the lock is taken, so
        // registry reads don't hold up other threads.
        slot.values.push_back(slot.localeSwitch ? id : offsetFor(id, fileName));
    }

    std::lock_guard lock(g_slotMutex);
    for (Slot& s : g_slots) {
        if (s.module == nullptr) {
            s = std::move(slot);
            return true;
        }
    }
    return false;
}

bool slotFree() {
    std::lock_guard lock(g_slotMutex);
    for (const Slot& s : g_slots) {
        if (s.module == nullptr) {
            return true;
        }
    }
    return false;
}

// Returns a copy, so lookup can walk the values after the lock is released, even if another thread
// frees the slot meanwhile.
std::optional<Slot> slotOf(HMODULE module) {
    if (module == nullptr) {
        return std::nullopt;
    }
    std::lock_guard lock(g_slotMutex);
    for (const Slot& s : g_slots) {
        if (s.module == module) {
            return s;
        }
    }
    return std::nullopt;
}

void releaseSlot(HMODULE module) {
    if (module == nullptr) {
        return;
    }
    std::lock_guard lock(g_slotMutex);
    for (Slot& s : g_slots) {
        if (s.module == module) {
            // The null module of an empty Slot is what marks the entry as free.
            s = Slot{};
            return;
        }
    }
}

const LANGLOAD_RESOURCE* lookup(HMODULE module, uint16_t type, uint32_t id,
                                const std::function<bool(const LANGLOAD_RESOURCE&)>& accept) {
    const LANGLOAD_MODULE* data = moduleData(module);
    if (data == nullptr) {
        return nullptr;
    }
    const std::optional<Slot> slot = slotOf(module);
    if (!slot) {
        // The cast would cut a larger id down to some other resource's id.
        if (id > 0xFFFF) {
            return nullptr;
        }
        const LANGLOAD_RESOURCE* r = findResource(*data, type, static_cast<uint16_t>(id));
        // Only the first match is offered to accept; a refusal ends the look-up here, while a
        // registered module goes on to its next value.
        return accepted(r, accept) ? r : nullptr;
    }
    for (uint32_t value : slot->values) {
        // Offsets wrap in 16 bits: with 7000, id 100 finds 7100 and id 65000 finds 6464. When
        // matching languages, an id above 0xFFFF finds nothing.
        const LANGLOAD_RESOURCE* r =
            slot->localeSwitch
                ? (id > 0xFFFF ? nullptr
                               : findResource(*data, type, static_cast<uint16_t>(id),
                                              static_cast<LangId>(value)))
                : findResource(*data, type, static_cast<uint16_t>((id + value) & 0xFFFF));
        if (accepted(r, accept)) {
            return r;
        }
    }
    return nullptr;
}

} // namespace langload
