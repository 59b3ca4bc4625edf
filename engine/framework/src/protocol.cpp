// The request protocol: the entry point's dispatch, reply lists, immediate delivery through the
// shell's callback and the release of every message block by its code.
#include <atomic>
#include <cstring>

#include "blocks.h"
#include "engine/framework.h"
#include "platform/os/export-guard.h"
#include "tools/memory.h"

namespace engine {
namespace {

// The framework whose entry point was called last, for code that has no framework at hand. entry()
// sets it on each request and the destructor clears it, so activeFramework() can return null and
// its callers must allow for that.
std::atomic<Framework*> g_active{nullptr};

// Frees a block with a text under the block's lock: the text, then the block.
template <typename Block> void freeTextBlock(Block* block) {
    char* text = nullptr;
    {
        detail::BlockLock lock(block);
        text = block->text;
        // The text is detached under the lock, but both blocks are freed only after the lock has
        // ended, as its destructor would otherwise work on a block already gone.
        block->text = nullptr;
    }
    detail::freeBlock(text);
    detail::freeBlock(block);
}

HEAPMNGR_HEAD** asList(Replies* replies) {
    return reinterpret_cast<HEAPMNGR_HEAD**>(replies);
}

} // namespace

using detail::allocBlock;
using detail::freeBlock;

Framework* activeFramework() {
    return g_active.load();
}

Framework::Framework(EngineHooks& hooks) : m_hooks(hooks) {
    resetState();
}

Framework::~Framework() {
    m_device.resetWorker(this); // a late read callback finds no framework
    m_menuTables.free();
    Framework* self = this;
    // Clears the pointer only if it still names this object. If another framework has been entered
    // since, that one stays active.
    g_active.compare_exchange_strong(self, nullptr);
}

// The door for all requests from the shell. The active framework, callback and owner are recorded
// before the request number is checked, so even a refused request updates them.
int Framework::entry(HWND owner, int request, void* param, void** replies,
                     ENGINE_CALLBACK callback) {
    return platform::os::guarded<int>(platform::os::kResultOnly, 0, [&]() -> int {
        if (!replies) {
            return 0;
        }
        g_active.store(this);
        // Taken anew from each call, null included; sendMessagesByCallback then delivers nothing.
        m_callback = callback;
        // A null owner keeps the window known so far, so a request without a window does not lose
        // the parent for later dialogs.
        if (owner) {
            m_owner = owner;
        }
        if (request < ENGINE_REQ_INIT || request > ENGINE_REQ_LAST) {
            return 0;
        }
        return dispatch(request, param, replies);
    });
}

int Framework::dispatch(int request, void* param, Replies* replies) {
    // While a write runs on its worker, only the progress page's own traffic is taken: nothing
    // may touch the stores or the device binding under it.
    if (m_deviceOps.m_deviceWorkRunning && request != ENGINE_REQ_RELEASE &&
        request != ENGINE_REQ_DIALOG_CLOSED && request != ENGINE_REQ_ACTIVATE &&
        request != ENGINE_REQ_REFRESH_PAGE) {
        return 0;
    }
    switch (request) {
    case ENGINE_REQ_INIT:
        m_commandLine.clear();
        return m_hooks.initEngine(*this, param, replies);
    case ENGINE_REQ_TERMINATE:
        m_hooks.terminateEngine(*this);
        // Done after the hook, which may still use the main window while it shuts the engine down.
        m_mainWindow.freeSpareBlocks();
        return 1;
    case ENGINE_REQ_QUERY_CLOSE:
        return m_hooks.onQueryClose(*this, replies);
    case ENGINE_REQ_RESERVED3:
    case ENGINE_REQ_RESERVED4:
        return 0;
    case ENGINE_REQ_LIST_READY:
        return m_mainWindow.postListRefresh(replies) ? 1 : 0;
    case ENGINE_REQ_REFRESH_PAGE:
        if (!param) {
            return 0;
        }
        // The outcome is not reported: a page that is closed or has nothing to update still
        // answers 1.
        m_pages.postPageMessage(*static_cast<int*>(param), ENGINE_MSG_UPDATE_DIALOG, nullptr,
                                std::nullopt, replies);
        return 1;
    case ENGINE_REQ_UI_EVENT:
        if (!param) {
            return 0;
        }
        return m_hooks.dispatchUIEvent(*this, replies, *static_cast<ENGINE_UI_EVENT*>(param));
    case ENGINE_REQ_FRAME_READY:
        m_hooks.onFrameReady(*this, replies);
        return 1;
    case ENGINE_REQ_ACTIVATE:
        return m_hooks.onActivate(*this, param ? *static_cast<int*>(param) : 0, replies);
    case ENGINE_REQ_DIALOG_CLOSED:
        return m_hooks.onDialogClosed(*this, replies);
    case ENGINE_REQ_RELEASE:
        return releaseReplies(replies);
    default:
        return 0;
    }
}

// On success the list holds the data pointer and releaseReplies frees it by its code. On failure
// the data still belongs to the caller, who must free it.
bool Framework::appendMessage(Replies* replies, int code, void* data) {
    if (!replies) {
        return false;
    }
    ENGINE_MESSAGE message = {0, code, data};
    return AllocHeapAreaAndSetData(asList(replies), &message, sizeof message) != 0;
}

void Framework::sendMessagesByCallback(Replies list) {
    // A local copy keeps one callback for the whole list, even if the shell calls entry() again
    // from inside it and sets another.
    ENGINE_CALLBACK callback = m_callback;
    if (!list || !callback || !IsHeapAddress(list)) {
        return;
    }
    HEAPMNGR_HEAD* cursor = static_cast<HEAPMNGR_HEAD*>(list);
    ENGINE_MESSAGE message;
    // Reading moves only the local cursor and frees nothing, so the list stays whole for
    // releaseReplies afterwards.
    while (FetchHeapData(&cursor, &message, sizeof message) == sizeof message) {
        callback(message.reserved, message.code, message.data);
    }
}

// Takes the messages off the list one at a time and frees the data of each. An empty list, or a
// pointer that is no heap block, counts as done and gives 1; only a null argument gives 0.
int Framework::releaseReplies(Replies* replies) {
    if (!replies) {
        return 0;
    }
    if (!*replies || !IsHeapAddress(*replies)) {
        return 1;
    }
    ENGINE_MESSAGE message;
    while (*replies) {
        std::memset(&message, 0, sizeof message);
        if (FetchAndFreeHeapData(asList(replies), &message, sizeof message) != sizeof message) {
            break; // the list lock could not be taken: leave the rest rather than spin
        }
        freeMessageData(message);
    }
    return 1;
}

// Says for each code what a message owns. A new code that carries a block needs its own case here,
// because data under an unlisted code is left alone.
void Framework::freeMessageData(const ENGINE_MESSAGE& message) {
    void* data = message.data;
    if (!data) {
        return;
    }
    switch (message.code) {
    case ENGINE_MSG_LIST_DEFINE:
    case ENGINE_MSG_LIST_REFRESH:
        // Both list messages carry the same definition type, which the main window takes apart
        // itself.
        m_mainWindow.freeListDefinition(static_cast<ENGINE_LIST_DEFINITION*>(data));
        break;
    case ENGINE_MSG_MENU_BAR:
        freeBlock(data); // the menus are the engine's persistent tables
        break;
    case ENGINE_MSG_POPUP_MENU: {
        auto* popup = static_cast<ENGINE_POPUP_MENU*>(data);
        freeBlock(popup->items); // the item texts belong to the menu tables
        freeBlock(popup);
        break;
    }
    case ENGINE_MSG_CAPTION:
        freeTextBlock(static_cast<ENGINE_TEXT_ITEM*>(data));
        break;
    case ENGINE_MSG_STATUS_TEXT:
        freeTextBlock(static_cast<ENGINE_STATUS_TEXT*>(data));
        break;
    case ENGINE_MSG_OPEN_DIALOG:
    case ENGINE_MSG_UPDATE_DIALOG: {
        auto* descriptor = static_cast<ENGINE_DIALOG*>(data);
        // The same call cleans up after a failed build in postPageMessage, so built and released
        // descriptors are taken apart in one way. The inner blocks must go before the descriptor
        // that points to them.
        m_pages.freeDialogDescriptorData(descriptor);
        freeBlock(descriptor);
        break;
    }
    case ENGINE_MSG_END_DIALOG:
        // A flat block, with nothing hanging off it that needs freeing first.
        freeBlock(data);
        break;
    default:
        break; // no block of the framework's
    }
}

// Sends messages while a request is still running instead of leaving them in its replies. The list
// is released right after the callbacks, so the shell must copy what it wants to keep.
bool Framework::deliverNow(const std::function<bool(Replies*)>& build) {
    Replies local = nullptr;
    bool result = build(&local);
    // Sent whatever build returned: if it appended one message and failed on the second, the first
    // still goes out.
    sendMessagesByCallback(local);
    releaseReplies(&local);
    return result;
}

char* Framework::allocText(const std::string& text) {
    // Each text gets a block of the same fixed size however short it is, and null means that the
    // allocation failed.
    char* block = allocBlock<char>(ENGINE_TEXT_SIZE);
    if (block) {
        detail::putText(block, text);
    }
    return block;
}

} // namespace engine
