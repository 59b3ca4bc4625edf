// The host-playing test harness.
#include "engine-host.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>

#include "testsupport/scripted-ui.h"
#include "tools/memory.h"

namespace enginetest {
namespace {

// The engine's callback is a plain function with no context argument, so the live host is found
// here. It is atomic because engine worker threads read it too.
std::atomic<EngineHost*> g_host{nullptr};
// A made-up handle that nothing here dereferences: it is the owner of requests that name none and
// the answer to ENGINE_MSG_GET_MAIN_WINDOW.
HWND const kMainWindow = reinterpret_cast<HWND>(0x1234);

// Null becomes an empty string. The length is capped at ENGINE_TEXT_SIZE, so a field filled to its
// end without a terminator is not read past.
std::string textOf(const char* text) {
    return text ? std::string(text, ::strnlen(text, ENGINE_TEXT_SIZE)) : std::string();
}

// Keeps a null text apart from an empty one, so a test can tell "no text sent" from "text
// cleared".
std::optional<std::string> optionalText(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    return textOf(text);
}

MenuCopy::Item copyItem(const ENGINE_MENU_ITEM& item) {
    MenuCopy::Item out;
    out.commandId = item.commandId;
    out.text = textOf(item.text);
    out.tooltip = item.tooltip ? textOf(item.tooltip) : std::string();
    out.enabled = item.enabled != 0;
    out.checked = item.checked != 0;
    out.separator = item.separator != 0;
    // The flag and the entries come from different fields, so an item can be marked as a submenu
    // and still have no subItems.
    out.subMenu = item.hasSubMenu != 0;
    out.toolbarImage = item.toolbarImage;
    if (item.subMenu) {
        for (int i = 0; i < item.subMenu->itemCount; ++i) {
            out.subItems.push_back(copyItem(item.subMenu->items[i]));
        }
    }
    return out;
}

// Depth first. Separators and submenu titles never match, whatever id they carry, but a submenu's
// entries are still searched. The result points into items and lives only as long as they do.
const MenuCopy::Item* findIn(const std::vector<MenuCopy::Item>& items, int commandId) {
    for (const MenuCopy::Item& item : items) {
        if (!item.separator && !item.subMenu && item.commandId == commandId) {
            return &item;
        }
        if (const MenuCopy::Item* found = findIn(item.subItems, commandId)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

const DialogCopy::Control* DialogCopy::control(int id) const {
    for (const Control& c : controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

const MenuCopy::Item* MenuCopy::find(int commandId) const {
    for (const auto& menu : menus) {
        if (const Item* found = findIn(menu, commandId)) {
            return found;
        }
    }
    return nullptr;
}

// Copies everything by value, because the engine's blocks are released once the request is over.
// Rows keep the definition's order, which is the reverse of what the shell shows; null gives an
// empty copy.
ListCopy copyList(const ENGINE_LIST_DEFINITION* d) {
    ListCopy out;
    if (!d) {
        return out;
    }
    out.redefine = d->redefineColumns;
    for (int c = 0; c < d->columnCount; ++c) {
        out.columns.push_back(textOf(d->columns[c].title));
        out.subItems.push_back(d->columns[c].subItem);
        out.widths.push_back(d->columns[c].width);
    }
    // A negative count cast straight to size_t would become a huge reserve and throw; clamped, -1
    // reserves nothing and the loop below runs zero times.
    const auto rowCount = static_cast<size_t>(std::max(d->rowCount, 0));
    out.rows.reserve(rowCount);
    out.images.reserve(rowCount);
    out.selected.reserve(rowCount);
    for (int r = 0; r < d->rowCount; ++r) {
        const ENGINE_LIST_ROW* row = d->rows[r];
        std::vector<std::string> cells;
        cells.reserve(static_cast<size_t>(std::max(d->columnCount, 0)));
        // Cells are read by the definition's column count, so every row must hold at least that
        // many.
        for (int c = 0; c < d->columnCount; ++c) {
            cells.push_back(textOf(row->cells[c].text));
        }
        out.rows.push_back(std::move(cells));
        out.images.push_back(row->image);
        out.selected.push_back(row->selected != 0);
    }
    out.style = d->style;
    out.extendedStyle = d->extendedStyle;
    return out;
}

namespace {

void copyTextItem(const void* state, DialogCopy::Control& c) {
    c.text = optionalText(static_cast<const ENGINE_TEXT_ITEM*>(state)->text);
}

void copyCheck(const void* state, DialogCopy::Control& c) {
    auto* block = static_cast<const ENGINE_CHECK_STATE*>(state);
    c.text = optionalText(block->text.text);
    c.checked = block->checked != 0;
}

// The host's side of each control kind: how its state block is copied (one row per kind).
std::map<int, HostControlCopy>& hostControlKinds() {
    // Built on first use, so a registration made during another file's static initialisation
    // already finds the built-in kinds. Changes take no lock: make them while no engine is
    // delivering dialogs.
    static std::map<int, HostControlCopy> kinds = {
        {ENGINE_CTRL_STATIC, copyTextItem},
        {ENGINE_CTRL_TEXT, copyTextItem},
        {ENGINE_CTRL_BUTTON, copyTextItem},
        {ENGINE_CTRL_IPADDRESS, copyTextItem},
        {ENGINE_CTRL_EDIT,
         [](const void* state, DialogCopy::Control& c) {
             auto* block = static_cast<const ENGINE_EDIT_STATE*>(state);
             c.text = optionalText(block->text.text);
             c.limit = block->limit;
             c.password = block->password != 0;
         }},
        {ENGINE_CTRL_COMBO,
         [](const void* state, DialogCopy::Control& c) {
             auto* block = static_cast<const ENGINE_COMBO_STATE*>(state);
             c.text = optionalText(block->text.text);
             for (int k = 0; k < block->itemCount; ++k) {
                 c.items.push_back(textOf(block->items[k].text));
             }
         }},
        {ENGINE_CTRL_CHECK, copyCheck},
        {ENGINE_CTRL_RADIO, copyCheck},
        {ENGINE_CTRL_LISTBOX,
         [](const void* state, DialogCopy::Control& c) {
             auto* block = static_cast<const ENGINE_LISTBOX_STATE*>(state);
             for (int k = 0; k < block->itemCount; ++k) {
                 c.items.push_back(textOf(block->items[k].text));
             }
             c.selected = block->selected;
         }},
        {ENGINE_CTRL_LISTVIEW,
         [](const void* state, DialogCopy::Control& c) {
             c.list = copyList(static_cast<const ENGINE_LIST_DEFINITION*>(state));
         }},
        {ENGINE_CTRL_TAB,
         [](const void* state, DialogCopy::Control& c) {
             auto* block = static_cast<const ENGINE_TAB_STATE*>(state);
             for (int k = 0; k < block->pageCount; ++k) {
                 // Only the page ids are kept; the controls of the tab's pages are not copied
                 // here.
                 c.tabPages.push_back(block->pages[k]->pageId);
             }
         }},
    };
    return kinds;
}

} // namespace

// Adds a kind or replaces the copier of an existing one, built-in kinds included, for every later
// dialog copy in the process.
void registerHostControlKind(int kind, HostControlCopy copy) {
    hostControlKinds()[kind] = copy;
}

// Controls of a removed kind still appear in dialog copies, but without the contents of their
// state block.
void unregisterHostControlKind(int kind) {
    hostControlKinds().erase(kind);
}

DialogCopy copyDialog(const ENGINE_DIALOG* d) {
    DialogCopy out;
    if (!d) {
        return out;
    }
    out.pageId = d->pageId;
    out.title = optionalText(d->title);
    out.focusId = d->focusControlId;
    out.focusKind = d->focusControlKind;
    for (int i = 0; i < d->controlCount; ++i) {
        const ENGINE_DIALOG_CONTROL& entry = d->controls[i];
        DialogCopy::Control c;
        c.id = entry.controlId;
        c.kind = entry.kind;
        c.state = entry.state;
        // Recorded apart from the copying, so a test sees that a block was sent even when no
        // copier knows the kind.
        c.hasBlock = entry.stateBlock != nullptr;
        auto copy = hostControlKinds().find(entry.kind);
        if (entry.stateBlock && copy != hostControlKinds().end()) {
            copy->second(entry.stateBlock, c);
        }
        out.controls.push_back(std::move(c));
    }
    return out;
}

EngineHost::EngineHost(const std::string& moduleName) : m_module(moduleName) {
    // When the module has no such entry point m_entry stays null, and request() then answers 0
    // without calling anything.
    m_entry = m_module.symbol<ENGINE_DLL_ACC>(ENGINE_ENTRY_NAME);
    g_host.store(this);
    // The engine's "run the UI thread's pending work" delivers the callbacks that wait for it.
    testsupport::setPendingWorkHook([this] { runPending(); });
}

EngineHost::~EngineHost() {
    EngineHost* self = this;
    // Clears the registration only if it is still this host's: a host created later has replaced
    // both pointer and hook, and must keep them. A failed exchange overwrites self, hence the
    // local copy.
    if (g_host.compare_exchange_strong(self, nullptr)) {
        testsupport::setPendingWorkHook(nullptr);
    }
}

// Runs on whichever thread the engine calls from. A message that comes when no host is registered
// is dropped.
int EngineHost::callback(int reserved, int code, void* data) {
    if (EngineHost* host = g_host.load()) {
        ENGINE_MESSAGE message = {reserved, code, data};
        host->fromCallback(message);
    }
    return 0;
}

namespace {
// How long a worker's callback or a request waits for the UI thread before going on anyway
// (the engine would then be waiting for something the host never does; the test fails on what
// it sees rather than hanging).
constexpr auto kUiWait = std::chrono::seconds(30);
} // namespace

// Call with m_mutex held, as the callers here do: owner and depth only make sense when read
// together.
bool EngineHost::holdsUi() const {
    return m_uiDepth > 0 && m_uiOwner == std::this_thread::get_id();
}

// Makes the calling thread the UI thread, nesting if it already is: a request made from inside a
// callback goes from depth 1 to 2 without waiting, where another thread would wait for depth 0.
// Each call needs its releaseUi().
void EngineHost::takeUi() {
    std::unique_lock lock(m_mutex);
    if (!holdsUi()) {
        m_uiChanged.wait_for(lock, kUiWait, [&] { return m_uiDepth == 0; });
        m_uiOwner = std::this_thread::get_id();
        // Matters after a timed-out wait, when the old holder's depth is still there: this
        // thread's own count must start from zero.
        m_uiDepth = 0;
    }
    ++m_uiDepth;
}

// Undoes one takeUi(). Only the outermost release (depth 1) drains the queue first. The empty
// check and the decrement share one lock, so no callback can queue itself between them and be left
// behind.
void EngineHost::releaseUi() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // A callback that queued itself after the last delivery is delivered before the UI
            // thread goes idle; otherwise it would wait for the next request.
            if (m_uiDepth != 1 || m_pending.empty()) {
                if (m_uiDepth > 0 && --m_uiDepth == 0) {
                    m_uiOwner = std::thread::id();
                }
                break;
            }
        }
        // Called without the lock, which it takes itself. The depth is still 1, so this thread
        // still counts as the UI thread and may deliver.
        runPending();
    }
    m_uiChanged.notify_all();
}

// Delivers a callback message as a window system would, on one UI thread at a time: at once when
// this thread is the UI thread or nobody is, otherwise by queueing it and blocking the caller
// until the UI thread has handled it.
void EngineHost::fromCallback(const ENGINE_MESSAGE& message) {
    std::unique_lock lock(m_mutex);
    if (holdsUi() || m_uiDepth == 0) {
        // On the UI thread, or the host is idle: this thread acts as the UI thread while the
        // message is delivered.
        m_uiOwner = std::this_thread::get_id();
        // Raised before the lock is dropped, so a callback from another thread sees the UI as busy
        // and queues instead of delivering at the same time.
        ++m_uiDepth;
        lock.unlock();
        deliver(message, true);
        releaseUi();
        return;
    }
    // The UI thread is busy with a request: wait until it delivers the message.
    auto pending = std::make_shared<Pending>();
    // Copies only the data pointer, not what it points to. The engine's call stays blocked below,
    // which keeps that data in place until it has been delivered.
    pending->message = message;
    m_pending.push_back(pending);
    if (!m_uiChanged.wait_for(lock, kUiWait, [&] { return pending->delivered; })) {
        // Not taken in time: deliver it here rather than hang the engine's worker.
        std::erase(m_pending, pending);
        lock.unlock();
        deliver(message, true);
    }
}

// Delivers queued callbacks in arrival order. It returns at once on a thread that does not hold
// the UI, so the pending-work hook can call it from any thread.
void EngineHost::runPending() {
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard lock(m_mutex);
            if (!holdsUi() || m_pending.empty()) {
                return;
            }
            next = m_pending.front();
            m_pending.pop_front();
        }
        // Delivered with the lock released: deliver() locks for itself and may run test handlers
        // that send further requests.
        deliver(next->message, true);
        {
            std::lock_guard lock(m_mutex);
            // Set only after delivery has finished, since the waiting thread then returns into the
            // engine, which may reuse the message's data. Setting it under the lock keeps the
            // waiter from missing the wake-up.
            next->delivered = true;
        }
        m_uiChanged.notify_all();
    }
}

// The code decides what type data points to. Codes without a case keep only their code, and null
// data leaves the matching fields empty.
Message copyMessage(const ENGINE_MESSAGE& message) {
    Message copy;
    copy.code = message.code;
    switch (message.code) {
    case ENGINE_MSG_CAPTION:
        if (message.data) {
            copy.text = textOf(static_cast<ENGINE_TEXT_ITEM*>(message.data)->text);
        }
        break;
    case ENGINE_MSG_STATUS_TEXT:
        if (message.data) {
            copy.text = textOf(static_cast<ENGINE_STATUS_TEXT*>(message.data)->text);
        }
        break;
    case ENGINE_MSG_LIST_DEFINE:
    case ENGINE_MSG_LIST_REFRESH:
        copy.list = copyList(static_cast<ENGINE_LIST_DEFINITION*>(message.data));
        break;
    case ENGINE_MSG_MENU_BAR:
        if (auto* bar = static_cast<ENGINE_MENU_BAR*>(message.data)) {
            copy.menu.statesOnly = bar->statesOnly != 0;
            // The counts are copied as sent, even when the bar carries no menu array, so titles
            // can be shorter than menuCount.
            copy.menu.menuCount = bar->menuCount;
            copy.menu.commandCount = bar->commandCount;
            // The menu bar shows the titled menus, which come first in the array.
            for (int m = 0; bar->menus && m < bar->menuCount; ++m) {
                copy.menu.titles.push_back(textOf(bar->menus[m].header.text));
                std::vector<MenuCopy::Item> items;
                for (int i = 0; i < bar->menus[m].itemCount; ++i) {
                    items.push_back(copyItem(bar->menus[m].items[i]));
                }
                copy.menu.menus.push_back(std::move(items));
            }
        }
        break;
    case ENGINE_MSG_POPUP_MENU:
        if (auto* popup = static_cast<ENGINE_POPUP_MENU*>(message.data)) {
            for (int i = 0; i < popup->itemCount; ++i) {
                copy.popup.push_back(copyItem(popup->items[i]));
            }
        }
        break;
    case ENGINE_MSG_OPEN_DIALOG:
    case ENGINE_MSG_UPDATE_DIALOG:
        if (message.data) {
            // The dialog block is read between this call and GlobalAreaLeave; keep the two paired
            // around the copy.
            GlobalAreaEntry(message.data);
            copy.dialog = copyDialog(static_cast<ENGINE_DIALOG*>(message.data));
            GlobalAreaLeave(message.data);
        }
        break;
    case ENGINE_MSG_END_DIALOG:
        if (message.data) {
            copy.result = static_cast<ENGINE_END_DIALOG*>(message.data)->result;
        }
        break;
    default:
        break;
    }
    return copy;
}

// Copies a stream of replies without delivering them. Unlike sendRequest(), it returns nothing for
// a reply that is a single message outside the heap.
std::vector<Message> copyReplies(void* replies) {
    std::vector<Message> out;
    if (!replies || !IsHeapAddress(replies)) {
        return out;
    }
    HEAPMNGR_HEAD* cursor = static_cast<HEAPMNGR_HEAD*>(replies);
    ENGINE_MESSAGE message;
    // Stops at the end of the stream, and also at the first record that is not exactly one message
    // long.
    while (FetchHeapData(&cursor, &message, sizeof message) == sizeof message) {
        out.push_back(copyMessage(message));
    }
    return out;
}

// Records one message and runs the test's handlers. immediate is true for callback messages and
// false for a request's replies, which never trigger a handler.
void EngineHost::deliver(const ENGINE_MESSAGE& message, bool immediate) {
    Message copy = copyMessage(message);
    copy.immediate = immediate;
    if (message.code == ENGINE_MSG_GET_MAIN_WINDOW && message.data) {
        *static_cast<HWND*>(message.data) = kMainWindow;
    }
    // The message is handed over whole (a list's rows are not copied twice); a modal page's
    // handler and a callback message's handler get copies of their own.
    const bool modal = immediate && message.code == ENGINE_MSG_OPEN_DIALOG && onModalDialog;
    std::optional<DialogCopy> dialog;
    // The handlers' copies must be made before the message is moved into m_messages below, which
    // leaves copy emptied.
    if (modal) {
        dialog = copy.dialog;
    }
    std::optional<Message> forCallback;
    if (immediate && onCallbackMessage) {
        forCallback = copy;
    }
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(copy));
    }
    // Waiters wake before the handlers run, so waitFor() can return while a handler for the same
    // message is still working.
    m_arrived.notify_all();
    if (modal) {
        // Runs inside the engine's own callback, so the engine gets control back only when the
        // handler returns, as with a real modal page. The handler may send requests; they nest on
        // this thread.
        onModalDialog(*this, *dialog);
    }
    if (forCallback) {
        onCallbackMessage(*this, *forCallback);
    }
}

