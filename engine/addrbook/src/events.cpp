// The address books' view: the main list's definition, caption and status line, the menu rules,
// the user-interface events with the engine's button actions, and the entry, group and import
// pages (their filling at opening, the copying of rows, the import page's group navigation).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "addrbook.h"
#include "lang/ids.h"

namespace addrbook {

using engine::Control;
using engine::Framework;
using engine::kStoreImport;
using engine::kStoreWorking;

namespace {

// A set of numbers (views of texts that outlive it), in open addressing kept at most half full.
class NumberSet {
public:
    // The slot count is settled before the first insert. The expected size is only a starting
    // estimate, since insert enlarges the table when more numbers arrive.
    explicit NumberSet(size_t expected) : m_slots(slotsFor(expected)) {}

    // False when the number is in the set already.
    bool insert(std::string_view number) {
        // The check runs before the search, so a free slot always remains for find to stop at.
        // With 16 slots the eighth number still fits (2 * 8 = 16), and the ninth makes the table
        // 32 slots. A number already present can trigger the growth too.
        if (2 * (m_used + 1) > m_slots.size()) {
            grow();
        }
        // The search gives either the slot holding the number or the free slot where it belongs,
        // so one probe serves both the duplicate test and the store.
        std::string_view* slot = find(number);
        if (slot->data()) {
            return false;
        }
        *slot = number;
        ++m_used;
        return true;
    }

private:
    static size_t slotsFor(size_t expected) {
        // The size starts at 16 and only doubles, so it stays a power of two, which the mask in
        // find depends on. For 7 expected numbers 16 slots do (2 * 7 + 2 = 16); for 10 the loop
        // goes on to 32, as 22 are wanted.
        size_t n = 16;
        while (n < 2 * expected + 2) {
            n *= 2;
        }
        return n;
    }
    std::string_view* find(std::string_view number) {
        // With a power-of-two size, the mask keeps the low bits of the hash as the slot index and
        // wraps the probe from the last slot to the first. The loop has no other end than a match
        // or a free slot, so the table must never be full.
        const size_t mask = m_slots.size() - 1;
        const size_t hash = std::hash<std::string_view>{}(number);
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            if (!m_slots[i].data() || m_slots[i] == number) {
                return &m_slots[i];
            }
        }
    }
    void grow() {
        std::vector<std::string_view> old(m_slots.size() * 2);
        // After the swap m_slots is the larger, empty table and old holds the numbers. Each one
        // has to be placed again through find, because the wider mask can give it another slot;
        // m_used stays as it is.
        old.swap(m_slots);
        for (std::string_view number : old) {
            if (number.data()) {
                *find(number) = number;
            }
        }
    }

    std::vector<std::string_view> m_slots; // a default view (no data) marks a free slot
    // Counts the occupied slots. Nothing is ever removed, so it only rises.
    size_t m_used = 0;
};

} // namespace

// ---- Caption, status line, main list ------------------------------------------------------------

std::string Engine::captionText(Framework& fw) {
    // The standard caption (title, model, address) with the shown group after the title.
    const std::string title = fw.languageModules().string(kTitleId);
    // The base class is called by name, since an unqualified call would come back to this
    // override.
    const std::string caption = EngineHooks::captionText(fw);
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    if (working.atRoot()) {
        return caption;
    }
    // The group part goes between the title and the rest of the caption: with the title "Book" and
    // the caption "Book - X", the "- X" part with its leading blank follows the closing bracket.
    // The min keeps substr from throwing when the caption is shorter than the title.
    return title + " (" + fw.languageModules().string(lang::kStringGroup) + " " +
           working.currentGroup + ")" + caption.substr(std::min(title.size(), caption.size()));
}

// An id of -1 asks for the counts; any other id is simply looked up. Inside a group the line gives
// the entries and their capacity, at the root the groups and their capacity as well. The entry
// count covers the whole working store, not just the members of the shown group.
std::string Engine::statusText(Framework& fw, int stringId) {
    if (stringId != -1) {
        return fw.languageModules().string(stringId);
    }
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    const std::string entries =
        std::to_string(fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindEntry));
    const std::string entryMax = std::to_string(working.itemCapacity);
    if (!working.atRoot()) {
        return engine::Settings::formatText(
            fw.languageModules().string(
                byBuild(lang::kStringFaxNumbers, lang::kStringEmailAddresses)),
            {entries, entryMax});
    }
    // The order of the values must match the placeholders of the text: entries, entry capacity,
    // groups, group capacity.
    return engine::Settings::formatText(
        fw.languageModules().string(
            byBuild(lang::kStringFaxNumbersGroups, lang::kStringEmailAddressesGroups)),
        {entries, entryMax,
         std::to_string(fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindGroup)),
         std::to_string(working.groupCapacity)});
}

