// The PIN engine's user interface: its pages and their controls (the entry page with its value
// choices and rules, the import page), the control rules it adds, the main list with its seven
// columns, their settings and the sort, the menus, the status text and the UI events.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/page-sets.h"
#include "engine/sort-keys.h"
#include "lang/ids.h"
#include "pin-engine.h"
#include "tools/memory.h"

namespace pin {
namespace {

constexpr const char* kColumnSection = "Display_Item_Info_Pin";
// The check box text of the import page: entries of the list are overwritten without a question.
constexpr int kOverwriteTextId = lang::kStringPinOverwriteCheck;
// The menu text of the new-entry command.
constexpr int kNewEntryTextId = lang::kStringMenuNewPinEntry;
// The image of an entry row (a key).
constexpr int kEntryImage = 7;
// The longest number a record holds after its "#".
constexpr int kNumberDigitsMax = static_cast<int>(kNumberSize) - 2;

engine::ButtonAction action(int code, std::initializer_list<int> params = {}) {
    engine::ButtonAction a;
    a.code = code;
    size_t i = 0;
    for (int p : params) {
        a.params[i++] = p;
    }
    return a;
}

engine::ControlRule hideUnlessSupported(int function) {
    return {.type = kRuleFunctionSupport, .sense = 0, .value = function};
}

// An edit bound in sign and magnitude; -1 (open) for a text that is no number or too large.
int encodeBound(const std::string& text) {
    auto value = engine::Pages::parseSignedNumber(text);
    if (!value || *value > 0x7FFFFFFF || *value < -0x7FFFFFFF) {
        return -1;
    }
    return *value < 0 ? static_cast<int>(0x80000000u | static_cast<uint32_t>(-*value))
                      : static_cast<int>(*value);
}

// Copies text with its terminator into a 512-byte text block, cut to what the block holds
// without cutting a UTF-8 sequence. The rest of the block is left as it is: a reader stops at the
// terminator.
void putText(char* block, std::string_view text) {
    const std::string_view cut = engine::cutText(text);
    std::memcpy(block, cut.data(), cut.size());
    block[cut.size()] = '\0';
}

// The texts the list shows for the cells' values: a value name's display text, or the value as
// it is. A function's values are few: each of the first of them is looked up once for the whole
// list, and its text, cut to what a block holds, is kept with it.
class DisplayTexts {
public:
    explicit DisplayTexts(const engine::Pages& pages) : m_pages(pages) {}
    // Writes the text for the value of a function's field (kValueSize bytes) into a cell's block.
    // A value kept already is matched in the field's first bytes, its terminator included,
    // without measuring the field first.
    void put(char* block, const char* field) {
        static_assert(kValueSize >= 16, "a kept value is matched in a field's first 16 bytes");
        for (const Kept& kept : m_kept) {
            if (kept.matches(field)) {
                // The kept text is already cut: it goes in with its terminator; a short one as
                // its padded bytes, in a copy of a fixed size made inline (the block's bytes past
                // the text are zero as they were).
                if (kept.display.size() < sizeof kept.padded) {
                    std::memcpy(block, kept.padded, sizeof kept.padded);
                } else {
                    std::memcpy(block, kept.display.c_str(), kept.display.size() + 1);
                }
                return;
            }
        }
        std::string text(fieldView(field, kValueSize));
        std::string display = m_pages.valueToDisplayText(text).value_or(text);
        if (m_kept.size() == kKeptMost || text.size() + 1 > 16) {
            putText(block, display);
            return;
        }
        Kept& kept = m_kept.emplace_back();
        kept.keep(text);
        kept.display = std::string(engine::cutText(display));
        if (kept.display.size() < sizeof kept.padded) {
            std::memcpy(kept.padded, kept.display.data(), kept.display.size());
        }
        std::memcpy(block, kept.display.c_str(), kept.display.size() + 1);
    }
    // The numbers differ from row to row: each is looked up on its own, and written into the
    // cell's block. The value names are words: a number of digits only is none of them, and is
    // shown as it is without a look-up.
    void putNumber(char* block, std::string_view number) const {
        if (isDigits(number)) {
            putText(block, number);
            return;
        }
        const std::string text(number);
        const std::optional<std::string> display = m_pages.valueToDisplayText(text);
        putText(block, display ? *display : text);
    }

private:
    static constexpr size_t kKeptMost = 16;
    // A value kept with its display text: the value's bytes and its terminator, at most 16 of
    // them (a longer value is looked up each time), as two words and the masks of their bytes.
    struct Kept {
        uint64_t words[2] = {};
        uint64_t masks[2] = {};
        std::string display;
        char padded[32] = {}; // a display text shorter than this, with zeros after it
        void keep(std::string_view value) {
            char bytes[16] = {};
            char mask[16] = {};
            std::memcpy(bytes, value.data(), value.size()); // the terminator is bytes' zero
            std::memset(mask, 0xFF, value.size() + 1);
            std::memcpy(words, bytes, sizeof bytes);
            std::memcpy(masks, mask, sizeof mask);
        }
        // Whether a field of at least 16 bytes begins with the value and its terminator.
        bool matches(const char* field) const {
            uint64_t f[2];
            std::memcpy(f, field, sizeof f);
            return (((f[0] ^ words[0]) & masks[0]) | ((f[1] ^ words[1]) & masks[1])) == 0;
        }
    };
    const engine::Pages& m_pages;
    std::vector<Kept> m_kept;
};

} // namespace

int comparePinKeys(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        const int x = upper(static_cast<unsigned char>(a[i]));
        const int y = upper(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    const int raw = a.compare(b);
    return raw < 0 ? -1 : (raw > 0 ? 1 : 0);
}

engine::EngineBuild PinEngine::build() const {
    engine::EngineBuild b;
    b.titleStringId = lang::kStringPinList;
    b.helpContext = engine::kHelpPin;
    b.closeQuestionTextId = lang::kStringPinListChangedQuestion;
    b.columnSection = kColumnSection;
    b.itemRecordSize = sizeof(PIN_ITEM);
    // A write sends each account's change: accounts the list does not show stay as they are.
    b.writesWholeList = false;
    b.unreadStatusId = lang::kStringPinAccountsNotShown;
    return b;
}

// ---- Pages --------------------------------------------------------------------------------------

bool PinEngine::buildPages(Framework& fw) {
    engine::addInformationPage(fw);
    fw.pageTables().findPage(lang::kPageAbout)->title.stringId = lang::kStringAboutPinList;
    fw.pageTables().addPage(kEntryPage, ENGINE_PAGE_DIALOG, kNewTitle, lang::kControlNumberEdit,
                            15);
    engine::Page& import = fw.pageTables().addPage(kImportPage, ENGINE_PAGE_CHILD,
                                                   lang::kStringImport, lang::kControlOkButton, 4);
    import.title.fixedText = std::string();
    engine::addCommonPages(fw);
    return true;
}

bool PinEngine::buildPageControls(Framework& fw) {
    // The main list: one column per function index (shown as the settings and the device say).
    engine::Control* list = fw.pageTables().control(0);
    list->columns.clear();
    for (const PinFunction& function : kFunctions) {
        engine::ControlColumn column;
        column.title.stringId = function.titleId;
        list->columns.push_back(column);
    }
    list->rows.assign(1, engine::ControlRow{});
    list->rows[0].cells.resize(kFunctionCount);

    engine::buildInformationPageControls(fw);
    fw.pageTables()
        .control(fw.pageTables().findPageControlIndex(lang::kPageAbout, lang::kControlVersionLabel))
        ->text.stringId = lang::kStringPinListVersion;

    // 134: the entry page.
    engine::Control& number =
        fw.pageTables().nextControl(lang::kControlNumberEdit, ENGINE_CTRL_EDIT);
    number.nextFocusId = lang::kControlPrintCombo;
    number.rules = {{.type = kRuleOpenedForEdit, .pageId = kEntryPage}};
    number.ruleState = ENGINE_CTRL_STATE_DISABLED;
    for (int k = 1; k < kFunctionCount; ++k) {
        engine::Control& combo =
            fw.pageTables().nextControl(kFunctions[k].controlId, ENGINE_CTRL_COMBO);
        if (k == kFunctionColor) {
            combo.dependencies = {
                {.kind = engine::kDependOnControl, .value = kFunctions[kFunctionPrint].controlId}};
        }
        fw.pageTables().nextControl(kFunctions[k].labelId, ENGINE_CTRL_STATIC);
    }
    engine::Control& ok = fw.pageTables().nextControl(lang::kControlOkButton, ENGINE_CTRL_BUTTON);
    ok.dependencies = {{.kind = engine::kDependAlways}};
    ok.rules = {{.type = engine::kRuleControlValue,
                 .sense = 0,
                 .pageId = kEntryPage,
                 .controlId = lang::kControlNumberEdit}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    ok.actions = {action(engine::kActionSaveItemPage),
                  action(engine::kActionEndDialog, {ENGINE_ID_OK})};
    fw.pageTables().nextControl(lang::kControlCancelButton, ENGINE_CTRL_BUTTON).actions = {
        action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})};

    // 131: the import page.
    engine::Control& overwrite =
        fw.pageTables().nextControl(lang::kControlKeepCheck, ENGINE_CTRL_CHECK);
    overwrite.text.stringId = kOverwriteTextId;
    overwrite.loadedChecked = overwrite.checked = true;
    engine::Control& rows =
        fw.pageTables().nextControl(lang::kControlImportList, ENGINE_CTRL_LISTVIEW);
    rows.dependencies = {{.kind = engine::kDependOnControl, .value = engine::kRefreshUpdate}};
    rows.listSource = engine::kSourceImportAll;
    rows.style = ENGINE_LVS_REPORT;
    rows.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
    engine::Control& take = fw.pageTables().nextControl(lang::kControlOkButton, ENGINE_CTRL_BUTTON);
    take.dependencies = {{.kind = engine::kDependOnControl, .value = engine::kRefreshUpdate},
                         {.kind = engine::kDependOnControl, .value = lang::kControlImportList}};
    take.rules = {{.type = engine::kRuleControlValue,
                   .sense = 0,
                   .pageId = kImportPage,
                   .controlId = lang::kControlImportList}};
    take.ruleState = ENGINE_CTRL_STATE_DISABLED;
    take.actions = {
        action(engine::kActionCopyRowsToStore, {kImportPage, lang::kControlImportList, 0, -1, -1}),
        action(engine::kActionEndDialog, {ENGINE_ID_OK})};
    fw.pageTables().nextControl(lang::kControlCancelButton, ENGINE_CTRL_BUTTON).actions = {
        action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})};

    engine::buildCommonPageControls(fw);
    return true;
}

