// The engine library's entry point: one Framework bound to the address-book hooks.
#include "addrbook.h"

namespace addrbook {
namespace {

Engine g_hooks;
engine::Framework g_framework(g_hooks);

} // namespace
} // namespace addrbook

SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return addrbook::g_framework.entry(owner, request, param, replies, callback);
}
