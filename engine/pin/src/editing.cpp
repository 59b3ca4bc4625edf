// Editing the PIN list: deleting one or all entries, the entry page (new and edited entries), and
// the import page, whose selected rows are merged into the working store. Every change only sets
// the marks of the records; the device changes when the list is written.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>

#include "engine-lists/page-controls.h"
#include "engine/sort-keys.h"
#include "lang/ids.h"
#include "pin-engine.h"
#include "platform/ui/services.h"

namespace pin {
namespace {

// The question before an imported row replaces a different entry of the same number.
constexpr int kReplaceQuestionId = lang::kStringReplacePinQuestion;

// Sends an update of the page that carries the control (whatever its own dependencies say).
void postUpdateWith(Framework& fw, Replies* replies, int pageId, engine::Control& control) {
    const std::vector<engine::ControlDependency> kept = control.dependencies;
    control.dependencies = {{.kind = engine::kDependAlways}};
    fw.pages().postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, &control, std::nullopt, replies);
    control.dependencies = kept;
}

void postListChanged(Framework& fw, Replies* replies) {
    fw.menuBar().postMenuState(replies);
    if (fw.mainWindow().postListRefresh(replies)) {
        fw.mainWindow().postStatusText(-1, replies);
    }
}

} // namespace

// ---- Deleting -----------------------------------------------------------------------------------

void PinEngine::deletePinItem(Framework& fw, Replies* replies) {
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const PIN_ITEM* selected = item(fw, engine::kStoreWorking, working.selected);
    // The device's own accounts are never deleted.
    if (!selected || selected->orderIdMark) {
        return;
    }
    fw.commands().deleteSelectedItem(replies);
}

void PinEngine::deleteAllPinItems(Framework& fw, Replies* replies) {
    if (fw.messageBox(lang::kStringConfirm, lang::kStringDeleteAllQuestion,
                      platform::ui::kMbOkCancel | platform::ui::kMbIconQuestion) !=
        platform::ui::kIdOk) {
        return;
    }
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    for (int i = 0; i < working.count; ++i) {
        if (!item(fw, engine::kStoreWorking, i)->orderIdMark) {
            fw.itemStores().markItemState(engine::kStoreWorking, 2, i, {});
        }
    }
    working.selected = -1;
    normalizeChangeMarks(fw);
    postListChanged(fw, replies);
}

// ---- The entry page -----------------------------------------------------------------------------