bool Engine::buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) {
    // Control 0 is the main list; the column titled below must exist, so a list without columns
    // ends the build here.
    Control* list = fw.pageTables().control(0);
    if (!list || list->columns.empty()) {
        return false;
    }
    // Inside a group the number column is titled as the group's numbers.
    const bool atRoot = fw.itemStores().store(kStoreWorking).atRoot();
    // The title is changed in the shared page table only for the length of the standard build,
    // which works from that table.
    list->columns[0].title.stringId =
        atRoot ? byBuild(lang::kStringFaxColumnNo, lang::kStringEmailColumnNo)
               : byBuild(lang::kStringFaxColumnMemberNo, lang::kStringEmailColumnMemberNo);
    const bool built = fw.mainWindow().standardBuildListDefinition(definition);
    // The root title is put back whether or not the build succeeded, so other readers of the table
    // do not meet the member title.
    list->columns[0].title.stringId = byBuild(lang::kStringFaxColumnNo, lang::kStringEmailColumnNo);
    return built;
}

// ---- Menus --------------------------------------------------------------------------------------

bool Engine::isMenuCommandEnabled(Framework& fw, const engine::MenuCommand& command) {
    // "Items exist" counts the groups as well as the entries.
    constexpr int kCounted = engine::kEnableHasEntries | engine::kEnableNoEntries;
    // Commands without a rule about the item count need nothing special and go to the standard
    // check unchanged.
    if ((command.enableRules & kCounted) == 0) {
        return fw.menuBar().standardMenuCommandEnabled(command);
    }
    const bool any = fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindEntry) +
                         fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindGroup) >
                     0;
    // The count rules are judged here, so they are taken out of a copy before the standard check
    // sees the command; the caller's command keeps its rules.
    engine::MenuCommand rest = command;
    rest.enableRules &= ~kCounted;
    // Each rule that is set must hold: one for existing items needs at least one live entry or
    // group, one for an empty list needs none. A list with groups but no entries therefore counts
    // as having items.
    const bool holds = (!(command.enableRules & engine::kEnableHasEntries) || any) &&
                       (!(command.enableRules & engine::kEnableNoEntries) || !any);
    if (holds) {
        return fw.menuBar().standardMenuCommandEnabled(rest);
    }
    // A failed count rule can still leave the command enabled, when it carries the in-group rule,
    // a group is open and no row is selected. The remaining rules are not consulted on this path.
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    return (command.enableRules & engine::kEnableInGroupWithoutSelection) && !working.atRoot() &&
           working.selected < 0;
}

int Engine::runMenuAction(Framework& fw, Replies* replies, engine::MenuCommand& command) {
    if (command.action == engine::kMenuOpenPage &&
        (command.pageId == lang::kPageEntry || command.pageId == lang::kPageGroup)) {
        // These two pages need their fields, free numbers and title filled before they open, which
        // openItemPage does; false asks for a new item. Other commands take the standard route.
        openItemPage(fw, replies, command.pageId, false);
        return 1;
    }
    return fw.menuBar().standardMenuAction(replies, command);
}

// ---- Events -------------------------------------------------------------------------------------

int Engine::dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) {
    if (!replies) {
        return 0;
    }
    // An id of -1 for either the dialog or the control means the main list; the double-click
    // branch below relies on the same test to pick out the dialogs' lists.
    const bool mainList = event.dialogId == -1 || event.controlId == -1;
    if (event.kind == ENGINE_EVENT_COLUMN_CLICK && mainList) {
        if (event.data.column == -1) {
            return 0;
        }
        // The columns as the list the user clicked was built with them (the list's build reads
        // the settings afresh).
        for (const auto& column : fw.mainWindow().shownColumnSettings().columns) {
            // The click reports a position on screen, while sorting needs the column's own index.
            // If column 2 is shown at position 0, a click at 0 sorts by column 2. Hidden columns
            // are passed over, as their position does not count.
            if (column.shown && column.position == event.data.column) {
                sortListByColumn(fw, column.columnIndex);
                fw.itemStores().store(kStoreWorking).sortedColumn = column.columnIndex;
            }
        }
        // The refresh is posted even when no shown column matched the click.
        fw.mainWindow().postListRefresh(replies);
        return 1;
    }
    // Double clicks on the main list are left to the standard handling.
    if (event.kind == ENGINE_EVENT_LIST_DBLCLK && !mainList) {
        return onDialogListDoubleClick(fw, replies, event.dialogId, event.controlId,
                                       event.data.row);
    }
    return fw.standardDispatchUIEvent(replies, event);
}

