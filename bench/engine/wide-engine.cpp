// A list engine built for the benchmarks alone: the engine's own hooks and framework, with item
// stores that hold ten times the records a device's list has, so that the engine's paths can be
// timed at that size too. Never part of the suite folder; the benchmark links it into a suite
// folder of its own.
#include "platform/os/export.h"

#if defined(WIDE_ADDRBOOK)
#include "addrbook.h"
using Hooks = addrbook::Engine;
#elif defined(WIDE_PIN)
#include "pin-engine.h"
using Hooks = pin::PinEngine;
#elif defined(WIDE_PROFILE)
#include "engine.h"
using Hooks = faldor::ProfileEngine;
#endif

namespace {

constexpr int kWideCapacity = 10 * engine::kStoreCapacity;

class WideHooks final : public Hooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b = Hooks::build();
        b.storeCapacity = kWideCapacity;
        return b;
    }
#if defined(WIDE_PIN)
    // The device library reads the numbers of at most a store's accounts of a device, so the
    // device's own count is no limit of this build: its stores take all they hold.
    bool parseDeviceItems(engine::Framework& fw, const char* data, int length, int store) override {
        const bool parsed = Hooks::parseDeviceItems(fw, data, length, store);
        for (int s : {store, store == engine::kStoreWorking ? engine::kStoreDevice : store}) {
            if (fw.store(s).itemCapacity > 0) {
                fw.store(s).itemCapacity = kWideCapacity;
            }
        }
        return parsed;
    }
#endif
};

WideHooks g_hooks;
engine::Framework g_framework(g_hooks);

} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return g_framework.entry(owner, request, param, replies, callback);
}