void PinEngine::openItemEditPage(Framework& fw, Replies* replies) {
    const PIN_ITEM* selected =
        item(fw, engine::kStoreWorking, fw.itemStores().store(engine::kStoreWorking).selected);
    engine::Page* page = fw.pageTables().findPage(kEntryPage);
    if (!selected || selected->header.kind != engine::kItemKindEntry || !page) {
        return;
    }
    page->title.stringId = kEditTitle;
    fw.pages().postPageMessage(kEntryPage, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
    page->title.stringId = kNewTitle;
}

bool PinEngine::savePinEntryPage(Framework& fw, Replies* replies, int pageId) {
    engine::Control* edit = fw.pageTables().findPageControl(pageId, kFunctions[0].controlId);
    if (!edit) {
        return false;
    }
    const std::string typed = edit->valueText.value_or("");
    const std::string kept = edit->text.fixedText.value_or("");
    PIN_ITEM record{};
    record.header.kind = engine::kItemKindEntry;
    const bool numberFits = setField(record.header.id, sizeof record.header.id, "#" + typed);
    for (int k = 1; k < kFunctionCount; ++k) {
        const engine::Control* combo =
            fw.pageTables().findPageControl(pageId, kFunctions[k].controlId);
        if (combo && isFunctionSupported(k)) {
            setField(functionValue(record, k), kValueSize, combo->valueText.value_or(""));
        }
    }
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const std::string number = fieldText(record.header.id, sizeof record.header.id);
    if (kept.empty()) {
        // A new entry: a number the device can hold and the list does not have yet.
        if (typed.size() > 1 && typed[0] == '0') {
            fw.showWarning(lang::kStringWarning, lang::kStringValueNotValid);
            return false;
        }
        auto value = typed.find_first_not_of("0123456789") == std::string::npos
                         ? engine::Pages::parseSignedNumber(typed)
                         : std::nullopt;
        const bool inRange =
            numberFits && value &&
            (edit->minValue == -1 || *value >= engine::Pages::decodeBound(edit->minValue)) &&
            (edit->maxValue == -1 || *value <= engine::Pages::decodeBound(edit->maxValue));
        const int existing = inRange ? findPinItem(fw, engine::kStoreWorking, number) : -1;
        const bool taken =
            existing >= 0 && !item(fw, engine::kStoreWorking, existing)->header.deleted;
        if (!inRange || taken) {
            if (inRange) {
                fw.messageBoxText(
                    lang::kStringWarning,
                    engine::Settings::formatText(
                        fw.languageModules().string(lang::kStringPinNumberTaken), typed),
                    platform::ui::kMbOk | platform::ui::kMbIconWarning);
            } else {
                fw.showWarning(lang::kStringWarning, lang::kStringPinNumberOutOfRange);
            }
            edit->valueText = std::string();
            edit->valueLength = 0;
            postUpdateWith(fw, replies, pageId, *edit);
            return false;
        }
    }
    // An edited number replaces the entry of the number the page was opened with.
    if (!kept.empty() && number != "#" + kept) {
        const int old = findPinItem(fw, engine::kStoreWorking, "#" + kept);
        if (old >= 0) {
            fw.itemStores().markItemState(engine::kStoreWorking, 2, old, {});
            working.selected = -1;
        }
    }
    record.header.changed = 1;
    if (!addPinItem(fw, record, engine::kStoreWorking)) {
        fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber); // the store is full
        return false;
    }
    normalizeChangeMarks(fw);
    fw.menuBar().postMenuState(replies);
    fw.mainWindow().postStatusText(-1, replies);
    fw.mainWindow().postListRefresh(replies);
    return true;
}

// ---- The import page ----------------------------------------------------------------------------

int PinEngine::insertPinItem(Framework& fw, int store, PIN_ITEM& record, bool ask,
                             int& liveEntries) {
    record.header.added = 1;
    const std::string number = fieldText(record.header.id, sizeof record.header.id);
    auto liveEntry = [](const PIN_ITEM& it) {
        return !it.header.deleted && it.header.kind == engine::kItemKindEntry;
    };
    auto storeOver = [&](PIN_ITEM& stored) {
        const int32_t mark = stored.orderIdMark;
        const bool wasLive = liveEntry(stored);
        const std::string id = fieldText(stored.header.id, sizeof stored.header.id);
        stored = record;
        setField(stored.header.id, sizeof stored.header.id, withHash(number));
        stored.orderIdMark = mark;
        stored.header.added = 0;
        stored.header.changed = 1;
        stored.header.deleted = 0;
        liveEntries += (liveEntry(stored) ? 1 : 0) - (wasLive ? 1 : 0);
        engine::StoreMerge* merge = fw.itemStores().merging(store);
        if (merge && fieldText(stored.header.id, sizeof stored.header.id) != id) {
            merge->reindex(); // a number stored without its "#" now has it
        }
    };
    if (PIN_ITEM* stored = item(fw, store, findPinItem(fw, store, number))) {
        if (stored->header.deleted) {
            storeOver(*stored);
            return 1;
        }
        PIN_ITEM same = record;
        same.orderIdMark = stored->orderIdMark;
        if (isPinItemUnchanged(fw, store, &same)) {
            return 1;
        }
        if (ask) {
            const int answer = fw.messageBoxText(
                lang::kStringConfirm,
                engine::Settings::formatText(fw.languageModules().string(kReplaceQuestionId),
                                             withoutHash(number)),
                platform::ui::kMbYesNoCancel | platform::ui::kMbIconInformation);
            if (answer == platform::ui::kIdNo) {
                return 1;
            }
            if (answer != platform::ui::kIdYes) {
                return 0;
            }
        }
        storeOver(*stored);
        return 1;
    }
    if (freePinNumbers(fw, store, liveEntries) == 0) {
        fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber);
        return 0;
    }
    if (!setField(record.header.id, sizeof record.header.id, withHash(number))) {
        return 1; // a number the store cannot hold is no entry
    }
    record.header.changed = 0;
    record.header.deleted = 0;
    if (!fw.itemStores().addItem(record.header, store)) {
        return 0;
    }
    liveEntries += liveEntry(record) ? 1 : 0;
    return 1;
}