int EngineHost::request(int code, void* param, HWND owner) {
    if (!m_entry) {
        return 0;
    }
    // Held across the call and the delivery of its replies, so callbacks from workers queue up and
    // arrive after the replies.
    takeUi();
    const int result = sendRequest(code, param, owner);
    // Back in the "event loop": the worker callbacks that waited are delivered now.
    runPending();
    releaseUi();
    return result;
}

// Calls the entry twice: once for the request, then with ENGINE_REQ_RELEASE to hand the replies
// back. They must be copied in between, as deliver() does.
int EngineHost::sendRequest(int code, void* param, HWND owner) {
    void* replies = nullptr;
    int result = m_entry(owner ? owner : kMainWindow, code, param, &replies, &EngineHost::callback);
    // A result of 0 ends the exchange: replies is neither read nor released.
    if (result == 0) {
        return 0;
    }
    if (replies) {
        // Replies come in two forms: a heap address is a stream of messages, and anything else
        // points to one single message.
        if (!IsHeapAddress(replies)) {
            deliver(*static_cast<ENGINE_MESSAGE*>(replies), false);
        } else {
            HEAPMNGR_HEAD* cursor = static_cast<HEAPMNGR_HEAD*>(replies);
            ENGINE_MESSAGE message;
            DWORD size;
            while ((size = FetchHeapData(&cursor, &message, sizeof message)) != 0) {
                // A record of the wrong size or with a non-zero reserved field is remembered for
                // the test to check, and reading goes on.
                if (size != sizeof message || message.reserved != 0) {
                    m_wellFormed = false;
                }
                deliver(message, false);
            }
        }
    }
    // Sent even when there were no replies. The engine must answer non-zero and set the pointer to
    // null; anything else marks the releases as failed.
    if (m_entry(nullptr, ENGINE_REQ_RELEASE, param, &replies, &EngineHost::callback) == 0 ||
        replies != nullptr) {
        m_releasesOk = false;
    }
    return result;
}

