// UI events and common commands: the request-7 dispatch, the shortcut key, deleting, the edit
// page, CSV file dialogs, help, saving the entry page, the find, copy and remove actions of
// dialog lists, filling, sorting and navigating dialog lists, and the allowed-character check.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "blocks.h"
#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "engine/sort-keys.h"
#include "lang/ids.h"
#include "langload/langload.h"
#include "platform/os/codepage.h"
#include "platform/ui/services.h"
#include "tools/ini.h"
#include "tools/system.h"
#include "tools/text.h"

namespace engine {
namespace {

constexpr const char* kCsvFilter = "csv Files (*.csv)|*.csv||";

// The allowed characters: 354 code points, as ranges.
struct Range {
    char16_t first;
    char16_t last;
};
constexpr Range kAllowed[] = {
    {0x0020, 0x007E}, {0x00A1, 0x00A1}, {0x00A3, 0x00A3}, {0x00A7, 0x00A8}, {0x00B0, 0x00B2},
    {0x00B4, 0x00B5}, {0x00BA, 0x00BA}, {0x00BF, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x00FF},
    {0x0104, 0x0107}, {0x010C, 0x010F}, {0x0118, 0x011B}, {0x011E, 0x011F}, {0x0130, 0x0131},
    {0x013D, 0x013E}, {0x0141, 0x0144}, {0x0147, 0x0148}, {0x0150, 0x0155}, {0x0158, 0x015B},
    {0x015E, 0x0161}, {0x0164, 0x0165}, {0x016E, 0x0171}, {0x0179, 0x017E}, {0x0386, 0x0386},
    {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x0401, 0x0401},
    {0x0410, 0x044F}, {0x0451, 0x0451}, {0x20AC, 0x20AC},
};

// Printable ASCII (0x20 to 0x7E), a bit for each character.
constexpr uint64_t kPrintableAscii[2] = {0xFFFFFFFF00000000ull, 0x7FFFFFFFFFFFFFFFull};

bool inAllowedTable(char16_t unit) {
    // Printable ASCII, the first range, is nearly every character a field holds.
    if (unit >= 0x20 && unit <= 0x7E) {
        return true;
    }
    return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                       [&](const Range& r) { return unit >= r.first && unit <= r.last; });
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text source set as a fresh one; its text block kept (to be set) or dropped.
void refreshSource(TextSource& source, bool keepText) {
    static const TextSource kFresh;
    source.stringId = kFresh.stringId;
    source.valueSource = kFresh.valueSource;
    source.sourceArg = kFresh.sourceArg;
    source.font = kFresh.font;
    if (!keepText) {
        source.fixedText.reset();
    }
}

// A row set as a fresh one with columns cells, keeping the room of its cells, of its item id and
// of its cells' main texts (which stay to be set); field by field, as a new row is made.
void refreshRow(ControlRow& row, size_t columns) {
    // A field added to a row, a cell or a text source is to be set here too.
    static_assert(sizeof(ControlRow) == 80 && sizeof(ControlCell) == 168 &&
                  sizeof(TextSource) == 80);
    static const ControlRow kFresh;
    row.mask = kFresh.mask;
    row.subItem = kFresh.subItem;
    row.stateMask = kFresh.stateMask;
    row.state = kFresh.state;
    row.selected = kFresh.selected;
    row.itemStore = kFresh.itemStore;
    row.cells.resize(columns);
    for (ControlCell& cell : row.cells) {
        cell.image = 0;
        refreshSource(cell.main, true);
        refreshSource(cell.suffix, false);
    }
}

// A cell's text, written into the room its text had.
void setCellText(ControlCell& cell, std::string_view text) {
    std::optional<std::string>& fixed = cell.main.fixedText;
    if (!fixed) {
        fixed.emplace();
    }
    fixed->clear();
    if (!text.empty()) { // an empty view may have no bytes at all
        fixed->append(text.data(), text.size());
    }
}

} // namespace

size_t Commands::allowedCharacterCount() {
    size_t n = 0;
    for (const Range& r : kAllowed) {
        n += static_cast<size_t>(r.last - r.first) + 1;
    }
    return n;
}

// ---- Request 7 ----------------------------------------------------------------------------------

int Framework::standardDispatchUIEvent(Replies* replies, ENGINE_UI_EVENT& event) {
    if (!replies) {
        return 0;
    }
    const bool listEvent = event.dialogId == -1 || event.controlId == -1;
    switch (event.kind) {
    case ENGINE_EVENT_COMMAND:
        return m_menuBar.executeMenuCommand(replies, event.dialogId);
    case ENGINE_EVENT_CONTROL:
    case ENGINE_EVENT_EDIT_CHANGE: {
        if (listEvent) {
            return 0;
        }
        const bool control = event.kind == ENGINE_EVENT_CONTROL;
        const char* area = control ? event.data.control.text : event.data.edit.text;
        const size_t size = control ? ENGINE_EVENT_TEXT_SIZE : ENGINE_EDIT_TEXT_SIZE;
        const std::string text(area, ::strnlen(area, size));
        const int length = control ? event.data.control.length : event.data.edit.length;
        return m_hooks.dispatchControlEvent(*this, replies, event.dialogId, event.controlId, text,
                                            length);
    }
    case ENGINE_EVENT_LIST_CLICK:
    case ENGINE_EVENT_LIST_RCLICK:
        return listEvent ? m_mainWindow.onListClick(event.data.row, replies, event.kind) : 0;
    case ENGINE_EVENT_LIST_DBLCLK:
        return listEvent ? m_mainWindow.onListDoubleClick(event.data.row, replies)
                         : m_commands.activateDialogListItem(replies, event.dialogId,
                                                             event.controlId, event.data.row);
    case ENGINE_EVENT_COLUMN_CLICK:
        return listEvent ? m_mainWindow.onListColumnClick(event.data.column, replies)
                         : m_commands.sortDialogList(replies, event.dialogId, event.controlId,
                                                     event.data.column);
    case ENGINE_EVENT_COLUMN_LAYOUT:
        return listEvent ? m_mainWindow.onListColumnsChanged(event.data.layout.width,
                                                             ENGINE_LAYOUT_COLUMNS, replies)
                         : 0;
    case ENGINE_EVENT_SHORTCUT_KEY:
        return m_commands.onShortcutKey(event.dialogId, replies);
    default:
        return 0;
    }
}

int Commands::onShortcutKey(int key, Replies* replies) {
    if (key == ENGINE_KEY_HELP) {
        // F1 runs the Help command of the menu, which every engine offers.
        if (MenuCommand* command = m_fw.m_menuTables.menus()
                                       ? m_fw.m_menuTables.findCommandByAction(kMenuHelp)
                                       : nullptr;
            command && replies) {
            m_fw.m_hooks.runMenuAction(m_fw, replies, *command);
        }
        return 1;
    }
    if (key == ENGINE_KEY_DELETE) {
        // The Delete key runs the Delete command of the menu, when the menu offers it now.
        MenuCommand* command = m_fw.m_menuTables.menus()
                                   ? m_fw.m_menuTables.findCommandByAction(kMenuDelete)
                                   : nullptr;
        if (command && replies && !m_fw.m_hooks.isMenuCommandHidden(m_fw, *command) &&
            m_fw.m_hooks.isMenuCommandEnabled(m_fw, *command)) {
            m_fw.m_hooks.runMenuAction(m_fw, replies, *command);
        }
        return 1;
    }
    const std::string accelerator = m_fw.m_languageModules.string(lang::kStringMenuFind);
    size_t plus = accelerator.find('+');
    if (plus == std::string::npos) {
        return 0;
    }
    if (plus + 1 < accelerator.size()) {
        const int c = static_cast<unsigned char>(accelerator[plus + 1]);
        const int inverted = c < 'a' ? c + 32 : c - 32;
        if (key == c || key == inverted) {
            m_fw.m_pages.postPageMessage(lang::kPageFind, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                         std::nullopt, replies);
        }
    }
    return 1;
}

// ---- Deleting and editing -----------------------------------------------------------------------

void Commands::deleteSelectedItem(Replies* replies) {
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    if (working.selected < 0 || working.selected >= working.count) {
        return;
    }
    // The question names the item as its row shows it: the texts of its first two columns.
    std::string name = m_fw.m_mainWindow.itemText(kStoreWorking, working.selected,
                                                  m_fw.m_build.columnFields[0], nullptr);
    const std::string second = m_fw.m_mainWindow.itemText(kStoreWorking, working.selected,
                                                          m_fw.m_build.columnFields[1], nullptr);
    if (!second.empty()) {
        name += name.empty() ? second : " " + second;
    }
    const std::string question =
        name.empty() ? m_fw.m_languageModules.string(lang::kStringDeleteSelectedItemQuestion)
                     : Settings::formatText(
                           m_fw.m_languageModules.string(lang::kStringDeleteQuestion), name);
    if (m_fw.messageBoxText(lang::kStringConfirm, question,
                            platform::ui::kMbOkCancel | platform::ui::kMbIconQuestion) !=
        platform::ui::kIdOk) {
        return;
    }
    const ItemHeader* item = working.item(working.selected);
    const int kind = item->kind;
    const std::string id = itemIdText(*item);
    m_fw.m_stores.markItemState(kStoreWorking, 2, working.selected, {});
    working.selected = -1;
    if (kind == kItemKindEntry) {
        m_fw.m_stores.removeMemberFromGroups(kStoreWorking, id);
    }
    m_fw.m_stores.reconcileItemStates();
    m_fw.m_menuBar.postMenuState(replies);
    if (m_fw.m_mainWindow.postListRefresh(replies)) {
        m_fw.m_mainWindow.postStatusText(-1, replies);
    }
}

void Commands::deleteAllItems(Replies* replies) {
    if (m_fw.messageBox(lang::kStringConfirm, lang::kStringDeleteAllQuestion,
                        platform::ui::kMbOkCancel | platform::ui::kMbIconQuestion) !=
        platform::ui::kIdOk) {
        return;
    }
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    for (int i = 0; i < working.count; ++i) {
        m_fw.m_stores.markItemState(kStoreWorking, 2, i, {});
    }
    working.selected = -1;
    m_fw.m_stores.reconcileItemStates();
    m_fw.m_menuBar.postMenuState(replies);
    if (m_fw.m_mainWindow.postListRefresh(replies)) {
        m_fw.m_mainWindow.postStatusText(-1, replies);
    }
}

void Commands::standardOpenItemEditPage(Replies* replies) {
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    const ItemHeader* selection = working.selected >= 0 && working.selected < working.count
                                      ? working.item(working.selected)
                                      : nullptr;
    int pageId = -1, editTitle = -1, restTitle = -1;
    if (selection && selection->kind == kItemKindEntry) {
        pageId = lang::kPageProfile, editTitle = lang::kStringEditProfile,
        restTitle = lang::kStringNewProfile;
    } else if ((selection && selection->kind == kItemKindGroup) ||
               (!selection && !working.atRoot())) {
        pageId = lang::kPageGroup, editTitle = lang::kStringEditGroup,
        restTitle = lang::kStringNewGroup;
    }
    Page* page = pageId == -1 ? nullptr : m_fw.m_pageTables.findPage(pageId);
    if (!page) {
        return;
    }
    page->title.stringId = editTitle;
    m_fw.m_pages.postPageMessage(pageId, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
    page->title.stringId = restTitle;
}

// ---- Files and help -----------------------------------------------------------------------------

void Commands::exportCsvFile(Replies*) {
    char path[260] = {};
    if (DisplayFileSaveDialog(m_fw.m_owner, nullptr, nullptr, 2, kCsvFilter, path, sizeof path) !=
            1 ||
        !path[0]) {
        return;
    }
    std::string name = path;
    if (name.size() < 4 || !CompareNoCase(name.substr(name.size() - 4).c_str(), ".csv")) {
        name += ".csv";
    }
    if (name.size() >= sizeof path) {
        m_fw.showWarning(lang::kStringWarning,
                         lang::kStringFileNameTooLong); // the name with ".csv" would not fit
        return;
    }
    m_fw.m_hooks.exportCsv(m_fw, name);
}

void Commands::importCsvFile(Replies* replies) {
    char path[260] = {};
    if (DisplayFileOpenDialog(m_fw.m_owner, nullptr, nullptr, 2, kCsvFilter, path, sizeof path) !=
            1 ||
        !path[0]) {
        return;
    }
    const std::string name = path;
    if (!m_fw.m_hooks.importCsv(m_fw, name)) {
        return;
    }
    if (Page* page = m_fw.m_pageTables.findPage(lang::kPageImport)) {
        if (name.find_first_of("/\\") != std::string::npos) {
            page->title.fixedText = std::string(detail::cutText(
                m_fw.m_languageModules.string(page->title.stringId) + "  " + fileNameOf(name)));
        }
        m_fw.m_pages.postPageMessage(lang::kPageImport, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                     std::nullopt, replies);
    }
}

void Commands::standardShowHelp() {
    char winHelp[260] = {};
    char htmlHelp[260] = {};
    VQGetHelpFileName("Brisolt%s.hlp", winHelp);
    // The HTML Help file of a language is an HTML page here, opened at the engine's anchor.
    VQGetHelpFileName("Brisolt%s.html", htmlHelp);
    auto existing = [](const char* name) -> std::string {
        if (!name[0]) {
            return {};
        }
        char path[1024] = {};
        GetFilePath(name, path, sizeof path);
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec) &&
                       std::filesystem::file_size(path, ec) > 0
                   ? std::string(path)
                   : std::string();
    };
    if (std::string path = existing(winHelp); !path.empty()) {
        DisplayWinHelp(nullptr, path.c_str(), -1);
    } else if (std::string html = existing(htmlHelp); !html.empty()) {
        DisplayHtmlHelp(nullptr, html.c_str(), HH_HELP_CONTEXT,
                        static_cast<UINT_PTR>(m_fw.m_build.helpContext));
    } else if (htmlHelp[0]) {
        // No help file at all: the page is asked for all the same, so that the user is told which
        // page cannot be shown.
        char path[1024] = {};
        GetFilePath(htmlHelp, path, sizeof path);
        DisplayHtmlHelp(nullptr, path, HH_HELP_CONTEXT,
                        static_cast<UINT_PTR>(m_fw.m_build.helpContext));
    }
}

// ---- The entry page -----------------------------------------------------------------------------

bool Commands::saveItemPage(Replies* replies, int pageId) {
    Page* page = m_fw.m_pageTables.findPage(pageId);
    if (!page) {
        return false;
    }
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    std::vector<std::byte> buffer(working.recordSize, std::byte{0});
    auto* record = reinterpret_cast<ItemHeader*>(buffer.data());
    std::string before;
    bool any = false;
    for (int index : page->controls) {
        Control* c = m_fw.m_pageTables.control(index);
        std::optional<std::string> saved = c ? controlKind(c->kind).savedValue(*c) : std::nullopt;
        if (!saved) {
            continue;
        }
        auto field = m_fw.m_hooks.entryPageField(m_fw, pageId, c->id);
        if (!field || field->offset + field->size > working.recordSize || field->size == 0) {
            continue;
        }
        const std::string& value = *saved;
        // Whatever goes into the device's CSV rows must not split or end a row.
        if (!isCsvFieldSafe(value)) {
            m_fw.messageBoxText(
                lang::kStringWarning,
                Settings::formatText(m_fw.m_languageModules.string(lang::kStringValueHoldsRowBreak),
                                     m_fw.m_languageModules.string(field->labelId)),
                platform::ui::kMbOk | platform::ui::kMbIconWarning);
            return false;
        }
        // A value the record cannot hold whole is refused, never cut.
        if (!CsvFiles::fitsDeviceField(value, field->size)) {
            showValueTooLong(field->labelId, field->size);
            return false;
        }
        any = true;
        std::memcpy(buffer.data() + field->offset, value.data(), value.size());
        if (field->offset == offsetof(ItemHeader, id)) {
            before = c->text.fixedText.value_or(std::string());
        }
    }
    if (!any) {
        return false;
    }
    const std::string number = itemIdText(*record);
    record->kind = number.empty() ? 0 : kItemKindEntry;
    if (number != before && !before.empty()) {
        const int old = m_fw.m_stores.findItemById(kStoreWorking, before);
        if (old >= 0) {
            m_fw.m_stores.markItemState(kStoreWorking, 2, old, {});
            working.selected = -1;
        }
    }
    record->changed = 1;
    if (!m_fw.m_stores.addItem(*record, kStoreWorking)) {
        m_fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber); // the store is full
        return false;
    }
    m_fw.m_stores.reconcileItemStates();
    m_fw.m_menuBar.postMenuState(replies);
    m_fw.m_mainWindow.postStatusText(-1, replies);
    return m_fw.m_mainWindow.postListRefresh(replies);
}