namespace {

// The text of a page-list row's cell (empty for a cell the row does not have).
const std::string& cellText(const engine::ControlRow& row, int k) {
    static const std::string kNone;
    const size_t cell = static_cast<size_t>(k);
    return cell < row.cells.size() && row.cells[cell].main.fixedText
               ? *row.cells[cell].main.fixedText
               : kNone;
}

// The distinct texts among many, each once: an open-addressing table of views of the texts
// (kept at most half full), without a copy of any.
class DistinctTexts {
public:
    explicit DistinctTexts(size_t most) : m_slots(std::bit_ceil(2 * most + 2)) {}
    // True when text was not there yet.
    bool insert(std::string_view text) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = std::hash<std::string_view>{}(text)&mask;; at = (at + 1) & mask) {
            if (!m_slots[at]) {
                m_slots[at] = text;
                return true;
            }
            if (*m_slots[at] == text) {
                return false;
            }
        }
    }

private:
    std::vector<std::optional<std::string_view>> m_slots;
};

// The number a page-list row's record carries: its first cell, none when it does not fit.
std::string_view numberOfRow(const engine::ControlRow& row) {
    const std::string& number = cellText(row, 0);
    return number.size() < kNumberSize ? fieldView(number.c_str(), kNumberSize)
                                       : std::string_view();
}

} // namespace

void PinEngine::recordOfRow(const engine::ControlRow& row, PIN_ITEM* out) const {
    PIN_ITEM& record = *out;
    record = PIN_ITEM{};
    // The fields are zero-filled: a text that fits is copied in, one that does not leaves its
    // field empty.
    auto put = [](char* field, size_t size, const std::string& text) {
        if (text.size() < size) {
            std::memcpy(field, text.data(), text.size());
        }
    };
    const std::string& number = cellText(row, 0);
    record.header.kind = !number.empty() && (number[0] == 'G' || number[0] == 'g')
                             ? engine::kItemKindGroup
                             : engine::kItemKindEntry;
    put(record.header.id, sizeof record.header.id, number);
    for (int k = 1; k < kFunctionCount; ++k) {
        if (isFunctionSupported(k)) {
            put(functionValue(record, k), kValueSize, cellText(row, k));
        }
    }
}

bool PinEngine::selectedRowsFit(Framework& fw, const engine::Control& list, int liveEntries) {
    // A row whose number the list does not hold needs a place in the store and an account on
    // the device; a row that revives an entry marked for deletion needs the account only (the
    // deleted entry keeps its place until the write). A row of an entry the list holds needs
    // neither.
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    // Each number of the selected rows once ("5" and "#5" are one number).
    DistinctTexts seen(list.rows.size());
    int newRows = 0, revived = 0;
    std::string number;
    for (const engine::ControlRow& row : list.rows) {
        std::string_view digits = row.selected ? numberOfRow(row) : std::string_view();
        if (digits.starts_with('#')) {
            digits.remove_prefix(1);
        }
        if (!row.selected || !seen.insert(digits)) {
            continue;
        }
        number.assign("#").append(digits);
        const PIN_ITEM* there =
            item(fw, engine::kStoreWorking, findPinItem(fw, engine::kStoreWorking, number));
        if (!there) {
            ++newRows;
        } else if (there->header.deleted) {
            ++revived;
        }
    }
    const int accounts = freePinNumbers(fw, engine::kStoreWorking, liveEntries);
    const int places = working.capacity - working.count;
    const int room = std::min(accounts, places + revived);
    return fw.commands().mergeFits(newRows + revived, room,
                                   places + revived < accounts && liveEntries < working.count);
}