int Engine::dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                                 const std::string& text, int length) {
    // The bindings are made at the first control event and kept for later ones. The handlers hold
    // references to this engine and to the framework of that first call, so both must live as long
    // as the bindings do.
    if (m_bindings.actions.empty()) {
        m_bindings.actions[engine::kActionOpenPage] = [this, &fw](Replies* r, int, Control&,
                                                                  const engine::ButtonAction& a) {
            // The first parameter is the page to open. The entry and group pages are filled as new
            // items first; any other page is opened by a plain message.
            if (a.params[0] == lang::kPageEntry || a.params[0] == lang::kPageGroup) {
                openItemPage(fw, r, a.params[0], false);
            } else {
                fw.pages().postPageMessage(a.params[0], ENGINE_MSG_OPEN_DIALOG, nullptr,
                                           std::nullopt, r);
            }
            return true;
        };
        m_bindings.actions[engine::kActionSaveItemPage] =
            [this, &fw](Replies* r, int page, Control&, const engine::ButtonAction&) {
                return saveItemPage(fw, r, page);
            };
        m_bindings.actions[engine::kActionCopyRowsToStore] =
            [this, &fw](Replies* r, int page, Control&, const engine::ButtonAction& a) {
                // The result is passed on unchanged: false keeps the page open, as when the chosen
                // rows do not fit.
                return copySelectedListRows(fw, r, page, a);
            };
        if (kFax) {
            // The country is read at each character typed, not captured here, so a country code
            // read from the device later applies without building the bindings again.
            m_bindings.digitEditAccepts = [this](char c) { return isFaxNumberChar(m_country, c); };
            m_bindings.digitEditHintId = kFaxHintId;
            m_bindings.digitEditHint = [this, &fw](const std::string& dropped) {
                return faxNumberHint(fw, dropped);
            };
        }
    }
    return engine::lists::dispatchPageControlEvent(fw, replies, pageId, controlId, text, length,
                                                   m_bindings);
}

// ---- Pages --------------------------------------------------------------------------------------

std::string Engine::faxNumberHint(Framework& fw, const std::string& dropped) {
    // The result is one of two texts: the plain hint with the allowed symbols, or, once something
    // was dropped, the dropped characters followed by those symbols. The dropped characters gather
    // in m_faxDropped over several calls, until the page is opened again.
    const std::string symbols =
        faxNumberSymbolList(m_country, fw.languageModules().string(kSpaceNameId));
    // The dropped text holds whole UTF-8 characters: a lead byte and its continuation bytes.
    for (size_t i = 0; i < dropped.size();) {
        // The first byte is taken whatever it is, so the loop always moves on. Bytes of the form
        // 10xxxxxx belong to the character before them: for C3 A9 units becomes 2, and both bytes
        // stay together.
        size_t units = 1;
        while (i + units < dropped.size() &&
               (static_cast<unsigned char>(dropped[i + units]) & 0xC0) == 0x80) {
            ++units;
        }
        std::string character = dropped.substr(i, units);
        // Each character is named once, in the order it was first dropped, however often the user
        // types it.
        if (std::find(m_faxDropped.begin(), m_faxDropped.end(), character) == m_faxDropped.end()) {
            m_faxDropped.push_back(std::move(character));
        }
        i += units;
    }
    if (m_faxDropped.empty()) {
        return engine::Settings::formatText(fw.languageModules().string(kFaxHintTextId), symbols);
    }
    std::string named;
    for (const std::string& character : m_faxDropped) {
        named += (named.empty() ? "" : " ") + character;
    }
    return engine::Settings::formatText(fw.languageModules().string(kFaxDroppedTextId),
                                        {named, symbols});
}