// ---- Dialog lists -------------------------------------------------------------------------------

bool Commands::fillDialogListRows(Control& list, int) {
    const int source = list.listSource;
    const bool import = source >= kSourceImportAll;
    const int s = import ? kStoreImport : kStoreWorking;
    ItemStore& st = m_fw.m_stores.store(s);
    std::vector<int> items;
    bool backRow = false;
    // The group whose members are listed, and its members, read once for the whole list.
    std::string group;
    bool listsGroup = false;
    if (source == kSourceWorkingMembers) {
        if (st.atRoot()) {
            const ItemHeader* selected =
                st.selected >= 0 && st.selected < st.count ? st.item(st.selected) : nullptr;
            if (selected && selected->kind == kItemKindGroup) {
                group = itemIdText(*selected);
            }
        } else {
            group = st.currentGroup;
        }
        listsGroup = !group.empty();
    } else if (source == kSourceImportGroup) {
        group = st.currentGroup;
        listsGroup = !st.atRoot();
    }
    const std::vector<bool> inGroup =
        listsGroup ? m_fw.m_stores.itemsInGroup(s, group) : std::vector<bool>();
    for (int i = 0; i < st.count; ++i) {
        const ItemHeader* item = st.item(i);
        if (item->deleted) {
            continue;
        }
        bool take = false;
        switch (source) {
        case kSourceWorkingAll:
        case kSourceImportAll:
            take = true;
            break;
        case kSourceWorkingEntries:
        case kSourceImportEntries:
            take = item->kind == kItemKindEntry;
            break;
        case kSourceWorkingGroups:
        case kSourceImportGroups:
            take = item->kind == kItemKindGroup;
            break;
        case kSourceWorkingMembers:
            take =
                !group.empty() && item->kind == kItemKindEntry && inGroup[static_cast<size_t>(i)];
            break;
        case kSourceImportGroup:
            take = !st.atRoot() && item->kind == kItemKindEntry && inGroup[static_cast<size_t>(i)];
            break;
        default:
            break;
        }
        if (take) {
            items.push_back(i);
        }
    }
    backRow = source == kSourceImportGroup && !st.atRoot();
    // The rows are sized by the store they show.
    const size_t rowCount = items.size() + (backRow ? 1 : 0);
    list.rowCapacity = static_cast<int>(rowCount);
    // The rows of the last fill are filled anew in place: a list shown again makes no row, cell
    // or text of its own again, only the texts are written into the room they had.
    list.rows.resize(rowCount);
    const size_t columns = std::max<size_t>(list.columns.size(), 1);
    // The engine's view of a field in its record where it gives one (asked once per column),
    // else the text it makes.
    std::vector<char> viewed(columns, 1);
    std::string scratch;
    for (size_t r = 0; r < items.size(); ++r) {
        ControlRow& row = list.rows[r];
        const int index = items[r];
        refreshRow(row, columns);
        row.itemStore = s;
        const ItemHeader* item = st.item(index);
        row.itemId.assign(item->id, ::strnlen(item->id, sizeof item->id));
        for (size_t k = 0; k < columns; ++k) {
            int image = 0;
            const int field = static_cast<int>(k);
            std::optional<std::string_view> view;
            if (viewed[k]) {
                view = m_fw.m_hooks.itemFieldView(m_fw, s, index, field, &image, scratch);
                viewed[k] = view.has_value();
            }
            std::string made;
            if (!view) {
                made = m_fw.m_mainWindow.itemText(s, index, field, &image);
                view = made;
            }
            setCellText(row.cells[k], detail::cutText(*view));
            if (k == 0) {
                row.cells[0].image = image;
            }
        }
    }
    if (backRow) {
        ControlRow& row = list.rows.back();
        refreshRow(row, columns);
        row.itemId.clear();
        for (ControlCell& cell : row.cells) {
            cell.main.fixedText.reset(); // only the first cell has a text
        }
        setCellText(row.cells[0], m_fw.m_languageModules.string(lang::kStringParentRow));
        row.cells[0].image = ENGINE_IMAGE_GROUP;
        row.itemStore = s;
    }
    list.style = ENGINE_LVS_REPORT;
    list.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
    return true;
}

