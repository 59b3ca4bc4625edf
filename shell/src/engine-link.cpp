// Binding the engine, the request wrapper, the callback and the message dispatch.
#include "engine-link.h"

#include <QApplication>
#include <QCursor>

#include <cstring>

#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/ui/services.h"
#include "text.h"
#include "tools/diagnostics.h"
#include "tools/memory.h"
#include "ui-thread.h"
#include "windows.h"

namespace shell {

namespace {

// The wait cursor for the time the engine works on a request; it ends with the call, whatever the
// answer.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so a nested request pushes its own and pops only that
    // one.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The count drops on every way out of the scope. The guard holds a reference, so the counter must
// outlive it.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

EngineLink::EngineLink(const Variant& variant, platform::ui::UiServices& ui)
    : m_variant(variant), m_ui(ui) {}

EngineLink::~EngineLink() {
    unload();
}

// m_module is stored before the entry point is looked up, so that unload() can undo either of the
// later failures.
bool EngineLink::load(const std::string& commandLine) {
    std::string name = text::engineNameFrom(commandLine);
    if (name.empty()) {
        if (m_variant.defaultEngine == nullptr) {
            return false;
        }
        name = m_variant.defaultEngine;
    }
    HMODULE module = platform::os::loadModule(name);
    if (module == nullptr) {
        char message[512] = {};
        GetLastErrorStringEx(message, m_variant.wide ? 512 : 256);
        platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                 "engine " + name + ": " + platform::os::moduleLoadError());
        m_ui.messageBox(nullptr, message, "Dll Load Error", platform::ui::kMbOk);
        return false;
    }
    m_module = module;
    m_entry =
        reinterpret_cast<ENGINE_DLL_ACC>(platform::os::moduleSymbol(module, ENGINE_ENTRY_NAME));
    if (m_entry == nullptr) {
        platform::os::logMessage(platform::os::LogLevel::Error, "shell",
                                 "engine " + name + " has no " ENGINE_ENTRY_NAME);
        // With m_entry still null, unload() only frees the library and sends no request 1.
        unload();
        return false;
    }
    char buffer[ENGINE_COMMAND_LINE_SIZE] = {};
    QByteArray line = text::commandLineText(m_variant, commandLine);
    std::memcpy(buffer, line.constData(), size_t(line.size()));
    // call() gives 1 only when the request and its release both answered nonzero, so a failed
    // release also counts as a failed start. Replies to request 0 are delivered inside this call,
    // before m_ready is set.
    if (call(nullptr, ENGINE_REQ_INIT, buffer) != 0) {
        m_ready = true;
        return true;
    }
    // The entry is bound here, so an engine that refused request 0 still gets request 1 before its
    // library goes.
    unload();
    return false;
}

// Request 1 must go out while the library is still loaded, and the pointers are cleared last. A
// second call, such as the destructor's after a failed load(), finds m_module null and does
// nothing.
void EngineLink::unload() {
    if (m_module == nullptr) {
        return;
    }
    if (m_entry != nullptr) {
        send(nullptr, ENGINE_REQ_TERMINATE, nullptr);
    }
    platform::os::freeModule(m_module);
    m_module = nullptr;
    m_entry = nullptr;
}

// One request runs in fixed order: the entry call, delivery of the replies, the release, then the
// idle functions if this was the outermost request.
CallResult EngineLink::send(HWND owner, int request, void* param) {
    CallResult result;
    if (m_entry == nullptr) {
        return result;
    }
    if (owner == nullptr) {
        owner = handleOf(WindowRegistry::instance().mainWindow());
    }
    {
        // This scope ends before the idle check below, so the outermost request sees m_depth back
        // at 0 there.
        DepthGuard depth(m_depth);
        void* replies = nullptr;
        {
            // The wait cursor ends before the replies are delivered, because a handler may open a
            // dialog the user has to work in.
            WaitCursor wait;
            result.answer = m_entry(owner, request, param, &replies, &EngineLink::callback);
        }
        if (result.answer != 0) {
            deliverReplies(replies);
            // The engine may have been unbound under a nested request (it cannot: the frame is
            // destroyed only when no request runs); the release goes to the same entry.
            if (m_entry != nullptr) {
                // The release follows delivery because the replies are the engine's memory. It
                // calls the entry directly: through send() it would be followed by a release of
                // its own.
                result.released = m_entry(nullptr, ENGINE_REQ_RELEASE, param, &replies,
                                          &EngineLink::callback) != 0;
            }
        }
    }
    if (m_depth == 0 && !m_idle.empty()) {
        std::vector<std::function<void()>> idle;
        // Swapping first leaves m_idle empty, so a function that makes a request or calls
        // whenIdle() cannot change the vector being walked.
        idle.swap(m_idle);
        for (auto& fn : idle) {
            fn();
        }
    }
    return result;
}

void EngineLink::whenIdle(std::function<void()> fn) {
    if (m_depth == 0) {
        fn();
    } else {
        m_idle.push_back(std::move(fn));
    }
}

// The engine answers in one of two forms: a heap address is a list of messages, any other address
// a single ENGINE_MESSAGE.
void EngineLink::deliverReplies(void* replies) {
    if (replies == nullptr) {
        return;
    }
    if (!IsHeapAddress(replies)) {
        const auto* message = static_cast<const ENGINE_MESSAGE*>(replies);
        dispatch(message->code, message->data);
        return;
    }
    // The list stays the engine's; a cursor walks it in delivery order.
    HEAPMNGR_HEAD* cursor = static_cast<HEAPMNGR_HEAD*>(replies);
    ENGINE_MESSAGE message;
    while (FetchHeapData(&cursor, &message, sizeof message) == sizeof message) {
        dispatch(message.code, message.data);
    }
}

// Only the pointer to data is captured, so the caller has to wait until dispatch() has used it.
int EngineLink::callback(int, int code, void* data) {
    uithread::run([code, data] { dispatch(code, data); }, true);
    return 0;
}

void EngineLink::dispatch(int code, void* data) {
    WindowRegistry& windows = WindowRegistry::instance();
    MessageTarget* target = nullptr;
    switch (code) {
    case ENGINE_MSG_LIST_DEFINE:
    case ENGINE_MSG_LIST_REFRESH:
    case ENGINE_MSG_POPUP_MENU:
        target = windows.mainListTarget();
        break;
    case ENGINE_MSG_RESERVED_03:
    case ENGINE_MSG_MENU_BAR:
    case ENGINE_MSG_TOOLBAR_STATE:
    case ENGINE_MSG_CAPTION:
    case ENGINE_MSG_STATUS_TEXT:
    case ENGINE_MSG_OPEN_DIALOG:
    case ENGINE_MSG_RESERVED_0D:
    case ENGINE_MSG_RESERVED_10:
    case ENGINE_MSG_CLOSE:
    case ENGINE_MSG_LAUNCH_STATE:
        target = windows.mainWindowTarget();
        break;
    case ENGINE_MSG_UPDATE_DIALOG:
    case ENGINE_MSG_END_DIALOG:
        target = windows.topDialogTarget();
        break;
    // This message is a question: the answer is written through data and no window is told.
    case ENGINE_MSG_GET_MAIN_WINDOW:
        if (data != nullptr) {
            *static_cast<HWND*>(data) = handleOf(windows.mainWindow());
        }
        return;
    default:
        return;
    }
    // A message whose window does not exist at this moment is dropped.
    if (target != nullptr) {
        target->engineMessage(code, data);
    }
}

} // namespace shell
