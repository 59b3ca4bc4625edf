// A test that plays the host shell for an engine library: loads it by name, sends requests
// through EngineDllAcc with a callback of its own, delivers and copies every message (from the
// reply list and through the callback), and sends request 11 after each request that answered
// nonzero.
//
// Like the shell, the host has one user-interface thread: a request and the delivery of its
// replies run on it without interruption. A worker thread's callback that arrives meanwhile
// waits, as it does in the shell's blocking hop to the UI thread, and is delivered when the
// request has ended or when the engine runs the UI thread's pending work; a callback that
// arrives while the host is idle is delivered at once, and the host's next request waits for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/protocol.h"
#include "platform/os/loader.h"

namespace enginetest {

struct ListCopy {
    int redefine = 0;
    std::vector<std::string> columns;
    std::vector<int> subItems, widths;
    std::vector<std::vector<std::string>> rows; // in definition order
    std::vector<int> images;
    std::vector<bool> selected;
    int style = 0;
    DWORD extendedStyle = 0;
};

struct DialogCopy {
    struct Control {
        int id = 0, kind = 0, state = 0;
        bool hasBlock = false;
        std::optional<std::string> text;
        bool checked = false;
        int limit = 0;
        bool password = false;
        std::vector<std::string> items; // combo and list-box items
        int selected = -1;
        ListCopy list; // list views
        std::vector<int> tabPages;
    };
    int pageId = 0;
    std::optional<std::string> title;
    std::vector<Control> controls;
    int focusId = -1, focusKind = -1;
    const Control* control(int id) const;
};

struct MenuCopy {
    struct Item {
        int commandId = 0;
        std::string text;
        std::string tooltip; // while disabled, why
        bool enabled = false, checked = false, separator = false, subMenu = false;
        int toolbarImage = -1;
        std::vector<Item> subItems;
    };
    bool statesOnly = false;
    int menuCount = 0, commandCount = 0;
    std::vector<std::string> titles;
    std::vector<std::vector<Item>> menus; // every menu of the array, the untitled ones too
    // The item of a command id anywhere in the menus.
    const Item* find(int commandId) const;
};

struct Message {
    int code = 0;
    bool immediate = false; // delivered through the callback
    std::string text;       // caption, status text
    ListCopy list;
    MenuCopy menu;
    std::vector<MenuCopy::Item> popup;
    DialogCopy dialog;
    int result = 0; // end dialog
};

// The messages of a start that checks the device, after the check: it runs behind the progress
// page (its status text, the page opened, the page ended), which comes first.
inline std::vector<Message> afterDeviceCheck(const std::vector<Message>& messages) {
    const std::vector<int> progress = {ENGINE_MSG_STATUS_TEXT, ENGINE_MSG_OPEN_DIALOG,
                                       ENGINE_MSG_END_DIALOG};
    if (messages.size() >= progress.size() &&
        std::equal(progress.begin(), progress.end(), messages.begin(),
                   [](int code, const Message& m) { return m.code == code; })) {
        return std::vector<Message>(messages.begin() + 3, messages.end());
    }
    return messages;
}

class EngineHost {
public:
    explicit EngineHost(const std::string& moduleName);
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    bool loaded() const { return m_entry != nullptr; }
    // Sends a request; delivers its replies and sends request 11 when it answered nonzero.
    int request(int code, void* param = nullptr, HWND owner = nullptr);
    int init(const std::string& commandLine);
    int event(ENGINE_UI_EVENT& event);
    int command(int commandId);
    int control(int pageId, int controlId, const std::string& text = {}, int length = -1);
    int edit(int pageId, int controlId, const std::string& text, int length = -1);
    int list(int kind, int row);
    int dialogList(int kind, int pageId, int controlId, int value);

    // The messages delivered since the last take.
    std::vector<Message> take();
    // Waits (bounded) until a message of the code has arrived; false after the time-out.
    bool waitFor(int code, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits (bounded) until a message of code then has arrived after one of code first.
    bool waitForAfter(int first, int then,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Every reply record had 12-byte semantics: reserved 0, size of ENGINE_MESSAGE.
    bool repliesWellFormed() const { return m_wellFormed; }
    // Request 11 answered nonzero every time.
    bool releasesSucceeded() const { return m_releasesOk; }

    // Runs for an OPEN_DIALOG delivered through the callback (a modal page the engine opens
    // itself, such as the password page): the page's descriptor copy; the handler answers with
    // events (nested requests). Runs on the delivering thread.
    std::function<void(EngineHost&, const DialogCopy&)> onModalDialog;
    // Runs for every message delivered through the callback, once it is copied (the handler may
    // send requests, as a window handling the message would). Runs on the delivering thread.
    std::function<void(EngineHost&, const Message&)> onCallbackMessage;

    static int callback(int reserved, int code, void* data);

    // Delivers the worker callbacks waiting for the UI thread; the engine's "run pending UI
    // work" (installed by the fixtures as the test UI services' pending-work hook) calls it.
    void runPending();

private:
    struct Pending {
        ENGINE_MESSAGE message{};
        bool delivered = false;
    };
    // The UI token: held by the thread acting as the UI thread (a request, or a worker
    // delivering while the host is idle); recursive for nested requests on that thread.
    void takeUi();
    void releaseUi();
    bool holdsUi() const; // with m_mutex held
    int sendRequest(int code, void* param, HWND owner);
    void deliver(const ENGINE_MESSAGE& message, bool immediate);
    void fromCallback(const ENGINE_MESSAGE& message);

    platform::os::Module m_module;
    ENGINE_DLL_ACC m_entry = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Message> m_messages;
    std::condition_variable m_uiChanged;
    std::thread::id m_uiOwner;
    int m_uiDepth = 0;
    std::deque<std::shared_ptr<Pending>> m_pending;
    bool m_wellFormed = true;
    bool m_releasesOk = true;
};

// Copies of the engine's blocks.
ListCopy copyList(const ENGINE_LIST_DEFINITION* definition);
DialogCopy copyDialog(const ENGINE_DIALOG* dialog);
// How the host copies the state block of one control kind into a dialog copy: one row per kind
// (a kind without a row is copied without its block). Adds or replaces a kind's row.
using HostControlCopy = void (*)(const void* state, DialogCopy::Control& control);
void registerHostControlKind(int kind, HostControlCopy copy);
void unregisterHostControlKind(int kind);
Message copyMessage(const ENGINE_MESSAGE& message);
// Copies of the messages of a reply list (a framework's replies read in the test's process).
std::vector<Message> copyReplies(void* replies);

// The last message of a code among the messages; null when there is none.
const Message* lastMessage(const std::vector<Message>& messages, int code);
// The page an ENGINE_MSG_OPEN_DIALOG of the messages opened; null when none did.
const DialogCopy* openedDialog(const std::vector<Message>& messages, int pageId);
// The text of a list-view event that selects every row of a dialog list ("shown;first cell;"
// for each row, the shell showing the rows last first).
std::string everyRowSelection(const ListCopy& list);

} // namespace enginetest