int Commands::sortDialogList(Replies* replies, int pageId, int controlId, int column) {
    Control* list = m_fw.m_pageTables.findPageControl(pageId, controlId);
    if (!list || list->kind != ENGINE_CTRL_LISTVIEW || column < 0 ||
        column >= static_cast<int>(list->columns.size())) {
        return 0;
    }
    // A permutation of the rows is sorted, so every row keeps its own cells and item.
    std::vector<int> order(list->rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    auto textOf = [&](int r) {
        const ControlRow& row = list->rows[static_cast<size_t>(r)];
        const size_t k = static_cast<size_t>(column);
        return k < row.cells.size() ? row.cells[k].main.fixedText.value_or("").substr(0, 63)
                                    : std::string();
    };
    bool& descending = list->columns[static_cast<size_t>(column)].sortDescending;
    descending = !descending;
    if (!order.empty()) {
        sortKeys(order.data(), 0, static_cast<int>(order.size()) - 1, !descending,
                 [&](int a, int b) {
                     int byText = compareKeyNoCase(textOf(b), textOf(a));
                     return byText != 0 ? byText : (a < b ? -1 : (a > b ? 1 : 0));
                 });
    }
    std::vector<ControlRow> sorted;
    sorted.reserve(order.size());
    for (int r : order) {
        sorted.push_back(list->rows[static_cast<size_t>(r)]);
    }
    list->rows = std::move(sorted);
    // A refresh of the page (no changed control), so that the list itself is carried.
    m_fw.m_pages.postPageUpdate(replies, pageId, nullptr);
    return 1;
}

int Commands::activateDialogListItem(Replies* replies, int pageId, int controlId, int shownRow) {
    Control* list = m_fw.m_pageTables.findPageControl(pageId, controlId);
    if (!list || list->kind != ENGINE_CTRL_LISTVIEW) {
        return 0;
    }
    const int rowCount = static_cast<int>(list->rows.size());
    if (shownRow < 0 || shownRow >= rowCount) {
        return 1; // outside the list: nothing
    }
    const ControlRow& row = list->rows[static_cast<size_t>(rowCount - 1 - shownRow)];
    ItemStore& import = m_fw.m_stores.store(kStoreImport);
    const int index =
        row.itemId.empty() ? -1 : m_fw.m_stores.findItemById(kStoreImport, row.itemId);
    import.selected = index;
    if (index >= 0 && import.item(index)->kind == kItemKindEntry) {
        return 1;
    }
    if (!m_fw.m_mainWindow.changeCurrentGroup(kStoreImport, shownRow, nullptr)) {
        return 1;
    }
    list->listSource = import.atRoot() ? kSourceImportAll : kSourceImportGroup;
    fillDialogListRows(*list, pageId);
    if (Page* page = m_fw.m_pageTables.findPage(pageId)) {
        std::string title = page->title.fixedText.value_or(std::string());
        std::string aside;
        size_t from = title.find("  from");
        if (from != std::string::npos) {
            aside = title.substr(from);
            title.resize(from);
        }
        const std::string marker = " (" + m_fw.m_languageModules.string(lang::kStringGroup);
        if (import.atRoot()) {
            size_t part = title.find(marker);
            if (part != std::string::npos) {
                title.resize(part);
            }
        } else {
            title += marker + import.currentGroup + ")";
        }
        page->title.fixedText = std::string(detail::cutText(title + aside));
    }
    m_fw.m_pages.postPageUpdate(replies, pageId,
                                nullptr); // a refresh: the refilled list is carried
    return 1;
}

bool Commands::findTextInList(Replies* replies, int pageId, Control& button,
                              const ButtonAction& action) {
    Control* edit = m_fw.m_pageTables.findPageControl(action.params[0], action.params[1]);
    const std::string value = edit ? edit->valueText.value_or(std::string()) : std::string();
    if (value.empty()) {
        return false;
    }
    Control* list = action.params[2] == -1
                        ? nullptr
                        : m_fw.m_pageTables.findPageControl(action.params[2], action.params[3]);
    // Nothing found is told, naming the text (a find that ends silently looks like one that did
    // not run).
    auto notFound = [&] {
        m_fw.messageBoxText(
            lang::kStringFind,
            Settings::formatText(m_fw.m_languageModules.string(lang::kStringFindFoundNothing),
                                 value),
            platform::ui::kMbOk | platform::ui::kMbIconInformation);
        return false;
    };
    if (!list) {
        if (m_fw.m_stores.findItemByText(kStoreWorking, value)) {
            m_fw.m_menuBar.postMenuState(replies);
            m_fw.m_mainWindow.postListRefresh(replies);
            return true;
        }
        return notFound();
    }
    const int rowCount = static_cast<int>(list->rows.size());
    std::vector<bool> remembered(static_cast<size_t>(rowCount));
    int last = rowCount;
    for (int r = 0; r < rowCount; ++r) {
        remembered[static_cast<size_t>(r)] = list->rows[static_cast<size_t>(r)].selected;
        if (list->rows[static_cast<size_t>(r)].selected) {
            last = r;
        }
        list->rows[static_cast<size_t>(r)].selected = false;
    }
    auto holds = [&](int r) {
        for (const ControlCell& cell : list->rows[static_cast<size_t>(r)].cells) {
            if (cell.main.fixedText && containsNoCase(*cell.main.fixedText, value)) {
                return true;
            }
        }
        return false;
    };
    int found = -1;
    for (int r = last - 1; r >= 0 && found < 0; --r) {
        found = holds(r) ? r : -1;
    }
    for (int r = rowCount - 1; r >= 0 && found < 0; --r) {
        found = holds(r) ? r : -1;
    }
    const bool hadSelection =
        std::find(remembered.begin(), remembered.end(), true) != remembered.end();
    if (found < 0) {
        for (int r = 0; r < rowCount; ++r) {
            list->rows[static_cast<size_t>(r)].selected = remembered[static_cast<size_t>(r)];
        }
        if (!hadSelection) {
            m_fw.m_pages.postPageUpdate(replies, pageId, &button,
                                        FocusControl{button.id, button.kind});
        }
        return notFound();
    }
    list->rows[static_cast<size_t>(found)].selected = true;
    m_fw.m_pages.postPageUpdate(replies, pageId, &button, FocusControl{button.id, button.kind});
    return true;
}

bool Commands::copyListRowsToStore(Replies* replies, int pageId, const ButtonAction& action) {
    Control* source = m_fw.m_pageTables.findPageControl(action.params[0], action.params[1]);
    Control* target = action.params[2] == -1
                          ? nullptr
                          : m_fw.m_pageTables.findPageControl(action.params[2], action.params[3]);
    if (!source || source->kind != ENGINE_CTRL_LISTVIEW) {
        return true;
    }
    ItemStore& working = m_fw.m_stores.store(kStoreWorking);
    ItemStore& import = m_fw.m_stores.store(kStoreImport);
    // The import store's ids are indexed once, for the count below and for the rows taken.
    StoreMerge lookups(m_fw, kStoreImport);
    // Every row taken gets a number of its own: the rows are refused whole when the list has
    // no room for them all.
    if (!target) {
        int chosen = 0;
        for (const ControlRow& row : source->rows) {
            chosen += row.selected && !row.itemId.empty() &&
                              m_fw.m_stores.findItemById(kStoreImport, row.itemId) >= 0
                          ? 1
                          : 0;
        }
        const int places = working.capacity - working.count;
        const int room =
            std::min(m_fw.m_stores.freeEntryNumbers(kStoreWorking, nullptr, -1), places);
        if (chosen > room) {
            lookups.finish(); // the user is told with no merge open
            mergeFits(chosen, room,
                      places < chosen &&
                          m_fw.m_stores.countLiveItems(kStoreWorking, kItemKindEntry) +
                                  m_fw.m_stores.countLiveItems(kStoreWorking, kItemKindGroup) <
                              working.count);
            return false;
        }
    }
    // One merge for all rows: the numbers in use are found once.
    StoreMerge merge(m_fw, kStoreWorking);
    for (int r = static_cast<int>(source->rows.size()) - 1; r >= 0; --r) {
        const ControlRow& row = source->rows[static_cast<size_t>(r)];
        if (!row.selected) {
            continue;
        }
        // The row names its item by number, never by the text it shows.
        const int index =
            row.itemId.empty() ? -1 : m_fw.m_stores.findItemById(kStoreImport, row.itemId);
        // An item keeps its number where the working store has it free (so that a list exported
        // from a device comes back as it was), else it takes the first free number.
        const std::string number = index >= 0 && merge.isFreeNumber(row.itemId, kItemKindEntry)
                                       ? row.itemId
                                       : merge.freeNumber(kItemKindEntry);
        if (number.empty()) {
            m_fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber);
            break;
        }
        if (index < 0 || target) {
            continue;
        }
        // The record as the import store holds it (the rest of a longer working record zero),
        // under its number, marked added: copied once, into its slot.
        if (!m_fw.m_stores.addCopy(*import.item(index), import.recordSize, number, kStoreWorking)) {
            m_fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber);
            break;
        }
    }
    merge.finish();
    lookups.finish();
    if (target) {
        m_fw.m_pages.postPageUpdate(replies, pageId, nullptr,
                                    FocusControl{lang::kControlOkButton, ENGINE_CTRL_BUTTON});
        return true;
    }
    m_fw.m_stores.reconcileItemStates();
    m_fw.m_mainWindow.postListRefresh(replies);
    m_fw.m_menuBar.postMenuState(replies);
    return true;
}