void PinEngine::preparePageControl(Framework& fw, int pageId, int controlId) {
    engine::Control* c = fw.pageTables().findPageControl(pageId, controlId);
    if (!c) {
        return;
    }
    if (pageId == kEntryPage) {
        prepareEntryPageControl(fw, *c);
    } else if (pageId == kImportPage && c->kind == ENGINE_CTRL_LISTVIEW) {
        prepareImportList(fw, *c);
    }
}

void PinEngine::prepareEntryPageControl(Framework& fw, engine::Control& c) {
    engine::Page* page = fw.pageTables().findPage(kEntryPage);
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const bool editing = page && page->title.stringId == kEditTitle;
    const PIN_ITEM* selected =
        editing ? item(fw, engine::kStoreWorking, working.selected) : nullptr;
    if (c.id == kFunctions[0].controlId) {
        const int longest = working.limits[0];
        c.limit = longest > 0 ? std::min(longest, kNumberDigitsMax) : kNumberDigitsMax;
        const std::string& range = working.defLists[0];
        const size_t dash = range.find('-', 1);
        c.minValue = dash == std::string::npos ? -1 : encodeBound(range.substr(0, dash));
        c.maxValue = dash == std::string::npos ? -1 : encodeBound(range.substr(dash + 1));
        c.text.fixedText =
            selected ? getPinFieldText(fw, engine::kStoreWorking, working.selected, 0, nullptr)
                     : std::string();
        c.valueText = c.text.fixedText;
        return;
    }
    for (int k = 1; k < kFunctionCount; ++k) {
        if (c.id == kFunctions[k].labelId) {
            c.rules.clear();
            if (!isFunctionSupported(k)) {
                c.rules = {hideUnlessSupported(k)};
                c.ruleState = ENGINE_CTRL_STATE_HIDDEN;
            }
            return;
        }
        if (c.id != kFunctions[k].controlId) {
            continue;
        }
        c.comboItems.clear();
        for (const std::string& choice : pinChoices(fw, engine::kStoreWorking, k)) {
            engine::ComboEntry entry;
            entry.text.fixedText = choice;
            c.comboItems.push_back(entry);
        }
        std::string value = selected ? fieldText(functionValue(*selected, k), kValueSize)
                                     : pinDefaultValue(fw, engine::kStoreWorking, k);
        c.rules.clear();
        c.ruleState = ENGINE_CTRL_STATE_HIDDEN;
        if (!isFunctionSupported(k)) {
            c.rules = {hideUnlessSupported(k)};
        } else if (k == kFunctionColor) {
            // Colour printing follows Print: no colour while printing is denied.
            const engine::Control* print =
                fw.pageTables().findPageControl(kEntryPage, kFunctions[kFunctionPrint].controlId);
            if (print && print->valueText.value_or("") == kDisable) {
                value = kDisable;
            }
            c.rules = {{.type = engine::kRuleControlValue,
                        .pageId = kEntryPage,
                        .controlId = kFunctions[kFunctionPrint].controlId,
                        .value = lang::kStringDisable}};
            c.ruleState = ENGINE_CTRL_STATE_DISABLED;
        }
        c.text.fixedText = value;
        c.valueText = value;
        return;
    }
}