int EngineHost::init(const std::string& commandLine) {
    char line[ENGINE_COMMAND_LINE_SIZE] = {};
    // The engine gets a writable buffer of fixed size; a longer command line is cut to
    // ENGINE_COMMAND_LINE_SIZE - 1 characters.
    std::snprintf(line, sizeof line, "%s", commandLine.c_str());
    return request(ENGINE_REQ_INIT, line);
}

int EngineHost::event(ENGINE_UI_EVENT& e) {
    return request(ENGINE_REQ_UI_EVENT, &e);
}

int EngineHost::command(int commandId) {
    ENGINE_UI_EVENT e{};
    e.kind = ENGINE_EVENT_COMMAND;
    // A menu command has no page, so its id travels in dialogId.
    e.dialogId = commandId;
    return event(e);
}

int EngineHost::control(int pageId, int controlId, const std::string& text, int length) {
    ENGINE_UI_EVENT e{};
    e.kind = ENGINE_EVENT_CONTROL;
    e.dialogId = pageId;
    e.controlId = controlId;
    std::snprintf(e.data.control.text, sizeof e.data.control.text, "%s", text.c_str());
    // A negative length means the text's own: "abc" with -1 sends 3, with 0 sends 0. A test can so
    // report a length that differs from the text.
    e.data.control.length = length < 0 ? static_cast<int>(text.size()) : length;
    return event(e);
}