bool Commands::mergeFits(int needed, int room, bool deletedHoldPlaces) {
    if (needed <= room) {
        return true;
    }
    room = std::max(room, 0);
    std::string text = Settings::formatText(
        m_fw.m_languageModules.string(lang::kStringMergeDoesNotFit),
        {std::to_string(needed), std::to_string(room), std::to_string(needed - room)});
    if (deletedHoldPlaces) {
        text += "\n\n" + m_fw.m_languageModules.string(lang::kStringDeletedItemsKeepPlaces);
    }
    m_fw.messageBoxText(lang::kStringWarning, text,
                        platform::ui::kMbOk | platform::ui::kMbIconWarning);
    return false;
}

void Commands::removeListRows(Replies* replies, int pageId, const ButtonAction& action) {
    Control* list = m_fw.m_pageTables.findPageControl(action.params[0], action.params[1]);
    if (!list || list->kind != ENGINE_CTRL_LISTVIEW) {
        return;
    }
    list->rows.erase(std::remove_if(list->rows.begin(), list->rows.end(),
                                    [](const ControlRow& row) { return row.selected; }),
                     list->rows.end());
    m_fw.m_pages.postPageUpdate(replies, pageId, nullptr,
                                FocusControl{lang::kControlOkButton, ENGINE_CTRL_BUTTON});
}

