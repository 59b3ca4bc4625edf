// The test engine's script.
#include "engine-script.h"

#include <cstring>
#include <stdexcept>

#include "tools/memory.h"

extern "C" {
// Requests from the shell enter through a function of this type, are logged and are answered by
// the test's onRequest or a preset answer. The blocks built for an answer are gathered in a frame,
// which stays pending under the caller's reply slot until the release request names that slot.
// Messages outside a request go through Immediate, which has a frame of its own and calls the
// shell's callback directly. Menus and their texts are the exception: they belong to the script
// and last as long as it does. A mutex guards the log, the pending frames and the callback, since
// worker threads deliver too.
typedef int (*FAKE_ENGINE_HANDLER)(void* context, HWND owner, int request, void* param,
                                   void** replies, ENGINE_CALLBACK callback);
}

namespace shelltest {

// Owns what one request or batch built. texts pairs each text block with a copy of its first
// content, so that freeFrame() can tell whether it was changed meanwhile.
struct EngineScript::Frame {
    HEAPMNGR_HEAD* list = nullptr;
    void* single = nullptr;
    std::vector<void*> blocks;
    std::vector<std::pair<char*, std::string>> texts;
};

namespace {
// Kept per thread, so a worker's batch and a request on the UI thread can build blocks at the same
// time without mixing them.
thread_local void* t_frame = nullptr;
}

EngineScript::EngineScript() : m_module("MainProc_Fake.dll") {
    if (!m_module) {
        throw std::runtime_error("the fake engine does not load: " +
                                 platform::os::moduleLoadError());
    }
    auto setHandler =
        m_module.symbol<void (*)(FAKE_ENGINE_HANDLER, void*)>("FakeEngine_SetHandler");
    // The module takes a plain function, so the object travels as the context that handle() casts
    // back.
    setHandler(&EngineScript::handle, this);
}

EngineScript::~EngineScript() {
    auto setHandler =
        m_module.symbol<void (*)(FAKE_ENGINE_HANDLER, void*)>("FakeEngine_SetHandler");
    // The handler is removed first, so that no request reaches the object while it is being
    // destroyed. Frames that were not released are then freed here.
    setHandler(nullptr, nullptr);
    for (auto& [key, frame] : m_pending) {
        freeFrame(*frame);
    }
}

int EngineScript::handle(void* context, HWND owner, int request, void* param, void** replies,
                         ENGINE_CALLBACK callback) {
    auto* self = static_cast<EngineScript*>(context);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Stored at every request, so deliver() has a callback from the first request on; it may
        // read it from another thread, hence the lock.
        self->m_callback = callback;
    }
    return self->handleRequest(owner, request, param, replies);
}

int EngineScript::handleRequest(HWND owner, int request, void* param, void** replies) {
    Request r;
    r.code = request;
    r.owner = owner;
    r.param = param;
    if (request == ENGINE_REQ_UI_EVENT && param != nullptr) {
        // Copied because the log outlives the call and the caller's event does not have to.
        std::memcpy(&r.event, param, sizeof r.event);
    } else if (request == ENGINE_REQ_ACTIVATE && param != nullptr) {
        r.activation = *static_cast<int*>(param);
    } else if (request == ENGINE_REQ_INIT && param != nullptr) {
        // Bounded by the buffer's size, so text that fills it without a terminating zero is not
        // read past its end.
        r.commandLine.assign(static_cast<const char*>(param),
                             strnlen(static_cast<const char*>(param), ENGINE_COMMAND_LINE_SIZE));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged before it is answered, so requests that the handler brings about come later in
        // the log.
        m_log.push_back(r);
    }
    if (request == ENGINE_REQ_RELEASE) {
        std::unique_ptr<Frame> frame;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The address of the caller's reply slot is the key: a release has to pass the slot
            // its request used. An unknown slot frees nothing but still gets releaseAnswer.
            auto it = m_pending.find(replies);
            if (it != m_pending.end()) {
                frame = std::move(it->second);
                m_pending.erase(it);
            }
        }
        // Freed after the lock is gone, because freeFrame() locks the same mutex when it finds a
        // changed text.
        if (frame) {
            freeFrame(*frame);
        }
        *replies = nullptr;
        return releaseAnswer;
    }
    auto frame = std::make_unique<Frame>();
    // The current frame is put back afterwards, so a request that arrives while another frame is
    // being filled on this thread does not disturb it.
    void* saved = t_frame;
    t_frame = frame.get();
    int answer = 1;
    // When onRequest is set, the answers table is not consulted; with neither, the answer is 1.
    // The mutex is not held here, so the handler may read or clear the log.
    if (onRequest) {
        answer = onRequest(r);
    } else if (auto it = answers.find(request); it != answers.end()) {
        answer = it->second;
    }
    t_frame = saved;
    *replies = frame->single != nullptr ? frame->single : static_cast<void*>(frame->list);
    if (answer == 0) {
        // The shell neither delivers nor releases what a refused request carried.
        freeFrame(*frame);
        *replies = nullptr;
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here the blocks stay valid for the shell until it releases this slot.
    m_pending[replies] = std::move(frame);
    return answer;
}