int EngineHost::edit(int pageId, int controlId, const std::string& text, int length) {
    ENGINE_UI_EVENT e{};
    e.kind = ENGINE_EVENT_EDIT_CHANGE;
    e.dialogId = pageId;
    e.controlId = controlId;
    std::snprintf(e.data.edit.text, sizeof e.data.edit.text, "%s", text.c_str());
    e.data.edit.length = length < 0 ? static_cast<int>(text.size()) : length;
    return event(e);
}

int EngineHost::list(int kind, int row) {
    ENGINE_UI_EVENT e{};
    e.kind = kind;
    // -1 for both ids stands for the main list, as opposed to a list on a page (see dialogList).
    // The row counts from the top as shown: with two rows, clicking 1 hits rows[0] of the
    // definition.
    e.dialogId = -1;
    e.controlId = -1;
    e.data.row = row;
    return event(e);
}

int EngineHost::dialogList(int kind, int pageId, int controlId, int value) {
    ENGINE_UI_EVENT e{};
    e.kind = kind;
    e.dialogId = pageId;
    e.controlId = controlId;
    // The value travels in data.row whatever the event kind.
    e.data.row = value;
    return event(e);
}

std::vector<Message> EngineHost::take() {
    std::lock_guard lock(m_mutex);
    std::vector<Message> out;
    // Empties the store, so the waits below see only messages that arrive after this.
    out.swap(m_messages);
    return out;
}