// ---- Characters ---------------------------------------------------------------------------------

bool Commands::checkAllowedChars(std::string& text, int& length, bool useChecker) {
    if (text.empty() || length == 0) {
        return true;
    }
    if ((static_cast<unsigned>(GetOSVer()) >> 24) != 3) {
        return static_cast<int>(text.size()) == length;
    }
    // The whole text is checked, character by character as UTF-16 units; a text that is no
    // UTF-8 is refused whole. The bytes before the first that is not ASCII are UTF-8: the rest
    // is checked once, at that byte, or where the check of the characters ends first.
    bool valid = false; // the text is known to be UTF-8
    auto refusedWhole = [&](size_t from) {
        if (valid) {
            return false;
        }
        valid = true;
        const std::string_view rest = std::string_view(text).substr(from);
        const bool ascii = std::all_of(rest.begin(), rest.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii || platform::os::isValidUtf8(rest)) {
            return false;
        }
        text.clear();
        length = 0;
        return true;
    };
    const bool checker = useChecker && m_fw.m_charcheckCheck;
    const std::string& country = m_fw.m_settings.countryCode();
    // The ASCII characters known to pass, a bit each: printable ASCII by the table, or those the
    // checker has passed so far. Any other character takes the full check.
    const uint64_t* quick = kPrintableAscii;
    if (checker) {
        m_verdicts.prepare(m_fw.m_charCheck, m_fw.m_charcheckCheck, country);
        quick = m_verdicts.asciiPasses();
    }
    // Eight ASCII bytes that all pass are taken at once: most of a field is such runs.
    auto eightPass = [quick](const char* bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) {
            return false;
        }
        uint64_t passes = 1;
        for (size_t k = 0; k < sizeof word; ++k) {
            const auto c = static_cast<unsigned char>(bytes[k]);
            passes &= quick[c >> 6] >> (c & 63);
        }
        return passes != 0;
    };
    size_t units = 0; // UTF-16 units before the byte at
    for (size_t at = 0; at < text.size();) {
        if (text.size() - at >= 8 && eightPass(text.data() + at)) {
            units += 8;
            at += 8;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80 && ((quick[lead >> 6] >> (lead & 63)) & 1) != 0) {
            ++units;
            ++at;
            continue;
        }
        if (refusedWhole(at)) {
            return false;
        }
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t cp = bytes == 1 ? lead : lead & (0x3F >> (bytes - 1));
        for (size_t k = 1; k < bytes; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        }
        if (cp == 0) {
            break;
        }
        const bool pair = cp >= 0x10000;
        bool accepted = false;
        if (!checker) {
            accepted = !pair && inAllowedTable(static_cast<char16_t>(cp));
        } else if (!pair) {
            accepted = m_verdicts.passes(static_cast<char16_t>(cp), country);
        } else {
            const char16_t unit[2] = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
            accepted = m_fw.m_charcheckCheck(unit, 2, country.c_str()) == 0;
        }
        if (!accepted) {
            // The text up to the refused character, which is where its UTF-8 bytes begin.
            length = static_cast<int>(units);
            text.resize(at);
            return false;
        }
        units += pair ? 2 : 1;
        at += bytes;
    }
    return true;
}

void Commands::CheckerVerdicts::prepare(const void* module, CheckFn check,
                                        const std::string& country) {
    if (!m_known.empty() && module == m_module && check == m_check && country == m_country) {
        return;
    }
    m_module = module;
    m_check = check;
    m_country = country;
    m_known.assign(kWords, 0);
    m_passes.assign(kWords, 0);
}

bool Commands::CheckerVerdicts::passes(char16_t unit, const std::string& country) {
    const size_t word = unit / 64;
    const uint64_t bit = uint64_t{1} << (unit % 64);
    if ((m_known[word] & bit) == 0) {
        // Accepted, or left to the allowed characters; any other answer refuses.
        const int verdict = m_check(&unit, 1, country.c_str());
        if (verdict == 0 || (verdict == -2 && inAllowedTable(unit))) {
            m_passes[word] |= bit;
        }
        m_known[word] |= bit;
    }
    return (m_passes[word] & bit) != 0;
}

bool Commands::isCsvFieldSafe(const std::string& text) {
    return text.find_first_of(",\"\r\n\x1b") == std::string::npos;
}

} // namespace engine