void Engine::preparePageControl(Framework& fw, int pageId, int controlId) {
    Control* c = fw.pageTables().findPageControl(pageId, controlId);
    if (!c) {
        return;
    }
    if (kFax && pageId == lang::kPageEntry && controlId == kFaxHintId) {
        // The plain hint until a change drops a character (the page's opening resets it).
        if (!c->text.fixedText) {
            // An unset fixed text is the sign of a newly opened page, left by openItemPage. The
            // list must be cleared before faxNumberHint runs, or it would name characters dropped
            // earlier.
            m_faxDropped.clear();
            c->text.stringId = -1;
            c->text.fixedText = faxNumberHint(fw, std::string());
        }
        return;
    }
    const auto& limits = fw.itemStores().store(kStoreWorking).limits;
    // A limit of zero or below is passed on as -1 instead of as a length, so the edit is not given
    // a length of 0.
    auto limit = [](int value) { return value > 0 ? value : -1; };
    // The search fields take the larger of the name and value limits, so a text of either kind can
    // be typed in full: limits of 20 and 64 give 64.
    const int search = std::max(limits[kItemNameLimit], limits[kValueLimit]);
    if (pageId == lang::kPageEntry && controlId == lang::kControlNameEdit) {
        c->limit = limit(limits[kItemNameLimit]);
    } else if (pageId == lang::kPageEntry && controlId == lang::kControlValueEdit) {
        c->limit = limit(limits[kValueLimit]);
    } else if (pageId == lang::kPageGroup && controlId == lang::kControlNameEdit) {
        c->limit = limit(limits[kGroupNameLimit]);
    } else if ((pageId == lang::kPageGroup && controlId == lang::kControlSearchEdit) ||
               (pageId == lang::kPageFind && controlId == lang::kControlFindEdit)) {
        c->limit = limit(search);
    } else if (pageId == lang::kPageImport && controlId == lang::kControlImportList) {
        // The list's source follows the import store's current group, so the page shows the right
        // rows when it is prepared while a group is open.
        c->listSource = fw.itemStores().store(kStoreImport).atRoot() ? engine::kSourceImportAll
                                                                     : engine::kSourceImportGroup;
    }
}

void Engine::openItemEditPage(Framework& fw, Replies* replies) {
    engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    // With nothing selected the index is negative and item gives null, which the branches below
    // use.
    const ADDRESS_ITEM* selected = item(fw, kStoreWorking, working.selected);
    if (selected && selected->header.kind == engine::kItemKindEntry) {
        openItemPage(fw, replies, lang::kPageEntry, true);
    } else if (selected || !working.atRoot()) {
        // This covers a selected group and, with no selection, the group being shown. At the root
        // with no selection no page opens.
        openItemPage(fw, replies, lang::kPageGroup, true);
    }
}