// Takes the messages off the list first, then checks the texts, and frees the blocks last, because
// the check still reads them.
void EngineScript::freeFrame(Frame& frame) {
    ENGINE_MESSAGE message;
    while (frame.list != nullptr &&
           FetchAndFreeHeapData(&frame.list, &message, sizeof message) != 0) {
    }
    for (auto& [block, original] : frame.texts) {
        // Compares up to the first zero or the block's end, so a text cut from "Kind" to "Ki"
        // counts as changed.
        if (std::string(block, strnlen(block, ENGINE_TEXT_SIZE)) != original) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_changedTexts;
        }
    }
    for (void* block : frame.blocks) {
        GlobalFreeEx(block);
    }
    // Leaves the frame empty, so a second call finds nothing to free.
    frame = Frame{};
}

// The check stops a test from building blocks that no frame would free.
EngineScript::Frame& EngineScript::current() {
    if (t_frame == nullptr) {
        throw std::logic_error("engine blocks are built inside a request or an Immediate batch");
    }
    return *static_cast<Frame*>(t_frame);
}

std::vector<Request> EngineScript::requests() const {
    // Returns a copy made under the lock, so callers can walk it while other threads go on
    // logging.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

std::vector<int> EngineScript::codes() const {
    std::vector<int> result;
    for (const Request& r : requests()) {
        result.push_back(r.code);
    }
    return result;
}

std::vector<ENGINE_UI_EVENT> EngineScript::events(std::vector<int> kinds) const {
    std::vector<ENGINE_UI_EVENT> result;
    for (const Request& r : requests()) {
        if (r.code != ENGINE_REQ_UI_EVENT) {
            continue;
        }
        // An empty list of kinds asks for the events of every kind.
        bool wanted = kinds.empty();
        for (int kind : kinds) {
            wanted = wanted || r.event.kind == kind;
        }
        if (wanted) {
            result.push_back(r.event);
        }
    }
    return result;
}

void EngineScript::clearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
}

int EngineScript::changedTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_changedTexts;
}

int EngineScript::pendingReleases() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts the accepted requests whose replies the shell has not released yet; refused ones are
    // not kept.
    return int(m_pending.size());
}

// May be called several times in one request; the messages share the frame's list. If
// replySingle() is used as well, the shell gets the single message instead of the list.
void EngineScript::reply(int code, void* data) {
    ENGINE_MESSAGE message = {0, code, data};
    AllocHeapAreaAndSetData(&current().list, &message, sizeof message);
}

void EngineScript::replySingle(int code, void* data) {
    auto* message = make<ENGINE_MESSAGE>();
    message->code = code;
    message->data = data;
    current().single = message;
}

// Makes its frame the current one on this thread, so it has to be destroyed on the same thread,
// and nested batches in reverse order. The blocks stay valid until then.
EngineScript::Immediate::Immediate(EngineScript& script)
    : m_script(script), m_saved(t_frame), m_frame(new Frame) {
    t_frame = m_frame;
}

EngineScript::Immediate::~Immediate() {
    auto* frame = static_cast<Frame*>(m_frame);
    m_script.freeFrame(*frame);
    delete frame;
    t_frame = m_saved;
}

