// The engine side of the shell's tests: the fake engine module hands every request to an
// EngineScript, which logs it, lets the test answer it and build its replies, and frees the
// replies' blocks when the shell releases them (request 11), as an engine does. Every block is a
// Tools tracked block; a text the shell changed in place is counted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/protocol.h"
#include "platform/os/loader.h"

namespace shelltest {

struct Request {
    int code = -1;
    HWND owner = nullptr;
    void* param = nullptr;
    ENGINE_UI_EVENT event{}; // request 7
    int activation = 0;      // request 9
    std::string commandLine; // request 0
};

struct Column {
    std::string title;
    int width = 100;
    int format = ENGINE_LVCFMT_LEFT;
};

struct Row {
    std::vector<std::string> cells;
    int image = ENGINE_IMAGE_ENTRY;
    bool selected = false;
};

struct MenuItem {
    std::string text;
    int commandId = 0;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool systemClose = false;
    int image = ENGINE_NO_TOOLBAR_IMAGE;
    bool separatorAfter = false;
    std::string tooltip;
    bool hasSubMenu = false;
    std::vector<MenuItem> subItems;
};

struct Menu {
    std::string title; // empty: a menu without title
    std::vector<MenuItem> items;
};

struct Control {
    int id;
    int kind;
    void* block = nullptr;
    int state = ENGINE_CTRL_STATE_NORMAL;
};

class EngineScript {
public:
    // Loads the fake engine ("MainProc_Fake.dll") from the suite folder in use and becomes its
    // handler.
    EngineScript();
    ~EngineScript();
    EngineScript(const EngineScript&) = delete;
    EngineScript& operator=(const EngineScript&) = delete;

    // What the engine does for each request but 11: build replies, return the answer. Without
    // it the answer is answers[code], else 1.
    std::function<int(const Request&)> onRequest;
    std::map<int, int> answers;
    int releaseAnswer = 1;

    // The log of every request, 11 included.
    std::vector<Request> requests() const;
    std::vector<int> codes() const;
    // The request-7 records (of the kinds given, or all).
    std::vector<ENGINE_UI_EVENT> events(std::vector<int> kinds = {}) const;
    void clearLog();

    // Reply building, inside onRequest (or an Immediate batch).
    void reply(int code, void* data);
    // Makes the request's replies the single-message form instead of a list.
    void replySingle(int code, void* data);
    // A batch of messages the engine delivers at once through the callback, from any thread; its
    // blocks are freed when it ends.
    class Immediate {
    public:
        explicit Immediate(EngineScript& script);
        ~Immediate();
        void deliver(int code, void* data);

    private:
        EngineScript& m_script;
        void* m_saved;
        void* m_frame;
    };

    // Blocks of the current request (freed at its release).
    void* block(size_t bytes);
    template <class T> T* make() { return static_cast<T*>(block(sizeof(T))); }
    char* text(const std::string& value);
    ENGINE_TEXT_ITEM* textItem(const std::string& value);
    ENGINE_TEXT_ITEM* caption(const std::string& value) { return textItem(value); }
    ENGINE_STATUS_TEXT* status(int pane, const std::string& value);
    ENGINE_LIST_DEFINITION* list(const std::vector<Column>& columns, const std::vector<Row>& rows,
                                 int style = ENGINE_LVS_REPORT, bool redefine = true,
                                 DWORD extendedStyle = 0);
    ENGINE_POPUP_MENU* popup(const std::vector<MenuItem>& items);
    // A menu bar over menu tables the script keeps (as an engine keeps its own).
    ENGINE_MENU_BAR* menuBar(const std::vector<Menu>& menus, bool statesOnly, int commandCount);
    ENGINE_DIALOG* dialog(HMODULE resources, int pageId, const std::vector<Control>& controls,
                          const char* title = nullptr, int focusId = -1, int focusKind = -1);
    ENGINE_EDIT_STATE* edit(const std::string& value, int limit = -1, bool password = false);
    ENGINE_COMBO_STATE* combo(const std::string& current, const std::vector<std::string>& items);
    ENGINE_CHECK_STATE* check(const std::string& label, bool checked);
    ENGINE_TAB_STATE* tabs(const std::vector<ENGINE_DIALOG*>& pages);
    ENGINE_LISTBOX_STATE* listBox(const std::vector<std::string>& items, int selected);
    ENGINE_END_DIALOG* endDialog(int result);

    // Texts of released blocks the shell had changed.
    int changedTexts() const;
    // Reply lists the shell has not released yet.
    int pendingReleases() const;

private:
    struct Frame;
    static int handle(void* context, HWND owner, int request, void* param, void** replies,
                      ENGINE_CALLBACK callback);
    int handleRequest(HWND owner, int request, void* param, void** replies);
    void freeFrame(Frame& frame);
    Frame& current();
    ENGINE_MENU_ITEM* menuItems(const std::vector<MenuItem>& items);
    char* persistentText(const std::string& value);

    platform::os::Module m_module;
    mutable std::mutex m_mutex;
    std::vector<Request> m_log;
    std::map<void**, std::unique_ptr<Frame>> m_pending;
    ENGINE_CALLBACK m_callback = nullptr;
    int m_changedTexts = 0;
    // The persistent menu tables.
    std::deque<std::vector<ENGINE_MENU>> m_menus;
    std::deque<std::vector<ENGINE_MENU_ITEM>> m_items;
    std::deque<ENGINE_SUBMENU> m_subMenus;
    std::deque<std::string> m_texts;
};

} // namespace shelltest
