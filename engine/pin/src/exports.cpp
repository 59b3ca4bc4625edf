// MainProc_Durnell: the PIN engine library's one export.
#include "engine/framework.h"
#include "pin-engine.h"

namespace {

pin::PinEngine g_hooks;
engine::Framework g_framework(g_hooks);

} // namespace

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return g_framework.entry(owner, request, param, replies, callback);
}