void EngineScript::Immediate::deliver(int code, void* data) {
    ENGINE_CALLBACK callback = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_script.m_mutex);
        // Copied out so that the call is made without the lock: the shell may answer a message
        // with a request, which takes the same mutex. Before the first request there is no
        // callback and nothing is delivered.
        callback = m_script.m_callback;
    }
    if (callback != nullptr) {
        callback(0, code, data);
    }
}

void* EngineScript::block(size_t bytes) {
    // Zeroed, so the fields a builder does not set read as 0 or null.
    void* block = GlobalAllocEx(GMEM_ZEROINIT, DWORD(bytes));
    if (block == nullptr) {
        throw std::runtime_error("no tracked block (is the lock table on?)");
    }
    // The frame becomes the owner; callers do not free what they get.
    current().blocks.push_back(block);
    return block;
}

char* EngineScript::text(const std::string& value) {
    auto* block = static_cast<char*>(this->block(ENGINE_TEXT_SIZE));
    // One byte less than the block, which is zeroed, so a text that is too long is cut and still
    // ends in a zero.
    std::strncpy(block, value.c_str(), ENGINE_TEXT_SIZE - 1);
    // The copy is taken from the block and not from value, so that a text cut above does not count
    // as changed later.
    current().texts.emplace_back(block, std::string(block));
    return block;
}

ENGINE_TEXT_ITEM* EngineScript::textItem(const std::string& value) {
    auto* item = make<ENGINE_TEXT_ITEM>();
    item->text = text(value);
    item->font.fontMode = ENGINE_FONT_KEEP;
    return item;
}

ENGINE_STATUS_TEXT* EngineScript::status(int pane, const std::string& value) {
    auto* status = make<ENGINE_STATUS_TEXT>();
    status->pane = pane;
    status->text = text(value);
    status->font.fontMode = ENGINE_FONT_KEEP;
    return status;
}

// With no columns or no rows the matching pointer stays null and the count is 0.
ENGINE_LIST_DEFINITION* EngineScript::list(const std::vector<Column>& columns,
                                           const std::vector<Row>& rows, int style, bool redefine,
                                           DWORD extendedStyle) {
    auto* definition = make<ENGINE_LIST_DEFINITION>();
    definition->redefineColumns = redefine ? 1 : 0;
    definition->columnCount = int(columns.size());
    if (!columns.empty()) {
        definition->columns =
            static_cast<ENGINE_LIST_COLUMN*>(block(columns.size() * sizeof(ENGINE_LIST_COLUMN)));
        for (size_t i = 0; i < columns.size(); ++i) {
            ENGINE_LIST_COLUMN& c = definition->columns[i];
            c.title = text(columns[i].title);
            c.font.fontMode = ENGINE_FONT_KEEP;
            c.mask = ENGINE_LVCF_FMT | ENGINE_LVCF_WIDTH | ENGINE_LVCF_TEXT | ENGINE_LVCF_SUBITEM;
            c.subItem = int(i);
            c.format = columns[i].format;
            c.width = columns[i].width;
        }
    }
    definition->rowCount = int(rows.size());
    if (!rows.empty()) {
        // An array of pointers, with each row in a block of its own, unlike the columns, which lie
        // side by side in one block.
        definition->rows = static_cast<ENGINE_LIST_ROW**>(block(rows.size() * sizeof(void*)));
        for (size_t r = 0; r < rows.size(); ++r) {
            auto* row = make<ENGINE_LIST_ROW>();
            row->mask = ENGINE_LVIF_TEXT | ENGINE_LVIF_IMAGE | ENGINE_LVIF_STATE;
            row->image = rows[r].image;
            row->state = ENGINE_LVIS_STATEIMAGE_1;
            row->selected = rows[r].selected ? 1 : 0;
            // Room for at least one cell, so that an empty row does not ask for a block of zero
            // bytes. No cell count is written to the row; the lists in use give each row as many
            // cells as there are columns.
            row->cells = static_cast<ENGINE_TEXT_ITEM*>(
                block(std::max<size_t>(rows[r].cells.size(), 1) * sizeof(ENGINE_TEXT_ITEM)));
            for (size_t j = 0; j < rows[r].cells.size(); ++j) {
                row->cells[j].text = text(rows[r].cells[j]);
                row->cells[j].font.fontMode = ENGINE_FONT_KEEP;
            }
            definition->rows[r] = row;
        }
    }
    definition->style = style;
    definition->extendedStyle = extendedStyle;
    return definition;
}

