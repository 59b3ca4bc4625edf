// Building the page and control tables (engine/page-tables.h) through the engine's builders, the
// dialog descriptors with the state blocks of ENGINE_DIALOG (each built and freed by its control
// kind, engine/control-kinds.h), and the page messages.
#include <algorithm>
#include <stdexcept>

#include "blocks.h"
#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "lang/ids.h"

namespace engine {

using detail::allocBlock;
using detail::BlockLock;
using detail::freeBlock;

// ---- Tables -------------------------------------------------------------------------------------

bool Framework::createPageTable() {
    // Starting from an empty table lets this run again on a built one, and each way out that fails
    // empties the table again, so a caller finds the whole table or none of it.
    m_pageTables.clear();
    try {
        // Record 0: the main page with one control, the main list (index 0).
        m_pageTables.begin();
        // The order matters: the hook declares the pages first, and only then are the controls
        // allocated and filled, starting from the main list at index 0.
        if (!m_hooks.buildPages(*this) || !createControlTable()) {
            m_pageTables.clear();
            return false;
        }
    } catch (...) {
        // An exception from the hooks or an allocation ends here as an ordinary failure, with
        // nothing half built left behind.
        m_pageTables.clear();
        return false;
    }
    // Marked only after both pages and controls are in place, so a failed build does not count as
    // built.
    m_pageTables.setBuilt();
    return true;
}

bool Framework::buildTables() {
    if (!createPageTable()) {
        return false;
    }
    // The menu tables come last. If they fail, the finished page tables go too, because callers
    // expect both sets or neither.
    if (!m_menuBar.buildMenuTables()) {
        m_pageTables.clear();
        return false;
    }
    return true;
}

// Allocates the controls the declared pages asked for, fills index 0 for the main window and
// leaves the others to the hook. When the allocation fails, the clean-up is left to
// createPageTable.
bool Framework::createControlTable() {
    if (!m_pageTables.allocateControls()) {
        return false;
    }
    m_mainWindow.buildMainListControl(*m_pageTables.control(0));
    if (!m_hooks.buildPageControls(*this)) {
        m_pageTables.clear();
        return false;
    }
    return true;
}

void MainWindow::buildMainListControl(Control& c) {
    // Resetting the whole control first keeps a rebuild from appending the three columns to those
    // of an earlier build.
    c = Control{};
    c.id = 0;
    c.kind = ENGINE_CTRL_LISTVIEW;
    for (int title : {lang::kStringProfileColumnName, lang::kStringProfileColumnProtocol,
                      lang::kStringProfileColumnTargetUrl}) {
        ControlColumn column;
        column.title.stringId = title;
        c.columns.push_back(column);
    }
    ControlRow row;
    // The cell count must match the number of titles in the loop above: a fourth column needs a
    // fourth cell here.
    row.cells.resize(3);
    for (ControlCell& cell : row.cells) {
        // The cells start with an empty text that is present, whereas clearMainListRows leaves
        // them with no text at all.
        cell.main.fixedText = std::string();
    }
    c.rows.push_back(row);
    c.rowCapacity = 1;
    c.style = ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL;
    c.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
}

// Drops the texts of the cells but keeps the rows and cells themselves, so the shape of the list
// survives and it can be filled again without a rebuild.
void MainWindow::clearMainListRows() {
    Control* list = m_fw.m_pageTables.control(0);
    if (!list) {
        return;
    }
    for (ControlRow& row : list->rows) {
        for (ControlCell& cell : row.cells) {
            cell.main.fixedText.reset();
            cell.suffix.fixedText.reset();
        }
    }
}

// ---- Texts --------------------------------------------------------------------------------------

std::string Pages::formattedText(const TextSource& source, int pageId, int index) {
    // Combines a setting's value with a format. Without a format the value comes back as it is,
    // and without a value the format comes back alone. With stringId -1, no fixed text and the
    // value "9100", the result is "9100".
    std::string value;
    if (source.valueSource != kSourceNone) {
        value = settingValue(pageId, index, source.valueSource, source.sourceArg).value_or("");
    }
    // A string id wins over the fixed text, which is looked at only when the id is -1.
    std::string format = source.stringId != -1 ? m_fw.m_languageModules.string(source.stringId)
                                               : source.fixedText.value_or(std::string());
    if (format.empty()) {
        return value;
    }
    return value.empty() ? format : Settings::formatText(format, value);
}

// ---- State blocks -------------------------------------------------------------------------------

void* Pages::makeControlState(int pageId, bool refill, int index) {
    // Page -1 or an index without a control gives a null block, and freeControlState takes that
    // null back without calling the kind.
    Control* c = pageId == -1 ? nullptr : m_fw.m_pageTables.control(index);
    return c ? controlKind(c->kind).makeState(m_fw, pageId, index, *c, refill) : nullptr;
}

void Pages::freeControlState(int kind, void* block) {
    if (block) {
        // The kind passed in must be the one that made the block, since it alone decides how the
        // block is taken apart. That is why each descriptor entry carries its kind beside its
        // block.
        controlKind(kind).freeState(m_fw, block);
    }
}

// ---- Descriptors --------------------------------------------------------------------------------

bool Pages::fillDialogDescriptor(int pageId, ENGINE_DIALOG* d, int code, const Control* changed,
                                 std::optional<FocusControl> focus) {
    Page* page = pageId == -1 ? nullptr : m_fw.m_pageTables.findPage(pageId);
    if (!page || !d) {
        return false;
    }
    // Opening a page sends every control it has, while any other code sends only those that
    // isControlAffected picks for the changed control.
    const bool open = code == ENGINE_MSG_OPEN_DIALOG;
    if (open) {
        // A fixed title that is not empty goes before the string id. A page with neither keeps a
        // null title, and that is no failure.
        const bool fixed = page->title.fixedText && !page->title.fixedText->empty();
        if (fixed || page->title.stringId != -1) {
            d->title =
                Framework::allocText(fixed ? *page->title.fixedText
                                           : m_fw.m_languageModules.string(page->title.stringId));
            if (!d->title) {
                return false;
            }
        }
        d->titleFont = page->title.font;
        // From here on isPageOpen lets updates for this page through postPageMessage.
        m_fw.m_pageTables.markOpen(pageId);
    }
    // The indexes are collected first so that the block can be allocated at its exact size. An
    // update that touches nothing allocates none and leaves the count at 0, which postPageMessage
    // takes as the sign to drop the message.
    std::vector<int> entries;
    for (int index : page->controls) {
        Control* c = m_fw.m_pageTables.control(index);
        if (c && (open || isControlAffected(pageId, changed, c))) {
            entries.push_back(index);
        }
    }
    if (!entries.empty()) {
        d->controls = allocBlock<ENGINE_DIALOG_CONTROL>(entries.size());
        if (!d->controls) {
            return false;
        }
        // The count grows as entries are filled, so a release frees exactly what was built.
        for (int index : entries) {
            m_fw.m_hooks.preparePageControl(m_fw, pageId, m_fw.m_pageTables.control(index)->id);
            // Looked up again after the hook, which gets the framework and may have changed the
            // control, so that state and block describe it as it is now.
            Control* c = m_fw.m_pageTables.control(index);
            // The count is raised from what the fresh block holds and is not set here, so
            // allocBlock has to hand out zeroed memory.
            ENGINE_DIALOG_CONTROL& entry = d->controls[d->controlCount++];
            entry.controlId = c->id;
            entry.kind = c->kind;
            entry.state = controlState(pageId, index);
            entry.stateBlock = makeControlState(pageId, open, index);
        }
    }
    // A focus given by the caller wins. Otherwise the changed control decides, or the page when
    // nothing changed.
    FocusControl f = focus ? *focus : nextFocusControl(pageId, changed);
    d->focusControlId = f.id;
    d->focusControlKind = f.kind;
    return true;
}

// Frees what hangs off the descriptor but not the descriptor itself, and copes with one that was
// only partly filled. The pointers and the count are reset, so a second call finds nothing to
// free.
void Pages::freeDialogDescriptorData(ENGINE_DIALOG* d) {
    if (!d) {
        return;
    }
    for (int i = 0; d->controls && i < d->controlCount; ++i) {
        freeControlState(d->controls[i].kind, d->controls[i].stateBlock);
    }
    freeBlock(d->controls);
    freeBlock(d->title);
    d->controls = nullptr;
    d->title = nullptr;
    d->controlCount = 0;
}

// Builds one dialog message and appends it to the replies. Once appended, the descriptor belongs
// to the list and is freed when the replies are released; until then every failure has to free it
// here.
bool Pages::postPageMessage(int pageId, int code, const Control* changed,
                            std::optional<FocusControl> focus, Replies* replies) {
    if (!replies || pageId == -1) {
        return false;
    }
    // An update makes sense only for a page the shell is showing, so it is refused before anything
    // is allocated.
    if (code == ENGINE_MSG_UPDATE_DIALOG && !m_fw.m_pageTables.isPageOpen(pageId)) {
        return false;
    }
    Page* page = m_fw.m_pageTables.findPage(pageId);
    if (!page) {
        return false;
    }
    auto* d = allocBlock<ENGINE_DIALOG>();
    if (!d) {
        return false;
    }
    bool filled;
    {
        BlockLock lock(d);
        filled = fillDialogDescriptor(pageId, d, code, changed, focus);
        d->resources = m_fw.m_languageModules.dialogs();
        d->pageId = pageId;
        d->x = d->y = ENGINE_DIALOG_CENTRED;
    }
    // A descriptor without controls has nothing to carry and is dropped; one that cannot be
    // appended is a failure.
    const bool empty = filled && d->controlCount == 0;
    if (!filled || empty || !m_fw.appendMessage(replies, code, d)) {
        freeDialogDescriptorData(d);
        freeBlock(d);
        // An empty descriptor is freed like a failed one but does not end the call, so a child
        // page with nothing to show still passes the update on to its parent.
        if (!empty) {
            return false;
        }
    }
    // A change on a child page can affect controls of the page around it. The same changed control
    // goes up page by page until a page is no child or has no parent, and the result is then that
    // of the last page reached.
    if (code == ENGINE_MSG_UPDATE_DIALOG && page->kind == ENGINE_PAGE_CHILD &&
        page->parentPageId != -1) {
        return postPageMessage(page->parentPageId, code, changed, focus, replies);
    }
    return true;
}

void Pages::postPageUpdate(Replies* replies, int pageId, const Control* changed,
                           std::optional<FocusControl> focus) {
    postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, changed, focus, replies);
}

// Returns a pointer to the stored name. The first kKept names each get an entry of their own,
// while later ones share m_other, so a pointer to that one holds its text only until the next such
// name is kept.
const std::string* CellDisplayNames::keep(std::string_view value, std::string name) {
    if (m_named.size() < kKept) {
        // Pointers handed out earlier must survive this append, so m_named must not move its
        // elements as it grows.
        return &m_named.emplace_back(std::string(value), std::move(name)).second;
    }
    m_other = std::move(name);
    return &m_other;
}

} // namespace engine
