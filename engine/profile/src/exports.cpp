// The export of MainProc_Faldor: every request of the shell goes to the engine framework, bound
// to the scan-profile hooks.
#include "engine.h"

namespace {

faldor::ProfileEngine g_hooks;
engine::Framework g_framework(g_hooks);

} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return g_framework.entry(owner, request, param, replies, callback);
}