void Engine::openItemPage(Framework& fw, Replies* replies, int pageId, bool editing) {
    engine::Page* page = fw.pageTables().findPage(pageId);
    if (!page) {
        return;
    }
    engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    const bool entryPage = pageId == lang::kPageEntry;
    // Only the entry page can have this hint. Resetting its text is what makes preparePageControl
    // write the plain hint again.
    if (Control* hint =
            entryPage ? fw.pageTables().findPageControl(lang::kPageEntry, kFaxHintId) : nullptr) {
        hint->text.fixedText.reset();
        m_faxDropped.clear();
    }
    // The edited item: the selected entry, or the selected group (inside a group with nothing
    // selected, the group shown).
    int edited = -1;
    if (editing) {
        // An item of the wrong kind, or none, leaves edited at -1, and the page is then filled as
        // for a new item. So the group page never shows an entry's data, nor the entry page a
        // group's.
        edited = working.selected;
        if (!entryPage && edited < 0 && !working.atRoot()) {
            edited = fw.itemStores().findItemById(kStoreWorking, working.currentGroup);
        }
        const ADDRESS_ITEM* it = item(fw, kStoreWorking, edited);
        const int kind = entryPage ? engine::kItemKindEntry : engine::kItemKindGroup;
        if (!it || it->header.kind != kind) {
            edited = -1;
        }
    }
    const ADDRESS_ITEM* it = item(fw, kStoreWorking, edited);
    // The shown text and the control's current value are set together; setting one alone would
    // leave the previous item's text in the other. A control the page lacks is skipped.
    auto setEdit = [&](int controlId, const std::string& text) {
        if (Control* c = fw.pageTables().findPageControl(pageId, controlId)) {
            c->text.fixedText = text;
            c->valueText = text;
        }
    };
    setEdit(lang::kControlNameEdit, it ? textOf(it->name, sizeof it->name) : std::string());
    // The second edit is the value on the entry page but the search field on the group page, which
    // always opens empty.
    setEdit(entryPage ? lang::kControlValueEdit : lang::kControlSearchEdit,
            it && entryPage ? textOf(it->value, sizeof it->value) : std::string());
    if (Control* combo = fw.pageTables().findPageControl(pageId, lang::kControlNumberCombo)) {
        std::string free;
        if (entryPage) {
            // Entries and groups draw on separate number ranges, so each kind has its own lookup.
            // Both fill the same kind of list, taken apart below.
            fw.itemStores().freeEntryNumbers(kStoreWorking, &free, edited);
        } else {
            freeGroupNumbers(fw, kStoreWorking, &free, edited);
        }
        // The page table outlives the dialog, so the numbers offered at the last opening must go
        // first.
        combo->comboItems.clear();
        for (const std::string& number : splitMembers(free)) {
            if (!number.empty()) {
                engine::ComboEntry entry;
                entry.text.fixedText = number;
                combo->comboItems.push_back(entry);
            }
        }
        const std::string first =
            combo->comboItems.empty() ? std::string() : *combo->comboItems[0].text.fixedText;
        // An edited item shows its own number, a new one the first free number, or nothing when no
        // number is free.
        combo->text.fixedText = it ? numberOf(*it) : first;
        combo->valueText = combo->text.fixedText;
    }
    if (!entryPage) {
        if (Control* members =
                fw.pageTables().findPageControl(lang::kPageGroup, lang::kControlMemberList)) {
            // Only an existing group has members to list; for a new group the source is set to
            // none, so members of a group edited before do not appear.
            members->listSource = it ? engine::kSourceWorkingMembers : engine::kSourceNone;
        }
    }
    const int restTitle = entryPage
                              ? byBuild(lang::kStringNewFaxNumber, lang::kStringNewEmailAddress)
                              : lang::kStringNewGroup;
    page->title.stringId =
        editing ? (entryPage ? byBuild(lang::kStringEditFaxNumber, lang::kStringEditEmailAddress)
                             : lang::kStringEditGroup)
                : restTitle;
    // The message has to be posted while the edit title is in place, as the next line returns the
    // page to its title for a new item.
    fw.pages().postPageMessage(pageId, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, replies);
    page->title.stringId = restTitle;
}