bool EngineHost::waitFor(int code, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Messages already stored count, so nothing is lost if the code arrived before the call. The
    // wait leaves them in place for take().
    return m_arrived.wait_for(lock, timeout, [&] {
        for (const Message& m : m_messages) {
            if (m.code == code) {
                return true;
            }
        }
        return false;
    });
}

bool EngineHost::waitForAfter(int first, int then, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] {
        bool seen = false;
        for (const Message& m : m_messages) {
            // Checked before seen is updated, so one message cannot serve as both when first and
            // then are equal. A list refresh stored before the end of the dialog does not count;
            // only one after it does.
            if (seen && m.code == then) {
                return true;
            }
            seen = seen || m.code == first;
        }
        return false;
    });
}

// Searches from the newest. The pointer refers into messages, so that vector must outlive it; null
// when the code is absent.
const Message* lastMessage(const std::vector<Message>& messages, int code) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->code == code) {
            return &*it;
        }
    }
    return nullptr;
}

// Finds the first opening of the page; later updates of it are not considered.
const DialogCopy* openedDialog(const std::vector<Message>& messages, int pageId) {
    for (const Message& m : messages) {
        if (m.code == ENGINE_MSG_OPEN_DIALOG && m.dialog.pageId == pageId) {
            return &m.dialog;
        }
    }
    return nullptr;
}

// Builds "index;first cell;" for each row in shown order, which is the definition reversed: rows
// "Team share", "Scans to archive" give "0;Scans to archive;1;Team share;". A row without cells
// gives an empty name, an empty list an empty string.
std::string everyRowSelection(const ListCopy& list) {
    std::string selection;
    for (size_t shown = 0; shown < list.rows.size(); ++shown) {
        const std::vector<std::string>& row = list.rows[list.rows.size() - 1 - shown];
        selection += std::to_string(shown) + ";" + (row.empty() ? "" : row[0]) + ";";
    }
    return selection;
}

} // namespace enginetest
