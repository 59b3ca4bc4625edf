// The shell's side of the engine protocol: binding the engine library named on the command line,
// the one wrapper through which every window calls the engine, the callback the engine delivers
// immediate messages through (from any thread), and the dispatch of each message to the main
// window, the main list or the top engine dialog.
//
// Only the UI thread calls the engine. Requests nest: a message handler may run a modal dialog in
// which the user's actions make further requests. A request that answered nonzero is followed by
// request 11 (release) before the wrapper returns; one that answered 0 gets none and its replies
// are not delivered. A message from a worker thread is handed to the UI thread, and the worker
// waits until it has been handled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/protocol.h"
#include "variant.h"

namespace platform::ui {
class UiServices;
}

namespace shell {

// What a request gave: the engine's answer and whether the release after it answered nonzero.
struct CallResult {
    int answer = 0;
    bool released = false;
    // CallEngine's result: 1 when both the request and its release answered nonzero.
    int result() const { return answer != 0 && released ? 1 : 0; }
};

class EngineLink {
public:
    EngineLink(const Variant& variant, platform::ui::UiServices& ui);
    ~EngineLink();
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    // Binds the engine named on the command line (the default engine of the build when the line
    // names none) and sends request 0 with the line. A library that does not load shows "Dll
    // Load Error" with the system's text; a library without the entry point, or a request 0 that
    // answers 0, is unbound again. True when the engine is ready.
    bool load(const std::string& commandLine);
    // Request 1 and the library's release; nothing when no library is bound.
    void unload();

    bool bound() const { return m_entry != nullptr; }
    bool ready() const { return m_ready; }
    // Requests in progress (nesting depth).
    int depth() const { return m_depth; }

    // CallEngine: a null owner becomes the main window. 0 without an engine.
    int call(HWND owner, int request, void* param) { return send(owner, request, param).result(); }
    CallResult send(HWND owner, int request, void* param);
    // Runs fn once no request is in progress any more (at once when none is).
    void whenIdle(std::function<void()> fn);

    // Delivers one message to its window (the dispatcher of every message, replies and callback).
    static void dispatch(int code, void* data);
    // The callback handed to the engine with every request.
    static int callback(int reserved, int code, void* data);

private:
    void deliverReplies(void* replies);

    const Variant& m_variant;
    platform::ui::UiServices& m_ui;
    HMODULE m_module = nullptr;
    ENGINE_DLL_ACC m_entry = nullptr;
    bool m_ready = false;
    int m_depth = 0;
    std::vector<std::function<void()>> m_idle;
};

} // namespace shell