bool Engine::selectedRowsFit(Framework& fw, const std::vector<ChosenRow>& rows) {
    // What the chosen rows add to the list: each group and entry whose number the list does not
    // hold (or that has none) takes a number of its kind and a place in the store; one that
    // revives an item marked for deletion takes the number only (the deleted item keeps its
    // place until the write). A group brings the entries of its members along.
    struct Need {
        // Numbers that need a new place in the store are kept apart from those that reuse a
        // deleted item's place, because the two draw differently on the room worked out below.
        int added = 0;
        int revived = 0;
    };
    Need groups, entries;
    // Holds views into the chosen rows and the import records, both of which stay unchanged until
    // this method returns. Members can outnumber the rows; the set then grows.
    NumberSet counted(rows.size());
    auto count = [&](std::string_view number, bool group) {
        // A number is counted once, even when an entry is chosen itself and is also a member of a
        // chosen group. Rows without a number cannot be told apart, so each of them counts.
        if (!number.empty() && !counted.insert(number)) {
            return;
        }
        Need& need = group ? groups : entries;
        const ADDRESS_ITEM* there =
            number.empty() ? nullptr
                           : item(fw, kStoreWorking,
                                  fw.itemStores().findItemById(kStoreWorking, std::string(number)));
        // A number held by a live item needs nothing and is counted in neither field.
        if (!there) {
            ++need.added;
        } else if (there->header.deleted) {
            ++need.revived;
        }
    };
    for (const ChosenRow& row : rows) {
        const std::string& number = row.number;
        const bool group = !number.empty() && (number[0] == 'G' || number[0] == 'g');
        if (group) {
            // The row carries only the number, so the members come from the group's record in the
            // import store. A group not found there still counts itself below.
            if (const ADDRESS_ITEM* imported =
                    item(fw, kStoreImport, fw.itemStores().findItemById(kStoreImport, number))) {
                // The members are read in place: the import store does not change meanwhile.
                everyMember(viewOf(imported->value, sizeof imported->value),
                            [&](std::string_view member) {
                                const ADDRESS_ITEM* entry =
                                    member.empty() ? nullptr
                                                   : item(fw, kStoreImport,
                                                          fw.itemStores().findItemById(
                                                              kStoreImport, std::string(member)));
                                // Members that are missing from the import store, or are not
                                // entries there, bring nothing along and take no room.
                                if (entry && entry->header.kind == engine::kItemKindEntry) {
                                    count(member, false);
                                }
                                return true;
                            });
            }
        }
        count(number, group);
    }
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    // Items marked for deletion are still part of the store's count, so they reduce the places
    // until the write.
    const int places = working.capacity - working.count;
    const int groupsNeeded = groups.added + groups.revived;
    const int entriesNeeded = entries.added + entries.revived;
    // The room is bounded by free numbers of each kind and by places. With 2 groups and 5 entries
    // to add, 1 entry to revive, 1 free group number, 10 free entry numbers and 4 places, the
    // numbers allow 1 + 6 = 7, the places 4 + 1 = 5, so the room is 5 of 8.
    const int room = std::min(
        std::min(groupsNeeded, freeGroupNumbers(fw, kStoreWorking, nullptr, -1)) +
            std::min(entriesNeeded, fw.itemStores().freeEntryNumbers(kStoreWorking, nullptr, -1)),
        places + groups.revived + entries.revived);
    // The store counts deleted items and the live counts do not, so a smaller live sum shows that
    // deleted items occupy places.
    const bool deleted = fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindGroup) +
                             fw.itemStores().countLiveItems(kStoreWorking, engine::kItemKindEntry) <
                         working.count;
    // The last argument is true only when places run short while deleted items hold some of them.
    return fw.commands().mergeFits(groupsNeeded + entriesNeeded, room,
                                   deleted && groups.added + entries.added > places);
}

bool Engine::copySelectedListRows(Framework& fw, Replies* replies, int pageId,
                                  const engine::ButtonAction& action) {
    // The first two parameters name the source list, the next two the target list. A target page
    // of -1 means the rows go into the working store instead.
    Control* source = fw.pageTables().findPageControl(action.params[0], action.params[1]);
    Control* target = action.params[2] == -1
                          ? nullptr
                          : fw.pageTables().findPageControl(action.params[2], action.params[3]);
    if (!source || source->kind != ENGINE_CTRL_LISTVIEW ||
        (action.params[2] != -1 && (!target || target->kind != ENGINE_CTRL_LISTVIEW))) {
        // Nothing is copied, but true lets the page go on as after a finished action.
        return true;
    }
    // The chosen rows are taken apart first: the list may change while a question is asked.
    std::vector<ChosenRow> rows;
    rows.reserve(source->rows.size());
    for (const engine::ControlRow& row : source->rows) {
        // The row that leads back out of a group can be selected but is no item, so it is left
        // out. The test for cells comes first because the image is read from the first one.
        if (row.selected && !row.cells.empty() && row.cells[0].image != kImageBack) {
            rows.push_back({listRowCell(row, 0), listRowCell(row, 1), listRowCell(row, 2),
                            row.cells[0].image, row.itemStore});
        }
    }
    // One merge for all rows: the numbers in use are found once, and both stores' ids (the
    // room check looks its numbers up in them too).
    engine::StoreMerge merge(fw, kStoreWorking);
    engine::StoreMerge lookups(fw, kStoreImport);
    if (!target && !selectedRowsFit(fw, rows)) {
        return false; // the page stays open: fewer rows can be chosen
    }
    ADDRESS_ITEM record;
    // A list keeps its rows in reverse of their order on screen, as the double-click handler also
    // assumes, so walking backwards takes the topmost row first. When the store fills up, the rows
    // further down are the ones left out.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const std::string& number = row->number;
        if (target) {
            addListRowForItem(*target, number, row->name, row->value, row->image, row->itemStore);
            continue;
        }
        // The record's fields are zero-filled once and the texts copied in (cut to their fields).
        std::memset(&record, 0, sizeof record);
        // The leading letter G, in either case, is what marks a group; anything else, an empty
        // number included, becomes an entry. selectedRowsFit uses the same test, so both agree on
        // the kind.
        record.header.kind = !number.empty() && (number[0] == 'G' || number[0] == 'g')
                                 ? engine::kItemKindGroup
                                 : engine::kItemKindEntry;
        putText(record.header.id, sizeof record.header.id, number);
        putText(record.name, sizeof record.name, row->name);
        putText(record.value, sizeof record.value, row->value);
        // Stopping does not undo or report failure: the code below still finishes the merge and
        // refreshes the view for the items already taken in.
        if (!mergeItemIntoStore(fw, merge, record, true)) {
            break; // what was merged before stays
        }
    }
    merge.finish();
    lookups.finish();
    if (target) {
        // The focus goes to the add button after the update; a page without that button gets -1
        // for both its id and kind.
        Control* button = fw.pageTables().findPageControl(pageId, lang::kControlAddMembersButton);
        fw.pages().postPageMessage(
            pageId, ENGINE_MSG_UPDATE_DIALOG, nullptr,
            engine::FocusControl{button ? button->id : -1, button ? button->kind : -1}, replies);
        return true;
    }
    // The item states are reconciled once the merge is finished, and before the list and the menus
    // are refreshed from them.
    fw.itemStores().reconcileItemStates();
    fw.mainWindow().postListRefresh(replies);
    fw.menuBar().postMenuState(replies);
    return true;
}

