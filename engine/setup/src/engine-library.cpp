// The setup engine library MainProc_Brisolt: the engine with the shipped feature tools, and its
// one export.
#include "setup-engine.h"

namespace {
setup::SetupEngine g_engine;
engine::Framework g_framework(g_engine);
} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return setup::engineEntry(g_engine, g_framework, owner, request, param, replies, callback);
}