void PinEngine::prepareImportList(Framework& fw, engine::Control& list) {
    // One column record per function index; those of unsupported functions are not shown, so the
    // cells of a row stay in function order.
    if (list.columns.size() != kFunctionCount) {
        list.columns.assign(kFunctionCount, engine::ControlColumn{});
    }
    for (int k = 0; k < kFunctionCount; ++k) {
        engine::ControlColumn& column = list.columns[static_cast<size_t>(k)];
        column.width = 100;
        column.title.stringId = k == 0 || isFunctionSupported(k) ? kFunctions[k].titleId : -1;
    }
    list.listSource = fw.itemStores().store(engine::kStoreImport).atRoot()
                          ? engine::kSourceImportAll
                          : engine::kSourceImportGroup;
}

std::optional<bool> PinEngine::evaluateControlRule(Framework& fw, int pageId, int,
                                                   const engine::ControlRule& rule) {
    std::optional<bool> result;
    switch (rule.type) {
    case kRuleOrderIdMark: {
        const engine::Control* c = fw.pageTables().findPageControl(rule.pageId, rule.controlId);
        const std::string number = c ? c->valueText.value_or("") : std::string();
        result = !number.empty() && getPinOrderIdMark(fw, engine::kStoreWorking, number) != 0;
        break;
    }
    case kRuleOpenedForEdit: {
        const engine::Page* page =
            fw.pageTables().findPage(rule.pageId == -1 ? pageId : rule.pageId);
        result = page && page->title.stringId == kEditTitle;
        break;
    }
    case kRuleFunctionSupport:
        result = isFunctionSupported(rule.value);
        break;
    default:
        return std::nullopt;
    }
    return rule.sense == 0 ? !*result : *result;
}