// The import page's navigation: a click on an entry selects it, one on a group or on the way back
// changes the import store's current group, then refills the list and rewrites the page title. The
// result is 0 when the control is no list or the group cannot be changed.
int Engine::onDialogListDoubleClick(Framework& fw, Replies* replies, int pageId, int controlId,
                                    int shownRow) {
    Control* list = fw.pageTables().findPageControl(pageId, controlId);
    if (!list || list->kind != ENGINE_CTRL_LISTVIEW) {
        return 0;
    }
    engine::ItemStore& import = fw.itemStores().store(kStoreImport);
    const int rowCount = static_cast<int>(list->rows.size());
    // A click below or beside the rows comes with a negative row and clears the selection.
    if (shownRow < 0) {
        import.selected = -1;
        return 1;
    }
    if (shownRow >= rowCount) {
        return 1;
    }
    // The rows are stored in reverse of their shown order: of 5 rows, shown row 0 is element 4.
    // The range checks above keep the index valid.
    const engine::ControlRow& row = list->rows[static_cast<size_t>(rowCount - 1 - shownRow)];
    import.selected =
        row.itemId.empty() ? -1 : fw.itemStores().findItemById(kStoreImport, row.itemId);
    const std::string number = listRowCell(row, 0);
    if (!number.empty() && number[0] == '#') {
        return 1; // an entry: only selected
    }
    // The number does not start with #, so the row is a group or the way back; the shown position
    // is handed on, not the reversed index.
    if (!fw.mainWindow().changeCurrentGroup(kStoreImport, shownRow, nullptr)) {
        return 0;
    }
    // The source must be switched before the rows are filled, because the store has just moved
    // into or out of a group.
    list->listSource = import.atRoot() ? engine::kSourceImportAll : engine::kSourceImportGroup;
    fw.commands().fillDialogListRows(*list, pageId);
    if (engine::Page* page = fw.pageTables().findPage(pageId)) {
        std::string title = page->title.fixedText.value_or(std::string());
        // The title is the page's name, perhaps a group part, then two blanks and the source.
        // "Import  list.csv" splits into "Import" and "  list.csv"; without two blanks the source
        // stays empty and the whole text is the name.
        const size_t blanks = title.find("  ");
        std::string source = blanks == std::string::npos ? std::string() : title.substr(blanks);
        title = title.substr(0, blanks);
        const std::string marker = " (" + fw.languageModules().string(lang::kStringGroup);
        const size_t part = title.find(marker);
        // The group part of the previous level is cut off first, so moving between groups does not
        // pile up several of them and returning to the root leaves none.
        if (part != std::string::npos) {
            title.resize(part);
        }
        if (!import.atRoot()) {
            title += marker + import.currentGroup + ")";
        }
        // The source, with its two blanks, goes back at the end, so an overlong title loses
        // characters there first.
        page->title.fixedText = (title + source).substr(0, engine::kTextMax);
    }
    fw.pages().postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, nullptr, std::nullopt, replies);
    return 1;
}

} // namespace addrbook