bool PinEngine::copySelectedPinRows(Framework& fw, Replies* replies, int,
                                    const engine::ButtonAction& action) {
    engine::Control* source = fw.pageTables().findPageControl(action.params[0], action.params[1]);
    engine::Control* target =
        action.params[3] == -1
            ? nullptr
            : fw.pageTables().findPageControl(action.params[3], action.params[4]);
    if (!source || source->kind != ENGINE_CTRL_LISTVIEW ||
        (target && target->kind != ENGINE_CTRL_LISTVIEW)) {
        return true;
    }
    if (target) {
        // No PIN page names a target list: its rows are not copied.
        fw.pages().postPageMessage(action.params[3], ENGINE_MSG_UPDATE_DIALOG, nullptr,
                                   engine::FocusControl{lang::kControlOkButton, ENGINE_CTRL_BUTTON},
                                   replies);
        return true;
    }
    // One merge for all rows: the store's numbers are looked up in its index, its live entries
    // counted once.
    engine::StoreMerge merge(fw, engine::kStoreWorking);
    int liveEntries = fw.itemStores().countLiveItems(engine::kStoreWorking, engine::kItemKindEntry);
    if (!selectedRowsFit(fw, *source, liveEntries)) {
        return false; // the page stays open: fewer rows can be chosen
    }
    // Without the check box ticked, an entry that would be replaced is asked about.
    const engine::Control* overwrite =
        fw.pageTables().findPageControl(kImportPage, lang::kControlKeepCheck);
    const bool ask = !(overwrite && overwrite->checked);
    PIN_ITEM record; // each selected row's, filled by recordOfRow
    for (int r = static_cast<int>(source->rows.size()) - 1; r >= 0; --r) {
        const engine::ControlRow& row = source->rows[static_cast<size_t>(r)];
        if (!row.selected) {
            continue;
        }
        recordOfRow(row, &record);
        if (!insertPinItem(fw, engine::kStoreWorking, record, ask, liveEntries)) {
            break;
        }
    }
    merge.finish();
    normalizeChangeMarks(fw);
    fw.mainWindow().postListRefresh(replies);
    fw.menuBar().postMenuState(replies);
    return true;
}

int PinEngine::sortPinDialogList(Framework& fw, Replies* replies, int pageId, int controlId,
                                 int column) {
    engine::Control* list = fw.pageTables().findPageControl(pageId, controlId);
    if (!list || list->kind != ENGINE_CTRL_LISTVIEW || column < 0 ||
        column >= static_cast<int>(list->columns.size())) {
        return 0;
    }
    auto cellText = [](const engine::ControlRow& row, size_t k) {
        return k < row.cells.size() ? row.cells[k].main.fixedText.value_or("") : std::string();
    };
    struct Key {
        std::string text;
        size_t row;
    };
    std::vector<Key> keys;
    for (size_t r = 0; r < list->rows.size(); ++r) {
        const engine::ControlRow& row = list->rows[r];
        const int image = row.cells.empty() ? 0 : row.cells[0].image;
        keys.push_back({cellText(row, static_cast<size_t>(column)).substr(0, 63) +
                            std::to_string(image) + cellText(row, 0),
                        r});
    }
    // The column's flag is clear when the list is built: the first sort is ascending.
    bool& flag = list->columns[static_cast<size_t>(column)].sortDescending;
    flag = !flag;
    if (!keys.empty()) {
        engine::sortKeys(keys.data(), 0, static_cast<int>(keys.size()) - 1, flag,
                         [](const Key& a, const Key& b) { return comparePinKeys(a.text, b.text); });
    }
    std::vector<engine::ControlRow> sorted;
    for (const Key& key : keys) {
        sorted.push_back(list->rows[key.row]);
    }
    list->rows = std::move(sorted);
    fw.pages().postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, nullptr, std::nullopt, replies);
    return 1;
}

int PinEngine::dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                                    const std::string& text, int length) {
    // The entry page's save and the import page's copy are the PIN engine's own operations.
    engine::lists::PageBindings bindings;
    bindings.actions[engine::kActionSaveItemPage] = [&](Replies* r, int page, engine::Control&,
                                                        const engine::ButtonAction&) {
        return savePinEntryPage(fw, r, page);
    };
    bindings.actions[engine::kActionCopyRowsToStore] = [&](Replies* r, int page, engine::Control&,
                                                           const engine::ButtonAction& action) {
        return copySelectedPinRows(fw, r, page, action);
    };
    return engine::lists::dispatchPageControlEvent(fw, replies, pageId, controlId, text, length,
                                                   bindings);
}

} // namespace pin