// ---- The main list ------------------------------------------------------------------------------

PinEngine::ColumnSettings PinEngine::loadPinColumnSettings(Framework& fw) const {
    // Read again only when the host file is another than at the last read (a write puts a new
    // file in its place); within one column click, the file is looked at once.
    if (m_columnsHeld) {
        return m_columns;
    }
    std::optional<std::string> identity = fw.settings().readFileIdentity(fw.settings().hostIni());
    if (identity && *identity == m_columnsFile) {
        return m_columns;
    }
    ColumnSettings settings;
    for (int k = 0; k < kFunctionCount; ++k) {
        ColumnSettings::Column& column = settings.columns[static_cast<size_t>(k)];
        if (auto value = fw.settings().columnValue(fw.settings().hostIni(), kColumnSection,
                                                   kFunctions[k].columnKey)) {
            column.shown = value->shown;
            column.position = value->position;
            column.width = value->width;
        }
    }
    m_columnsFile = identity.value_or(std::string());
    m_columns = settings;
    return settings;
}

std::vector<int> PinEngine::shownColumnFunctions(const ColumnSettings& settings) const {
    auto column = [&](int k) { return settings.columns[static_cast<size_t>(k)]; };
    std::vector<int> functions;
    for (int k = 0; k < kFunctionCount; ++k) {
        if (column(k).shown && (k == kFunctionNumber || isFunctionSupported(k))) {
            functions.push_back(k);
        }
    }
    std::stable_sort(functions.begin(), functions.end(),
                     [&](int a, int b) { return column(a).position < column(b).position; });
    return functions;
}