// Belongs to the script and not to a frame, so it survives the release and its changes are not
// counted. The pointer leads into m_texts, whose elements must therefore stay in place when it
// grows.
char* EngineScript::persistentText(const std::string& value) {
    m_texts.push_back(value);
    m_texts.back().resize(ENGINE_TEXT_SIZE, '\0');
    return m_texts.back().data();
}

ENGINE_MENU_ITEM* EngineScript::menuItems(const std::vector<MenuItem>& items) {
    m_items.emplace_back(items.size());
    // This reference is still in use after the recursive call below has added to m_items, so
    // growing m_items must not move its elements.
    std::vector<ENGINE_MENU_ITEM>& out = m_items.back();
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& in = items[i];
        ENGINE_MENU_ITEM& item = out[i];
        item = ENGINE_MENU_ITEM{};
        item.separator = in.separator ? 1 : 0;
        item.commandId = in.commandId;
        item.systemClose = in.systemClose ? 1 : 0;
        item.hasSubMenu = in.hasSubMenu ? 1 : 0;
        // A submenu without items keeps the flag but has a null pointer, so the two cases can be
        // told apart.
        if (in.hasSubMenu && !in.subItems.empty()) {
            m_subMenus.push_back(ENGINE_SUBMENU{int(in.subItems.size()), menuItems(in.subItems)});
            item.subMenu = &m_subMenus.back();
        }
        item.text = in.separator ? nullptr : persistentText(in.text);
        item.textFont.fontMode = ENGINE_FONT_KEEP;
        item.tooltip = in.tooltip.empty() ? nullptr : persistentText(in.tooltip);
        item.tooltipFont.fontMode = ENGINE_FONT_KEEP;
        item.enabled = in.enabled ? 1 : 0;
        item.toolbarImage = in.image;
        item.toolbarSeparatorAfter = in.separatorAfter ? 1 : 0;
        item.checked = in.checked ? 1 : 0;
    }
    return out.data();
}

ENGINE_POPUP_MENU* EngineScript::popup(const std::vector<MenuItem>& items) {
    auto* menu = make<ENGINE_POPUP_MENU>();
    menu->itemCount = int(items.size());
    menu->items = static_cast<ENGINE_MENU_ITEM*>(block(items.size() * sizeof(ENGINE_MENU_ITEM)));
    ENGINE_MENU_ITEM* source = menuItems(items);
    // The array is copied into the frame and goes with the release, while the texts and submenus
    // its items point to stay with the script.
    std::memcpy(menu->items, source, items.size() * sizeof(ENGINE_MENU_ITEM));
    return menu;
}

ENGINE_MENU_BAR* EngineScript::menuBar(const std::vector<Menu>& menus, bool statesOnly,
                                       int commandCount) {
    m_menus.emplace_back(menus.size());
    std::vector<ENGINE_MENU>& out = m_menus.back();
    // Counts the menus that have a title. The array still holds all of them: titles "File" and ""
    // give a menuCount of 1 and two entries.
    int titled = 0;
    for (size_t i = 0; i < menus.size(); ++i) {
        ENGINE_MENU& menu = out[i];
        menu = ENGINE_MENU{};
        menu.index = int(i);
        menu.header.commandId = -1;
        menu.header.text = menus[i].title.empty() ? nullptr : persistentText(menus[i].title);
        menu.header.enabled = 1;
        menu.header.toolbarImage = ENGINE_NO_TOOLBAR_IMAGE;
        menu.itemCount = int(menus[i].items.size());
        menu.items = menuItems(menus[i].items);
        titled += menus[i].title.empty() ? 0 : 1;
    }
    // Only the bar itself is in the frame; the menus it points to stay with the script.
    auto* bar = make<ENGINE_MENU_BAR>();
    bar->menuCount = titled;
    bar->menus = out.data();
    bar->statesOnly = statesOnly ? 1 : 0;
    bar->commandCount = commandCount;
    return bar;
}

