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

class WideHooks final : public Hooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b = Hooks::build();
        b.storeCapacity = 10 * engine::kStoreCapacity;
        return b;
    }
};

WideHooks g_hooks;
engine::Framework g_framework(g_hooks);

} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return g_framework.entry(owner, request, param, replies, callback);
}
