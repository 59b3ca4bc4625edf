// The page and control tables and the dialog descriptor: building the tables once, looking
// pages and controls up, the per-kind state blocks of ENGINE_DIALOG and their release, and the
// page messages with the open-page list.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "blocks.h"
#include "engine/framework.h"
#include "platform/ui/services.h"

namespace engine {

using detail::allocBlock;
using detail::BlockLock;
using detail::freeBlock;
using detail::putText;

namespace {

void fillTextItem(ENGINE_TEXT_ITEM& item, const ENGINE_FONT& font) {
    item.text = nullptr;
    item.font = font;
}

bool isValueKind(int kind) {
    return kind == ENGINE_CTRL_EDIT || kind == ENGINE_CTRL_COMBO || kind == ENGINE_CTRL_IPADDRESS;
}

// Warning caption, and the text of a list box whose stored list holds more entries than it.
constexpr int kStringWarningCaption = 3002;
constexpr int kStringListBoxCut = 3058;

} // namespace

// ---- Tables -------------------------------------------------------------------------------------

bool Framework::createPageTable() {
    freePageAndControlTables();
    try {
        // Record 0: the main page with one control, the main list (index 0).
        Page& main = m_pages[0];
        main = Page{};
        main.kind = ENGINE_PAGE_MAIN;
        main.controls = {0};
        m_nextPage = 1;
        m_nextIndex = 1;
        if (!m_hooks.buildPages(*this)) {
            freePageAndControlTables();
            return false;
        }
        if (!createControlTable(m_nextIndex)) {
            freePageAndControlTables();
            return false;
        }
    } catch (...) {
        freePageAndControlTables();
        return false;
    }
    m_tablesBuilt = true;
    return true;
}

bool Framework::buildTables() {
    if (!createPageTable()) {
        return false;
    }
    if (!buildMenuTables()) {
        freePageAndControlTables();
        return false;
    }
    return true;
}

bool Framework::createControlTable(int count) {
    if (count <= 0) {
        return false;
    }
    m_controls.assign(static_cast<size_t>(count), Control{});
    buildMainListControl(m_controls[0]);
    m_nextControl = 1;
    if (!m_hooks.buildPageControls(*this)) {
        m_controls.clear();
        return false;
    }
    return true;
}

void Framework::freePageAndControlTables() {
    for (Page& page : m_pages) {
        page = Page{};
    }
    m_controls.clear();
    m_nextPage = 1;
    m_nextIndex = 1;
    m_nextControl = 1;
    m_tablesBuilt = false;
}

Page& Framework::addPage(int pageId, int kind, int titleStringId, int focusControlId,
                         int controlCount) {
    if (m_nextPage >= kPageTableSize) {
        throw std::length_error("page table full");
    }
    Page& page = m_pages[static_cast<size_t>(m_nextPage++)];
    page = Page{};
    page.pageId = pageId;
    page.kind = kind;
    page.title.stringId = titleStringId;
    page.focusControlId = focusControlId;
    for (int i = 0; i < controlCount; ++i) {
        page.controls.push_back(m_nextIndex++);
    }
    return page;
}

Control& Framework::nextControl(int id, int kind) {
    if (m_nextControl >= static_cast<int>(m_controls.size())) {
        throw std::length_error("more controls built than the pages hold");
    }
    Control& c = m_controls[static_cast<size_t>(m_nextControl++)];
    c = Control{};
    c.id = id;
    c.kind = kind;
    if (isValueKind(kind)) {
        c.valueText = std::string();
        c.text.fixedText = std::string(); // the loaded value
    }
    return c;
}

void Framework::buildMainListControl(Control& c) {
    c = Control{};
    c.id = 0;
    c.kind = ENGINE_CTRL_LISTVIEW;
    for (int title : {67, 68, 69}) {
        ControlColumn column;
        column.title.stringId = title;
        c.columns.push_back(column);
    }
    ControlRow row;
    row.cells.resize(3);
    for (ControlCell& cell : row.cells) {
        cell.main.fixedText = std::string();
    }
    c.rows.push_back(row);
    c.rowCapacity = 1;
    c.style = ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL;
    c.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
}

Page* Framework::findPage(int pageId) {
    for (Page& page : m_pages) {
        if (page.kind != -1 && page.pageId == pageId) {
            return &page;
        }
    }
    return nullptr;
}

Control* Framework::control(int index) {
    return index >= 0 && index < static_cast<int>(m_controls.size())
               ? &m_controls[static_cast<size_t>(index)]
               : nullptr;
}

int Framework::findPageControlIndex(int pageId, int controlId) {
    if (pageId == -1 || controlId == -1) {
        return -1;
    }
    Page* page = findPage(pageId);
    if (!page) {
        return -1;
    }
    for (int index : page->controls) {
        Control* c = control(index);
        if (c && c->id == controlId) {
            return index;
        }
    }
    return -1;
}

Control* Framework::findPageControl(int pageId, int controlId) {
    return control(findPageControlIndex(pageId, controlId));
}

FocusControl Framework::pageFocusControl(int pageId) {
    Page* page = pageId == -1 ? nullptr : findPage(pageId);
    if (!page || page->focusControlId == -1) {
        return {};
    }
    Control* c = findPageControl(pageId, page->focusControlId);
    return {page->focusControlId, c ? c->kind : -1};
}

std::optional<std::string> Framework::pageControlText(int pageId, int controlId) {
    Control* c = findPageControl(pageId, controlId);
    if (!c) {
        return std::nullopt;
    }
    if (c->kind == ENGINE_CTRL_STATIC) {
        return c->text.fixedText;
    }
    if (c->kind == ENGINE_CTRL_EDIT || c->kind == ENGINE_CTRL_COMBO) {
        return c->valueText;
    }
    return std::nullopt;
}

void Framework::clearMainListRows() {
    Control* list = control(0);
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

std::string Framework::formattedText(const TextSource& source, int pageId, int index) {
    std::string value;
    if (source.valueSource != kSourceNone) {
        value = settingValue(pageId, index, source.valueSource, source.sourceArg).value_or("");
    }
    std::string format = source.stringId != -1 ? loadString(source.stringId)
                                               : source.fixedText.value_or(std::string());
    if (format.empty()) {
        return value;
    }
    return value.empty() ? format : formatText(format, value);
}

// ---- State blocks -------------------------------------------------------------------------------

void* Framework::makeControlState(int pageId, bool refill, int index) {
    Control* cp = pageId == -1 ? nullptr : control(index);
    if (!cp) {
        return nullptr;
    }
    Control& c = *cp;
    switch (c.kind) {
    case ENGINE_CTRL_STATIC:
    case ENGINE_CTRL_TEXT: {
        auto* item = allocBlock<ENGINE_TEXT_ITEM>();
        if (!item) {
            return nullptr;
        }
        fillTextItem(*item, c.text.font);
        if (c.text.stringId != -1 || c.text.fixedText || c.text.valueSource != kSourceNone) {
            item->text = allocText(formattedText(c.text, pageId, index));
            if (!item->text) {
                freeBlock(item);
                return nullptr;
            }
        }
        return item;
    }
    case ENGINE_CTRL_BUTTON: {
        auto* item = allocBlock<ENGINE_TEXT_ITEM>();
        if (!item) {
            return nullptr;
        }
        fillTextItem(*item, c.text.font);
        const bool fixed = c.text.fixedText && !c.text.fixedText->empty();
        if (c.text.stringId != -1 || fixed) {
            TextSource source = c.text;
            if (fixed) {
                source.stringId = -1;
            }
            item->text = allocText(formattedText(source, pageId, index));
            if (!item->text) {
                freeBlock(item);
                return nullptr;
            }
        }
        return item;
    }
    case ENGINE_CTRL_EDIT:
    case ENGINE_CTRL_IPADDRESS: {
        if (refill) {
            const std::string loaded = c.text.fixedText.value_or(std::string());
            c.valueText = std::string();
            c.cancelMarked = false;
            std::string fixed;
            std::string value;
            if (c.text.valueSource != kSourceNone) {
                value =
                    settingValue(pageId, index, c.text.valueSource, c.text.sourceArg).value_or("");
            }
            if (c.text.stringId == -1) {
                fixed = value;
            } else {
                TextSource source = c.text;
                source.fixedText = std::string();
                fixed = formattedText(source, pageId, index);
            }
            if (fixed.empty() && c.kind == ENGINE_CTRL_EDIT) {
                fixed = loaded; // what a hook or builder put there
            }
            c.text.fixedText = std::string(detail::cutText(fixed));
            c.valueText = c.text.fixedText;
            c.valueLength = static_cast<int>(c.valueText->size());
        }
        if (c.kind == ENGINE_CTRL_IPADDRESS) {
            auto* item = allocBlock<ENGINE_TEXT_ITEM>();
            if (!item) {
                return nullptr;
            }
            fillTextItem(*item, c.text.font);
            item->text = allocText(c.valueText.value_or(std::string()));
            if (!item->text) {
                freeBlock(item);
                return nullptr;
            }
            return item;
        }
        auto* block = allocBlock<ENGINE_EDIT_STATE>();
        if (!block) {
            return nullptr;
        }
        fillTextItem(block->text, c.text.font);
        block->limit = c.limit;
        block->password = c.password ? 1 : 0;
        block->text.text = allocText(c.valueText.value_or(std::string()));
        if (!block->text.text) {
            freeBlock(block);
            return nullptr;
        }
        return block;
    }
    case ENGINE_CTRL_COMBO: {
        if (c.comboItems.empty()) {
            return nullptr;
        }
        std::string saved;
        if (refill) {
            saved = c.text.fixedText.value_or(std::string());
            c.text.fixedText = std::string();
        }
        std::string value;
        if (c.text.valueSource != kSourceNone) {
            value = settingValue(pageId, index, c.text.valueSource, c.text.sourceArg).value_or("");
        }
        std::string fixed = c.text.fixedText.value_or(std::string());
        if (c.text.stringId == -1) {
            if (fixed.empty() && !value.empty()) {
                fixed = value;
            }
        } else if (fixed.empty()) {
            TextSource source = c.text;
            source.fixedText = std::string();
            fixed = formattedText(source, pageId, index);
        }
        if (fixed.empty()) {
            fixed = saved;
        }
        c.text.fixedText = std::string(detail::cutText(fixed));
        c.valueText = c.text.fixedText;
        c.valueLength = static_cast<int>(c.valueText->size());
        auto* block = allocBlock<ENGINE_COMBO_STATE>();
        auto* items = allocBlock<ENGINE_TEXT_ITEM>(c.comboItems.size());
        char* texts = allocBlock<char>(c.comboItems.size() * ENGINE_TEXT_SIZE);
        if (!block || !items || !texts) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        fillTextItem(block->text, c.text.font);
        block->text.text = allocText(valueToDisplayText(*c.valueText).value_or(*c.valueText));
        if (!block->text.text) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        block->itemCount = static_cast<int>(c.comboItems.size());
        block->items = items;
        for (size_t e = 0; e < c.comboItems.size(); ++e) {
            const TextSource& source = c.comboItems[e].text;
            std::string text =
                source.fixedText && !source.fixedText->empty()
                    ? *source.fixedText
                    : formattedText(TextSource{source.stringId, source.valueSource,
                                               source.sourceArg, std::nullopt, source.font},
                                    pageId, index);
            items[e].text = texts + e * ENGINE_TEXT_SIZE;
            items[e].font = source.font;
            putText(items[e].text, valueToDisplayText(text).value_or(text));
        }
        return block;
    }
    case ENGINE_CTRL_CHECK:
    case ENGINE_CTRL_RADIO: {
        auto* block = allocBlock<ENGINE_CHECK_STATE>();
        if (!block) {
            return nullptr;
        }
        if (refill || c.kind == ENGINE_CTRL_RADIO) {
            fillTextItem(block->text, c.text.font);
            const bool fixed = c.text.fixedText && !c.text.fixedText->empty();
            if (fixed || c.text.stringId != -1) {
                TextSource source = c.text;
                if (fixed) {
                    source.stringId = -1;
                }
                block->text.text = allocText(formattedText(source, pageId, index));
                if (!block->text.text) {
                    freeBlock(block);
                    return nullptr;
                }
            }
        }
        if (c.checkedSource != kSourceNone) {
            c.checked = c.loadedChecked =
                settingValue(pageId, index, c.checkedSource, c.checkedSourceArg).value_or("") ==
                "1";
        } else if (c.kind == ENGINE_CTRL_CHECK) {
            c.checked = c.loadedChecked;
        }
        block->checked = c.checked ? 1 : 0;
        return block;
    }
    case ENGINE_CTRL_TAB: {
        std::vector<int> pages;
        for (int id : c.tabPages) {
            if (id != -1) {
                pages.push_back(id);
            }
        }
        if (pages.empty()) {
            return nullptr;
        }
        auto* block = allocBlock<ENGINE_TAB_STATE>();
        auto** descriptors = allocBlock<ENGINE_DIALOG*>(pages.size());
        if (!block || !descriptors) {
            freeBlock(block);
            freeBlock(descriptors);
            return nullptr;
        }
        block->pageCount = static_cast<int>(pages.size());
        block->shownIndex = 0;
        block->pages = descriptors;
        for (size_t i = 0; i < pages.size(); ++i) {
            auto* d = allocBlock<ENGINE_DIALOG>();
            bool ok = d != nullptr;
            if (ok) {
                BlockLock lock(d);
                ok = fillDialogDescriptor(pages[i], d, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                          std::nullopt);
                d->resources = m_dialogModule;
                d->pageId = pages[i];
                d->x = d->y = ENGINE_DIALOG_CENTRED;
            }
            if (!ok) {
                if (d) {
                    freeDialogDescriptorData(d);
                    freeBlock(d);
                }
                freeControlState(ENGINE_CTRL_TAB, block);
                return nullptr;
            }
            descriptors[i] = d;
        }
        return block;
    }
    case ENGINE_CTRL_LISTBOX: {
        if (refill) {
            c.itemCount = 0;
            c.selected = -1;
            std::string value;
            if (c.listSource != kSourceNone) {
                value = settingValue(pageId, index, c.listSource, c.listSourceArg).value_or("");
            }
            // The entries of a comma-separated value; an empty part (an empty value among
            // them) is no entry.
            std::vector<std::string> parts;
            for (size_t pos = 0; pos <= value.size();) {
                size_t comma = value.find(',', pos);
                std::string part =
                    value.substr(pos, comma == std::string::npos ? comma : comma - pos);
                if (!part.empty()) {
                    parts.push_back(std::move(part));
                }
                if (comma == std::string::npos) {
                    break;
                }
                pos = comma + 1;
            }
            c.entries.resize(static_cast<size_t>(std::max(c.capacity, 0)));
            if (c.listSource != kSourceNone && parts.size() > c.entries.size()) {
                // The box cannot hold the stored list whole; applying the page would keep only
                // the entries it shows, so the user is told before choosing.
                messageBoxText(
                    kStringWarningCaption,
                    formatText(loadString(kStringListBoxCut),
                               {std::to_string(parts.size()), std::to_string(c.entries.size())}),
                    platform::ui::kMbOk | platform::ui::kMbIconWarning);
            }
            // Every slot is loaded: the slots past the loaded entries with an empty text, so an
            // entry added there counts as a change and nothing an earlier opening left remains.
            bool loading = true;
            for (int e = 0; e < c.capacity; ++e) {
                ListBoxEntry& entry = c.entries[static_cast<size_t>(e)];
                std::string part;
                if (entry.main.valueSource == kSourceNone) {
                    loading = loading && e < static_cast<int>(parts.size());
                    if (loading) {
                        part = parts[static_cast<size_t>(e)];
                    }
                } else if (loading) {
                    part = settingValue(pageId, index, entry.main.valueSource, entry.main.sourceArg)
                               .value_or("");
                }
                entry.main.fixedText = std::string(detail::cutText(part));
                entry.suffix.fixedText = std::string();
                entry.currentText = entry.main.fixedText;
                if (loading) {
                    ++c.itemCount;
                }
            }
        }
        // An empty list box still gets a block (with no items): without one the shell would keep
        // showing the entry that was removed last.
        if (c.itemCount <= 0) {
            auto* empty = allocBlock<ENGINE_LISTBOX_STATE>();
            if (empty) {
                empty->selected = -1;
            }
            return empty;
        }
        auto* block = allocBlock<ENGINE_LISTBOX_STATE>();
        auto* items = allocBlock<ENGINE_TEXT_ITEM>(static_cast<size_t>(c.itemCount));
        char* texts = allocBlock<char>(static_cast<size_t>(c.itemCount) * ENGINE_TEXT_SIZE);
        if (!block || !items || !texts) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        block->itemCount = c.itemCount;
        block->items = items;
        block->selected = c.selected;
        for (int e = 0; e < c.itemCount && e < static_cast<int>(c.entries.size()); ++e) {
            const ListBoxEntry& entry = c.entries[static_cast<size_t>(e)];
            std::string text = entry.currentText.value_or(std::string());
            const std::string suffix = entry.suffix.fixedText.value_or(std::string());
            if (!suffix.empty()) {
                text += " " + suffix;
            }
            items[e].text = texts + static_cast<size_t>(e) * ENGINE_TEXT_SIZE;
            items[e].font = entry.main.font;
            putText(items[e].text, text);
        }
        return block;
    }
    case ENGINE_CTRL_LISTVIEW: {
        if (refill) {
            c.rows.clear();
            if (c.listSource >= kSourceWorkingAll && c.listSource <= kSourceImportGroup) {
                fillDialogListRows(c, pageId);
            } else if (c.listSource != kSourceNone) {
                settingValue(pageId, index, c.listSource, c.listSourceArg); // read, not used
            }
        }
        std::vector<int> shown;
        for (size_t k = 0; k < c.columns.size() && k < kMaxListColumns; ++k) {
            if (c.columns[k].title.stringId != -1) {
                shown.push_back(static_cast<int>(k));
            }
        }
        const int rowCount = shown.empty() ? 0 : static_cast<int>(c.rows.size());
        ENGINE_LIST_DEFINITION* definition =
            allocListDefinition(static_cast<int>(shown.size()), rowCount);
        if (!definition) {
            return nullptr;
        }
        definition->redefineColumns = 1;
        for (size_t k = 0; k < shown.size(); ++k) {
            const ControlColumn& column = c.columns[static_cast<size_t>(shown[k])];
            ENGINE_LIST_COLUMN& out = definition->columns[k];
            out.mask = column.mask;
            out.format = column.format;
            out.width = column.width;
            out.subItem = shown[k];
            putText(out.title, column.title.fixedText ? *column.title.fixedText
                                                      : loadString(column.title.stringId));
        }
        for (int r = 0; r < rowCount; ++r) {
            const ControlRow& row = c.rows[static_cast<size_t>(r)];
            ENGINE_LIST_ROW& out = *definition->rows[r];
            out.mask = row.mask;
            out.subItem = row.subItem;
            out.stateMask = row.stateMask;
            out.state = row.state;
            out.selected = row.selected ? 1 : 0;
            for (size_t k = 0; k < shown.size(); ++k) {
                const size_t column = static_cast<size_t>(shown[k]);
                static const ControlCell kNoCell;
                const ControlCell& cell = column < row.cells.size() ? row.cells[column] : kNoCell;
                if (k == 0) {
                    out.image = cell.image;
                }
                std::string text =
                    cell.main.fixedText ? *cell.main.fixedText : loadString(cell.main.stringId);
                if (auto display = valueToDisplayText(text)) {
                    text = *display;
                }
                std::string suffix =
                    cell.suffix.fixedText && !cell.suffix.fixedText->empty()
                        ? *cell.suffix.fixedText
                        : (cell.suffix.stringId != -1 ? loadString(cell.suffix.stringId)
                                                      : std::string());
                if (!suffix.empty()) {
                    text += " " + suffix;
                }
                putText(out.cells[k].text, text);
            }
        }
        definition->style = c.style;
        definition->extendedStyle = static_cast<DWORD>(c.extendedStyle);
        return definition;
    }
    default:
        return nullptr; // kinds without a state block
    }
}

void Framework::freeControlState(int kind, void* block) {
    if (!block) {
        return;
    }
    switch (kind) {
    case ENGINE_CTRL_STATIC:
    case ENGINE_CTRL_TEXT:
    case ENGINE_CTRL_BUTTON:
    case ENGINE_CTRL_IPADDRESS:
        freeBlock(static_cast<ENGINE_TEXT_ITEM*>(block)->text);
        break;
    case ENGINE_CTRL_EDIT:
        freeBlock(static_cast<ENGINE_EDIT_STATE*>(block)->text.text);
        break;
    case ENGINE_CTRL_CHECK:
    case ENGINE_CTRL_RADIO:
        freeBlock(static_cast<ENGINE_CHECK_STATE*>(block)->text.text);
        break;
    case ENGINE_CTRL_COMBO: {
        auto* combo = static_cast<ENGINE_COMBO_STATE*>(block);
        freeBlock(combo->text.text);
        if (combo->items) {
            freeBlock(combo->itemCount > 0 ? combo->items[0].text : nullptr);
            freeBlock(combo->items);
        }
        break;
    }
    case ENGINE_CTRL_LISTBOX: {
        auto* list = static_cast<ENGINE_LISTBOX_STATE*>(block);
        if (list->items) {
            freeBlock(list->itemCount > 0 ? list->items[0].text : nullptr);
            freeBlock(list->items);
        }
        break;
    }
    case ENGINE_CTRL_TAB: {
        auto* tab = static_cast<ENGINE_TAB_STATE*>(block);
        for (int i = 0; tab->pages && i < tab->pageCount; ++i) {
            if (tab->pages[i]) {
                freeDialogDescriptorData(tab->pages[i]);
                freeBlock(tab->pages[i]);
            }
        }
        freeBlock(tab->pages);
        break;
    }
    case ENGINE_CTRL_LISTVIEW:
        freeListDefinition(static_cast<ENGINE_LIST_DEFINITION*>(block));
        return; // the definition block itself is freed there
    default:
        break;
    }
    freeBlock(block);
}

// ---- Descriptors --------------------------------------------------------------------------------

bool Framework::fillDialogDescriptor(int pageId, ENGINE_DIALOG* d, int code, const Control* changed,
                                     std::optional<FocusControl> focus) {
    Page* page = pageId == -1 ? nullptr : findPage(pageId);
    if (!page || !d) {
        return false;
    }
    const bool open = code == ENGINE_MSG_OPEN_DIALOG;
    if (open) {
        const bool fixed = page->title.fixedText && !page->title.fixedText->empty();
        if (fixed || page->title.stringId != -1) {
            d->title = allocText(fixed ? *page->title.fixedText : loadString(page->title.stringId));
            if (!d->title) {
                return false;
            }
        }
        d->titleFont = page->title.font;
        if (!isPageOpen(pageId)) {
            m_openPages.push_back(pageId);
        }
    }
    std::vector<int> entries;
    for (int index : page->controls) {
        Control* c = control(index);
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
            m_hooks.preparePageControl(*this, pageId, control(index)->id);
            Control* c = control(index);
            ENGINE_DIALOG_CONTROL& entry = d->controls[d->controlCount++];
            entry.controlId = c->id;
            entry.kind = c->kind;
            entry.state = controlState(pageId, index);
            entry.stateBlock = makeControlState(pageId, open, index);
        }
    }
    FocusControl f = focus ? *focus : nextFocusControl(pageId, changed);
    d->focusControlId = f.id;
    d->focusControlKind = f.kind;
    return true;
}

void Framework::freeDialogDescriptorData(ENGINE_DIALOG* d) {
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

bool Framework::isPageOpen(int pageId) const {
    return pageId != -1 &&
           std::find(m_openPages.begin(), m_openPages.end(), pageId) != m_openPages.end();
}

void Framework::closeOpenPage(int pageId) {
    std::vector<int> leaving = {pageId};
    // Child pages and tab pages leave with their parent.
    for (size_t i = 0; i < leaving.size(); ++i) {
        const int parent = leaving[i];
        for (const Page& page : m_pages) {
            if (page.kind == ENGINE_PAGE_CHILD && page.parentPageId == parent &&
                std::find(leaving.begin(), leaving.end(), page.pageId) == leaving.end()) {
                leaving.push_back(page.pageId);
            }
        }
        if (Page* page = findPage(parent)) {
            for (int index : page->controls) {
                Control* c = control(index);
                if (c && c->kind == ENGINE_CTRL_TAB) {
                    for (int tab : c->tabPages) {
                        if (tab != -1 &&
                            std::find(leaving.begin(), leaving.end(), tab) == leaving.end()) {
                            leaving.push_back(tab);
                        }
                    }
                }
            }
        }
    }
    for (int id : leaving) {
        m_openPages.erase(std::remove(m_openPages.begin(), m_openPages.end(), id),
                          m_openPages.end());
    }
}

bool Framework::postPageMessage(int pageId, int code, const Control* changed,
                                std::optional<FocusControl> focus, Replies* replies) {
    if (!replies || pageId == -1) {
        return false;
    }
    if (code == ENGINE_MSG_UPDATE_DIALOG && !isPageOpen(pageId)) {
        return false;
    }
    Page* page = findPage(pageId);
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
        d->resources = m_dialogModule;
        d->pageId = pageId;
        d->x = d->y = ENGINE_DIALOG_CENTRED;
    }
    // A descriptor without controls has nothing to carry and is dropped; one that cannot be
    // appended is a failure.
    const bool empty = filled && d->controlCount == 0;
    if (!filled || empty || !appendMessage(replies, code, d)) {
        freeDialogDescriptorData(d);
        freeBlock(d);
        if (!empty) {
            return false;
        }
    }
    if (code == ENGINE_MSG_UPDATE_DIALOG && page->kind == ENGINE_PAGE_CHILD &&
        page->parentPageId != -1) {
        return postPageMessage(page->parentPageId, code, changed, focus, replies);
    }
    return true;
}

void Framework::postPageUpdate(Replies* replies, int pageId, const Control* changed,
                               std::optional<FocusControl> focus) {
    postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, changed, focus, replies);
}

} // namespace engine