bool PinEngine::buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) {
    engine::Control* list = fw.pageTables().control(0);
    if (!definition || !list || list->kind != ENGINE_CTRL_LISTVIEW) {
        return false;
    }
    const ColumnSettings settings = loadPinColumnSettings(fw);
    const std::vector<int> functions = shownColumnFunctions(settings);
    if (functions.empty()) {
        return false;
    }
    // The list control's column records are laid out in the shown order (the hidden columns
    // after them, untitled).
    std::vector<int> order = functions;
    for (int k = 0; k < kFunctionCount; ++k) {
        if (std::find(order.begin(), order.end(), k) == order.end()) {
            order.push_back(k);
        }
    }
    list->columns.assign(kFunctionCount, engine::ControlColumn{});
    for (size_t c = 0; c < order.size(); ++c) {
        const int k = order[c];
        engine::ControlColumn& column = list->columns[c];
        column.title.stringId = c < functions.size() ? kFunctions[k].titleId : -1;
        column.width = settings.columns[static_cast<size_t>(k)].width;
    }
    // The definition is written straight from the records: one zeroed text block per cell,
    // each cell's text copied into it once.
    const std::vector<int> items = fw.itemStores().currentGroupRows(engine::kStoreWorking);
    const bool atRoot = fw.itemStores().store(engine::kStoreWorking).atRoot();
    const int rowCount = static_cast<int>(items.size()) + (atRoot ? 0 : 1);
    const int columnCount = static_cast<int>(functions.size());
    ENGINE_LIST_DEFINITION* built = fw.mainWindow().allocListDefinition(columnCount, rowCount);
    if (!built) {
        return false;
    }
    built->redefineColumns = 1;
    for (int c = 0; c < columnCount; ++c) {
        const engine::ControlColumn& spec = list->columns[static_cast<size_t>(c)];
        ENGINE_LIST_COLUMN& column = built->columns[c];
        column.mask = spec.mask;
        column.format = spec.format;
        column.width = spec.width;
        column.subItem = c;
        putText(column.title, fw.languageModules().string(spec.title.stringId));
    }
    static const engine::ControlRow kNoRow;
    const engine::ControlRow& pattern = list->rows.empty() ? kNoRow : list->rows[0];
    const int selectedRow = fw.itemStores().selectedRow(engine::kStoreWorking);
    DisplayTexts display(fw.pages());
    for (int r = 0; r < rowCount; ++r) {
        ENGINE_LIST_ROW& row = *built->rows[r];
        row.mask = pattern.mask;
        row.subItem = pattern.subItem;
        row.stateMask = pattern.stateMask;
        row.state = pattern.state;
        row.selected = r == selectedRow ? 1 : 0;
        row.image = kEntryImage;
        if (r == static_cast<int>(items.size())) {
            // The ".." row of a group: the framework's texts.
            for (int c = 0; c < columnCount; ++c) {
                int image = kEntryImage;
                const std::string text = fw.mainWindow().listCellText(
                    engine::kStoreWorking, r, functions[static_cast<size_t>(c)], &image);
                row.image = c == 0 ? image : row.image;
                putText(row.cells[c].text, fw.pages().valueToDisplayText(text).value_or(text));
            }
            continue;
        }
        const PIN_ITEM& it = *item(fw, engine::kStoreWorking, items[static_cast<size_t>(r)]);
        for (int c = 0; c < columnCount; ++c) {
            const int k = functions[static_cast<size_t>(c)];
            if (k == kFunctionNumber) {
                display.putNumber(row.cells[c].text, numberView(it));
            } else {
                display.put(row.cells[c].text, functionValue(it, k));
            }
        }
    }
    built->style = list->style;
    built->extendedStyle = static_cast<DWORD>(list->extendedStyle);
    *definition = *built;
    std::memset(built, 0, sizeof *built);
    GlobalFreeExEx(built);
    return true;
}