ENGINE_DIALOG* EngineScript::dialog(HMODULE resources, int pageId,
                                    const std::vector<Control>& controls, const char* title,
                                    int focusId, int focusKind) {
    auto* dialog = make<ENGINE_DIALOG>();
    dialog->resources = resources;
    dialog->pageId = pageId;
    dialog->x = ENGINE_DIALOG_CENTRED;
    dialog->y = ENGINE_DIALOG_CENTRED;
    // No title gives a null pointer, while an empty one gives an empty text.
    dialog->title = title ? text(title) : nullptr;
    dialog->titleFont.fontMode = ENGINE_FONT_KEEP;
    dialog->controlCount = int(controls.size());
    // At least one entry is allocated, so the pointer is valid even when controlCount is 0.
    dialog->controls = static_cast<ENGINE_DIALOG_CONTROL*>(
        block(std::max<size_t>(controls.size(), 1) * sizeof(ENGINE_DIALOG_CONTROL)));
    for (size_t i = 0; i < controls.size(); ++i) {
        // Stores only the pointer to the control's block, so that block has to come from the same
        // request or batch, or it could be freed first. It may be null.
        dialog->controls[i] = {controls[i].id, controls[i].kind, controls[i].state,
                               controls[i].block};
    }
    dialog->focusControlId = focusId;
    dialog->focusControlKind = focusKind;
    return dialog;
}

ENGINE_EDIT_STATE* EngineScript::edit(const std::string& value, int limit, bool password) {
    auto* state = make<ENGINE_EDIT_STATE>();
    state->text.text = text(value);
    state->text.font.fontMode = ENGINE_FONT_KEEP;
    state->limit = limit;
    state->password = password ? 1 : 0;
    return state;
}

ENGINE_COMBO_STATE* EngineScript::combo(const std::string& current,
                                        const std::vector<std::string>& items) {
    auto* state = make<ENGINE_COMBO_STATE>();
    // The current text is sent apart from the items and need not equal one of them.
    state->text.text = text(current);
    state->text.font.fontMode = ENGINE_FONT_KEEP;
    state->itemCount = int(items.size());
    state->items = static_cast<ENGINE_TEXT_ITEM*>(
        block(std::max<size_t>(items.size(), 1) * sizeof(ENGINE_TEXT_ITEM)));
    for (size_t i = 0; i < items.size(); ++i) {
        state->items[i].text = text(items[i]);
        state->items[i].font.fontMode = ENGINE_FONT_KEEP;
    }
    return state;
}

ENGINE_CHECK_STATE* EngineScript::check(const std::string& label, bool checked) {
    auto* state = make<ENGINE_CHECK_STATE>();
    // An empty label is sent as null, where textItem() would send an empty text.
    state->text.text = label.empty() ? nullptr : text(label);
    state->text.font.fontMode = ENGINE_FONT_KEEP;
    state->checked = checked ? 1 : 0;
    return state;
}

ENGINE_TAB_STATE* EngineScript::tabs(const std::vector<ENGINE_DIALOG*>& pages) {
    auto* state = make<ENGINE_TAB_STATE>();
    state->pageCount = int(pages.size());
    state->pages =
        static_cast<ENGINE_DIALOG**>(block(std::max<size_t>(pages.size(), 1) * sizeof(void*)));
    for (size_t i = 0; i < pages.size(); ++i) {
        // The pages are not copied, so they have to be built in the same request or batch as the
        // tab control.
        state->pages[i] = pages[i];
    }
    return state;
}

ENGINE_LISTBOX_STATE* EngineScript::listBox(const std::vector<std::string>& items, int selected) {
    auto* state = make<ENGINE_LISTBOX_STATE>();
    state->itemCount = int(items.size());
    state->items = static_cast<ENGINE_TEXT_ITEM*>(
        block(std::max<size_t>(items.size(), 1) * sizeof(ENGINE_TEXT_ITEM)));
    for (size_t i = 0; i < items.size(); ++i) {
        state->items[i].text = text(items[i]);
        state->items[i].font.fontMode = ENGINE_FONT_KEEP;
    }
    // Counted from 0: with One, Two and Three, a value of 1 means Two.
    state->selected = selected;
    return state;
}

ENGINE_END_DIALOG* EngineScript::endDialog(int result) {
    auto* end = make<ENGINE_END_DIALOG>();
    // Any number is passed on, so a test can also send a result that ends no dialog, such as 5.
    end->result = result;
    return end;
}

} // namespace shelltest