void PinEngine::sortPinList(Framework& fw, int function) {
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    if (working.count < 2 || function < 0 || function >= kFunctionCount) {
        return;
    }
    // The field's text (at most 63 characters) with the item's identity (its kind and id), in
    // the order of comparePinKeys; every item's key differs, so the order is the one any sort
    // gives.
    engine::RowKeys keys(static_cast<size_t>(working.count));
    const PIN_ITEM* items = item(fw, engine::kStoreWorking, 0); // the records lie back to back
    for (int i = 0; i < working.count; ++i) {
        const PIN_ITEM& it = items[i];
        const std::string_view id = fieldView(it.header.id, sizeof it.header.id);
        const std::string_view text =
            (function == kFunctionNumber ? id : valueView(it, function)).substr(0, 63);
        // text, kind and id; a kind takes at most 11 characters.
        char key[63 + 11 + sizeof it.header.id];
        char* end = std::copy(text.begin(), text.end(), key);
        end = std::to_chars(end, end + 11, it.header.kind).ptr;
        end = std::copy(id.begin(), id.end(), end);
        keys.addLengthFirst(std::string_view(key, static_cast<size_t>(end - key)));
        keys.endRow();
    }
    bool& ascending = working.sortFlag[static_cast<size_t>(function)];
    ascending = !ascending;
    engine::reorderItems(working, keys.order(ascending)); // the selection follows its item
}

int PinEngine::onColumnClick(Framework& fw, Replies* replies, int shownColumn) {
    const std::vector<int> functions = shownColumnFunctions(fw);
    if (shownColumn < 0 || shownColumn >= static_cast<int>(functions.size())) {
        return 0;
    }
    sortPinList(fw, functions[static_cast<size_t>(shownColumn)]);
    // The refresh shows the columns the sort was chosen by.
    m_columnsHeld = true;
    const struct Release {
        bool& held;
        ~Release() { held = false; }
    } release{m_columnsHeld};
    fw.mainWindow().postListRefresh(replies);
    return 1;
}

int PinEngine::onColumnLayout(Framework& fw, const int* widths, int count) {
    // The widths come by shown column; each is kept under its column's key.
    const std::vector<int> functions = shownColumnFunctions(fw);
    for (int j = 0; widths && j < count && j < static_cast<int>(functions.size()); ++j) {
        if (widths[j] != 0) {
            const int k = functions[static_cast<size_t>(j)];
            fw.settings().setColumnWidth(fw.settings().hostIni(), kColumnSection,
                                         kFunctions[k].columnKey, widths[j]);
        }
    }
    return 1;
}

int PinEngine::dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) {
    const bool mainList = event.dialogId == -1 || event.controlId == -1;
    if (replies && event.kind == ENGINE_EVENT_COLUMN_CLICK) {
        return mainList ? onColumnClick(fw, replies, event.data.column)
                        : sortPinDialogList(fw, replies, event.dialogId, event.controlId,
                                            event.data.column);
    }
    if (replies && event.kind == ENGINE_EVENT_COLUMN_LAYOUT && mainList) {
        return onColumnLayout(fw, event.data.layout.width, ENGINE_LAYOUT_COLUMNS);
    }
    return fw.standardDispatchUIEvent(replies, event);
}

std::string PinEngine::itemFieldText(Framework& fw, int store, int index, int field, int* image) {
    return getPinFieldText(fw, store, index, field, image);
}

std::string PinEngine::statusText(Framework& fw, int stringId) {
    if (stringId != -1) {
        return fw.languageModules().string(stringId);
    }
    return engine::Settings::formatText(
        fw.languageModules().string(lang::kStringPinEntries),
        {std::to_string(
             fw.itemStores().countLiveItems(engine::kStoreWorking, engine::kItemKindEntry)),
         std::to_string(fw.itemStores().store(engine::kStoreWorking).itemCapacity)});
}

// ---- Menus --------------------------------------------------------------------------------------

bool PinEngine::buildMenus(Framework& fw, engine::MenuBuilder& menus) {
    using Item = engine::MenuBuilder::Item;
    auto item = [](int commandId, int textId, int tooltipId = -1,
                   int image = ENGINE_NO_TOOLBAR_IMAGE) {
        Item i;
        i.commandId = commandId;
        i.textId = textId;
        i.tooltipId = tooltipId;
        i.toolbarImage = image;
        return i;
    };
    const int file = menus.addMenu(lang::kStringPinMenuFile);
    engine::MenuCommand& add = menus.addItem(file, item(30001, kNewEntryTextId, kNewTitle, 9));
    add.enableRules = engine::kEnableEntriesLeft;
    add.action = engine::kMenuOpenPage;
    add.pageId = kEntryPage;
    add.popupShown = true;
    add.popupRules = engine::kPopupNothingAtRoot;
    engine::MenuCommand& edit = menus.addItem(file, item(30002, lang::kStringMenuEdit));
    edit.enableRules = engine::kEnableSelected | engine::kEnableInGroupWithoutSelection;
    edit.action = engine::kMenuEdit;
    edit.popupShown = true;
    edit.popupRules = engine::kPopupEntrySelected;
    engine::MenuCommand& remove = menus.addItem(
        file, item(30003, lang::kStringMenuDelete, lang::kStringDeleteSelectedItem, 6));
    remove.enableRules = engine::kEnableSelected | kEnableNoOrderId;
    remove.action = engine::kMenuDelete;
    remove.popupShown = true;
    remove.popupRules = engine::kPopupEntrySelected;
    engine::MenuCommand& removeAll = menus.addItem(file, item(30004, lang::kStringMenuDeleteAll));
    removeAll.enableRules = engine::kEnableHasEntries;
    removeAll.action = engine::kMenuDeleteAll;
    menus.addSeparator(file);
    engine::MenuCommand& find = menus.addItem(file, item(30005, lang::kStringMenuFind));
    find.enableRules = engine::kEnableHasEntries;
    find.action = engine::kMenuOpenPage;
    find.pageId = lang::kPageFind;
    menus.addSeparator(file);
    engine::MenuCommand& write = menus.addItem(
        file, item(30006, lang::kStringMenuWriteDevice, lang::kStringWriteChangesDevice, 7));
    write.enableRules = engine::kEnableChanged;
    write.action = engine::kMenuWriteDevice;
    menus.addSeparator(file);
    Item exitItem = item(30007, lang::kStringMenuExit);
    exitItem.systemClose = true;
    menus.addItem(file, exitItem).action = engine::kMenuExit;

    const int data = menus.addMenu(lang::kStringMenuData);
    const int importMenu = menus.addSubMenu(data, lang::kStringMenuImport);
    menus.addItem(importMenu, item(30008, lang::kStringMenuFromCsvFile)).action =
        engine::kMenuImportCsv;
    const int devices =
        fw.menuBar().addDeviceMenu(menus, importMenu, lang::kStringMenuFromAnotherDevice, 30009);
    engine::MenuCommand& exportItem =
        menus.addItem(data, item(30009 + devices, lang::kStringMenuExportCsvFile));
    exportItem.enableRules = engine::kEnableHasEntries;
    exportItem.action = engine::kMenuExportCsv;

    const int help = menus.addMenu(lang::kStringMenuHelp);
    menus.addItem(help, item(30010 + devices, lang::kStringMenuHelp, lang::kStringHelp, 8)).action =
        engine::kMenuHelp;
    menus.addSeparator(help);
    engine::MenuCommand& about =
        menus.addItem(help, item(30011 + devices, lang::kStringPinMenuAbout));
    about.action = engine::kMenuOpenPage;
    about.pageId = lang::kPageAbout;

    const int context = menus.addMenu(-1);
    engine::MenuCommand& up =
        menus.addItem(context, item(30012 + devices, lang::kStringMenuOpenGroup));
    up.action = engine::kMenuOpenGroup;
    up.popupShown = true;
    up.popupRules = engine::kPopupGroupSelected;
    up.popupFirst = true;
    engine::MenuCommand& top =
        menus.addItem(context, item(30013 + devices, lang::kStringMenuBackTop));
    top.action = engine::kMenuGoRoot;
    top.popupShown = true;
    top.popupRules = engine::kPopupNothingInGroup;
    top.popupFirst = true;
    return true;
}

bool PinEngine::isMenuCommandEnabled(Framework& fw, const engine::MenuCommand& command) {
    if (!(command.enableRules & kEnableNoOrderId)) {
        return fw.menuBar().standardMenuCommandEnabled(command);
    }
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const PIN_ITEM* selected = item(fw, engine::kStoreWorking, working.selected);
    if (selected && selected->orderIdMark) {
        return false;
    }
    engine::MenuCommand rest = command;
    rest.enableRules &= ~kEnableNoOrderId;
    return fw.menuBar().standardMenuCommandEnabled(rest);
}

int PinEngine::runMenuAction(Framework& fw, Replies* replies, engine::MenuCommand& command) {
    switch (command.action) {
    case engine::kMenuDelete:
        deletePinItem(fw, replies);
        return 1;
    case engine::kMenuDeleteAll:
        deleteAllPinItems(fw, replies);
        return 1;
    default:
        return fw.menuBar().standardMenuAction(replies, command);
    }
}

} // namespace pin
