// The address book's stores: the build values, the limits of the model's limits file, free
// numbers, item fields, the column sort, merging a record with the overwrite question, and
// storing the entry and group pages.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "addrbook.h"
#include "engine/item-stores.h"
#include "engine/sort-keys.h"
#include "lang/ids.h"
#include "platform/ui/services.h"

namespace addrbook {

using engine::Framework;
using engine::kStoreImport;
using engine::kStoreWorking;

// Reads up to the first NUL or the end of the field, so a field filled to its last byte without a
// terminator is still read within bounds.
std::string textOf(const char* field, size_t size) {
    return std::string(field, ::strnlen(field, size));
}

// The field ends up zero-filled and terminated, and a longer text is cut to size - 1 bytes without
// notice. Callers that must not lose anything compare the length first, as saveItemPage does for
// the name, value and members. The size must be at least 1, since size - 1 would wrap around at 0.
void setText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// An empty text gives an empty list, not a list with one empty number. Empty parts inside a text
// are kept: "1;;2" gives "1", "" and "2", so callers that look numbers up have to expect an empty
// one.
std::vector<std::string> splitMembers(const std::string& members) {
    std::vector<std::string> out;
    if (members.empty()) {
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t semicolon = members.find(';', pos);
        // For the last part npos itself is passed as the length, which makes substr take
        // everything that is left.
        out.push_back(
            members.substr(pos, semicolon == std::string::npos ? semicolon : semicolon - pos));
        if (semicolon == std::string::npos) {
            return out;
        }
        pos = semicolon + 1;
    }
}

// Compares whole numbers, not substrings: "12" is not a member of "112;120". An empty number never
// counts as a member, even where the list has an empty part.
bool hasMember(const std::string& members, const std::string& number) {
    const std::vector<std::string> list = splitMembers(members);
    return !number.empty() && std::find(list.begin(), list.end(), number) != list.end();
}

// Appends at the end and does not look for duplicates; a caller that must keep numbers unique asks
// hasMember first. The first member gets no leading semicolon, which splitMembers would turn into
// an empty number.
std::string withMember(const std::string& members, const std::string& number) {
    return members.empty() ? number : members + ";" + number;
}

engine::EngineBuild Engine::build() const {
    engine::EngineBuild b;
    b.titleStringId = kTitleId;
    b.helpContext = byBuild(engine::kHelpFaxAddressBook, engine::kHelpEmailAddressBook);
    b.closeQuestionTextId = byBuild(lang::kStringFaxAddressBookChangedQuestion,
                                    lang::kStringEmailAddressBookChangedQuestion);
    b.columnSection = byBuild("Display_Item_Info_Fax", "Display_Item_Info_EMail");
    // The keys and the fields on the next line run in parallel: position 0 is the number, 1 the
    // name, 2 the fax number or e-mail address. sortListByColumn uses the same column order, so a
    // change here has to be made there too.
    b.columnKeys = {"ID", "Name", byBuild("FaxNumber", "EMailAddress")};
    b.columnFields = {kFieldNumber, kFieldName, kFieldValue};
    // The stores hold records of this size, and item() casts their entries to ADDRESS_ITEM on the
    // strength of it.
    b.itemRecordSize = sizeof(ADDRESS_ITEM);
    return b;
}

// Any store or index out of range gives nullptr, so the negative result of a failed findItemById
// can be passed straight in and only the pointer tested. The pointer leads into the store itself:
// writing through it changes the stored item.
ADDRESS_ITEM* Engine::item(Framework& fw, int store, int index) {
    if (store < 0 || store > engine::kStoreVerify || index < 0 ||
        index >= fw.itemStores().store(store).count) {
        return nullptr;
    }
    return reinterpret_cast<ADDRESS_ITEM*>(fw.itemStores().store(store).item(index));
}

// ---- Limits -------------------------------------------------------------------------------------

bool Engine::loadAddressBookLimits(Framework& fw, int store) {
    if (store < 0 || store > engine::kStoreVerify) {
        return false;
    }
    // The limits file is named by the suite file for the model; both are read again only when the
    // model or either file is another than at the last read (a write puts a new file in its
    // place).
    const std::string model = fw.splitCommandLine().model;
    const std::optional<std::string> suiteFile =
        fw.settings().readFileIdentity(engine::Settings::kSuiteIni);
    auto limitsFile = [&](const std::string& file) {
        // A model without a limits file gets an empty identity rather than none, so that "no file"
        // compares equal to the last "no file" and does not cause a new read each time.
        return file.empty() ? std::optional<std::string>(std::string())
                            : fw.settings().readFileIdentity(file);
    };
    // An identity that cannot be read never equals the remembered one, so the files are then read
    // again on every call instead of trusting old limits.
    if (!suiteFile || *suiteFile != m_limits.suiteFile || model != m_limits.model ||
        limitsFile(m_limits.file) != m_limits.limitsFile) {
        // The whole cache is replaced first, because the identity of the limits file is looked up
        // under the name that readModelLimits has just put into m_limits.file. The two identities
        // are filled in here, as readModelLimits leaves them unset.
        m_limits = readModelLimits(fw, model);
        m_limits.suiteFile = suiteFile.value_or(std::string());
        m_limits.limitsFile = limitsFile(m_limits.file);
    }
    const ModelLimits& read = m_limits;
    // False tells that the model has no limits file; the ranges and limits of the store are then
    // left as they are.
    if (read.file.empty()) {
        return false;
    }
    // A range is taken only when both of its ends are given.
    if (!read.groupMin.empty() && !read.groupMax.empty()) {
        fw.itemStores().setGroupIdRange(read.groupMin, store, read.groupMax);
    }
    if (!read.itemMin.empty() && !read.itemMax.empty()) {
        fw.itemStores().setItemIdRange(read.itemMin, store, read.itemMax);
    }
    // The working store's text limits are given to the device store as well, while the number
    // ranges above are set for the given store alone. For any other store the second entry is -1
    // and is skipped.
    for (int s : {store, store == kStoreWorking ? engine::kStoreDevice : -1}) {
        if (s < 0) {
            continue;
        }
        // The positions follow the order in which readModelLimits fills the array: group name,
        // item name, value. A negative number from the file is raised to 0.
        fw.itemStores().store(s).limits[kGroupNameLimit] = std::max(read.limits[0], 0);
        fw.itemStores().store(s).limits[kItemNameLimit] = std::max(read.limits[1], 0);
        fw.itemStores().store(s).limits[kValueLimit] = std::max(read.limits[2], 0);
    }
    return true;
}

Engine::ModelLimits Engine::readModelLimits(Framework& fw, const std::string& model) {
    ModelLimits read;
    read.model = model;
    read.file = fw.settings().defIniFileName(model);
    // Without a file only the model is set; the empty file name is what loadAddressBookLimits
    // recognizes this case by.
    if (read.file.empty()) {
        return read;
    }
    read.groupMin = fw.settings().iniString(read.file, kDefSection, "GroupMinID", 16);
    read.groupMax = fw.settings().iniString(read.file, kDefSection, "GroupMaxID", 16);
    read.itemMin = fw.settings().iniString(read.file, kDefSection, "ItemMinID", 16);
    read.itemMax = fw.settings().iniString(read.file, kDefSection, "ItemMaxID", 16);
    read.limits = {fw.settings().iniInt(read.file, kDefSection, "GroupNameMax", 0),
                   fw.settings().iniInt(read.file, kDefSection, "ItemNameMax", 0),
                   fw.settings().iniInt(read.file, kDefSection, kValueMaxKey, 0)};
    return read;
}

void Engine::clearItemStores(Framework& fw) {
    // The limits are put back after the stores are initialized, not before. The device store needs
    // no call of its own, since the working store's call covers its text limits. The second call
    // normally finds the files unchanged and applies the values already read.
    fw.itemStores().initItemStores();
    loadAddressBookLimits(fw, kStoreWorking);
    loadAddressBookLimits(fw, kStoreImport);
}

int Engine::freeGroupNumbers(Framework& fw, int store, std::string* out, int exceptIndex) {
    // The framework's list excepts nothing: the excepted group's number is put back in order.
    ADDRESS_ITEM* except = item(fw, store, exceptIndex);
    // No valid index (such as -1), an entry, or a group already marked deleted leaves nothing to
    // except, so the plain list is right.
    if (!except || except->header.kind != engine::kItemKindGroup || except->header.deleted) {
        return fw.itemStores().freeGroupNumbers(store, out);
    }
    // While the group is marked deleted its number counts as free, and the framework sorts it in
    // with the others. Restoring 0 is correct because a group that was already deleted has
    // returned above; an early exit added between these lines would leave the group deleted.
    except->header.deleted = 1;
    const int free = fw.itemStores().freeGroupNumbers(store, out);
    except->header.deleted = 0;
    return free;
}

// ---- Fields -------------------------------------------------------------------------------------

std::string Engine::itemFieldText(Framework& fw, int store, int index, int field, int* image) {
    std::string unused;
    // The view is copied into a string at once, so the caller's text does not depend on the
    // record. It can be dereferenced unchecked because itemFieldView gives a view, possibly an
    // empty one, on every path.
    return std::string(*itemFieldView(fw, store, index, field, image, unused));
}

// Every field is a text of the record: the list builds copy it from there.
std::optional<std::string_view> Engine::itemFieldView(Framework& fw, int store, int index,
                                                      int field, int* image, std::string&) {
    // The returned view points into the stored record and holds only as long as that record is
    // neither changed nor moved. An unknown item or field gives an empty view, not nullopt.
    const ADDRESS_ITEM* it = item(fw, store, index);
    if (!it || field < 0) {
        return std::string_view();
    }
    // One field of the record serves two purposes: value holds an entry's number or address, but a
    // group's member list. So kFieldValue is empty for a group and kFieldMembers is empty for an
    // entry.
    const bool group = it->header.kind == engine::kItemKindGroup;
    switch (field) {
    case kFieldNumber:
        // Only the number field sets the image; for the other fields the caller's variable keeps
        // what it held.
        if (image) {
            *image = group ? kImageGroup : kImageEntry;
        }
        return viewOf(it->header.id, sizeof it->header.id);
    case kFieldName:
        return viewOf(it->name, sizeof it->name);
    case kFieldValue:
        return group ? std::string_view() : viewOf(it->value, sizeof it->value);
    case kFieldMembers:
        return group ? viewOf(it->value, sizeof it->value) : std::string_view();
    default:
        return std::string_view();
    }
}

// Gives direct access to the member list inside the record, or nullptr for an item that is no
// group. The cast requires that the header belongs to a whole ADDRESS_ITEM; a header standing
// alone must not be passed.
char* Engine::groupMembers(Framework&, engine::ItemHeader& group) {
    return group.kind == engine::kItemKindGroup ? reinterpret_cast<ADDRESS_ITEM&>(group).value
                                                : nullptr;
}

// ---- Sorting ------------------------------------------------------------------------------------

void Engine::sortListAgain(Framework& fw) {
    // A negative column means that the list is not sorted. Passing true for again keeps the
    // direction, where a plain call would reverse the list.
    const int column = fw.itemStores().store(kStoreWorking).sortedColumn;
    if (column >= 0) {
        sortListByColumn(fw, column, true);
    }
}

void Engine::sortListByColumn(Framework& fw, int column, bool again) {
    engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    // This return comes before the direction is flipped, so sorting a list of one item leaves the
    // flag as it was. The column bound also guards the index into sortFlag below.
    if (column < 0 || column >= engine::kSortFlagCount || working.count < 2) {
        return;
    }
    // The column's text (at most 63 characters), then the item's identity (its kind and
    // number): equal texts keep a fixed order, and every item's key differs, so the order is
    // the one any sort gives.
    engine::RowKeys keys(static_cast<size_t>(working.count));
    for (int i = 0; i < working.count; ++i) {
        const ADDRESS_ITEM& it = *item(fw, kStoreWorking, i);
        // The kind may take up to 16 of the 32 bytes, which leaves at least 16 for the number. If
        // the id field of the header grows beyond that, this buffer has to grow with it.
        char identity[32];
        char* end = std::to_chars(identity, identity + 16, it.header.kind).ptr;
        const size_t idLength = ::strnlen(it.header.id, sizeof it.header.id);
        std::memcpy(end, it.header.id, idLength);
        const std::string_view identityText(identity,
                                            static_cast<size_t>(end - identity) + idLength);
        std::string_view text;
        switch (column) {
        case 0:
            // The number column sorts by kind first and by number within each kind, because the
            // kind's digits stand in front: kind 1 with number "007" gives "1007".
            text = identityText;
            break;
        case 1:
            text = std::string_view(it.name, ::strnlen(it.name, sizeof it.name));
            break;
        default:
            // Every column after the name sorts by the value field, which for a group is its
            // member list, although itemFieldView shows no value for groups.
            text = std::string_view(it.value, ::strnlen(it.value, sizeof it.value));
            break;
        }
        keys.addText(text.substr(0, 63));
        keys.addText(identityText);
        keys.endRow();
    }
    // Each column remembers its own direction. A fresh sort flips it, so sorting by the same
    // column twice reverses the list, and a flag that was false gives ascending order first.
    bool& ascending = working.sortFlag[static_cast<size_t>(column)];
    if (!again) {
        ascending = !ascending;
    }
    engine::reorderItems(working, keys.order(ascending));
}

// ---- Merging ------------------------------------------------------------------------------------

bool Engine::mergeItemIntoStore(Framework& fw, engine::StoreMerge& merge, ADDRESS_ITEM& record,
                                bool withMembers) {
    // On success m_lastMerged holds the number the record is found under. The record is the
    // caller's and is changed here: its state flags, its number when it is renumbered, and its
    // member list. False means that the user cancelled or that no place was left; whatever was
    // merged before that, a group's members included, stays in the store.
    const int store = merge.store();
    // Read only when an item would be replaced: most records replace none.
    auto replaceSilently = [&fw] {
        // When the import page or its check box is not found, nothing is replaced silently and the
        // user is asked.
        const engine::Control* replace =
            fw.pageTables().findPageControl(lang::kPageImport, lang::kControlKeepCheck);
        return replace && replace->checked;
    };
    const bool group = record.header.kind == engine::kItemKindGroup;
    // A group brings its members from the import store along, each merged first (it may get
    // another number there).
    if (withMembers && group) {
        // The group is looked up under the number it has in the import store, so this must come
        // before the loop below, which may give the record another one.
        const int source = fw.itemStores().findItemById(kStoreImport, numberOf(record));
        if (source >= 0) {
            const ADDRESS_ITEM& imported = *item(fw, kStoreImport, source);
            std::string members;
            for (const std::string& number :
                 splitMembers(textOf(imported.value, sizeof imported.value))) {
                const int entry = fw.itemStores().findItemById(kStoreImport, number);
                if (number.empty() || entry < 0 ||
                    item(fw, kStoreImport, entry)->header.kind != engine::kItemKindEntry) {
                    // A member the file does not hold stays when the list holds it; one that
                    // exists nowhere drops out.
                    const ADDRESS_ITEM* there =
                        item(fw, store, fw.itemStores().findItemById(store, number));
                    if (!number.empty() && there && !there->header.deleted &&
                        there->header.kind == engine::kItemKindEntry &&
                        !hasMember(members, number)) {
                        members = withMember(members, number);
                    }
                    continue;
                }
                // A copy is merged because the merge may renumber it and resets its flags; the
                // import store keeps its original. With withMembers false the recursion ends after
                // this one level.
                ADDRESS_ITEM member = *item(fw, kStoreImport, entry);
                if (!mergeItemIntoStore(fw, merge, member, false)) {
                    return false;
                }
                // The member's number after the merge (it may have been renumbered).
                members = withMember(members, m_lastMerged);
            }
            setText(record.value, sizeof record.value, members);
        }
    }
    // Each pass tries to store the record under its current number; renumbering starts another
    // pass. A record numbered 3 that meets a different 3 and is not to replace it gets, say, the
    // free number 8, and the second pass finds no item 8 and adds it.
    for (;;) {
        // The flags are set again on each pass and describe a new item. Where the record takes the
        // place of an existing one, overwrite turns that into a changed item after the copy, since
        // the copy brings the record's header along.
        record.header.added = 1;
        record.header.changed = 0;
        record.header.deleted = 0;
        const std::string firstFree =
            merge.freeNumber(group ? engine::kItemKindGroup : engine::kItemKindEntry);
        auto renumber = [&]() { setText(record.header.id, sizeof record.header.id, firstFree); };
        const std::string number = numberOf(record);
        const int existing = fw.itemStores().findItemById(store, number);
        bool stored = false;
        if (existing >= 0) {
            ADDRESS_ITEM& there = *item(fw, store, existing);
            auto overwrite = [&] {
                there = record;
                there.header.added = 0;
                there.header.changed = 1;
                there.header.deleted = 0;
            };
            // A deleted item still occupies its number but holds nothing the user wants to keep,
            // so it is replaced without a question.
            if (there.header.deleted) {
                overwrite();
                m_lastMerged = number;
                return true;
            }
            // An identical item is left untouched and reported as merged, which spares the user a
            // pointless question.
            if (fw.itemStores().isItemUnchanged(record.header, store)) {
                m_lastMerged = number;
                return true;
            }
            // Silent replacement is treated as the answer Yes, so both cases share one branch
            // below.
            int answer = platform::ui::kIdYes;
            if (!replaceSilently()) {
                answer = fw.messageBoxText(
                    lang::kStringConfirm,
                    engine::Settings::formatText(
                        fw.languageModules().string(lang::kStringReplaceItemQuestion), number),
                    platform::ui::kMbYesNoCancel | platform::ui::kMbIconInformation);
            }
            // Cancel ends more than this record: when a member was being merged, the false travels
            // up and the group itself is not stored either.
            if (answer == platform::ui::kIdCancel) {
                return false;
            }
            if (answer == platform::ui::kIdYes) {
                overwrite();
                stored = true;
            } else {
                if (firstFree.empty()) {
                    fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber);
                    return false;
                }
                renumber();
                continue;
            }
        } else {
            // This holds for a record with a number of its own too: once the merge has no free
            // number left for this kind, nothing new is added.
            if (firstFree.empty()) {
                fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber);
                return false;
            }
            // The new number is stored on the next pass, which looks it up like any other instead
            // of adding it unchecked.
            if (number.empty()) {
                renumber();
                continue;
            }
            if (!fw.itemStores().addItem(record.header, store)) {
                fw.showWarning(lang::kStringWarning,
                               lang::kStringNoFreeEntryNumber); // the store is full
                return false;
            }
            stored = true;
        }
        m_lastMerged = number;
        // An entry merged while the list shows a group joins that group.
        engine::ItemStore& target = fw.itemStores().store(store);
        // Only entries join, since a member list names entries and not groups. When the shown
        // group cannot be found, item() gives nullptr and the entry is simply stored without a
        // group.
        if (stored && !group && !target.atRoot()) {
            const int g = fw.itemStores().findItemById(store, target.currentGroup);
            ADDRESS_ITEM* groupItem = item(fw, store, g);
            if (groupItem && groupItem->header.kind == engine::kItemKindGroup) {
                const std::string members = textOf(groupItem->value, sizeof groupItem->value);
                if (!hasMember(members, number)) {
                    setText(groupItem->value, sizeof groupItem->value, withMember(members, number));
                    // A group that is itself new stays marked as added; only one that was there
                    // before turns into a changed item.
                    if (!groupItem->header.added) {
                        groupItem->header.changed = 1;
                    }
                }
            }
        }
        return true;
    }
}

// ---- The item pages -----------------------------------------------------------------------------

void Engine::renameMemberInGroups(Framework& fw, const std::string& from, const std::string& to) {
    // Goes through all groups of the working store that are not deleted and rewrites the member
    // lists that name the old number. Groups that do not name it keep both their text and their
    // flags.
    const engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    for (int i = 0; i < working.count; ++i) {
        ADDRESS_ITEM& group = *item(fw, kStoreWorking, i);
        if (group.header.kind != engine::kItemKindGroup || group.header.deleted) {
            continue;
        }
        const std::string members = textOf(group.value, sizeof group.value);
        if (!hasMember(members, from)) {
            continue;
        }
        // The entry keeps its place in the list; a group that names the new number already
        // keeps that one.
        const bool holdsNew = hasMember(members, to);
        std::string renamed;
        // Renaming 5 to 7 turns "1;5;9" into "1;7;9". In "1;5;7" the new number is already there,
        // so 5 just drops out and "1;7" remains, with no duplicate.
        for (const std::string& member : splitMembers(members)) {
            if (member != from) {
                renamed = withMember(renamed, member);
            } else if (!holdsNew) {
                renamed = withMember(renamed, to);
            }
        }
        setText(group.value, sizeof group.value, renamed);
        if (!group.header.added) {
            group.header.changed = 1;
        }
    }
}

// The page is gathered in a local record and checked step by step, each refusal showing a message
// and returning false. The working store is changed only after the last of these checks, from the
// renumbering on, so a refused page leaves its items as they were.
bool Engine::saveItemPage(Framework& fw, Replies* replies, int pageId) {
    if (pageId != lang::kPageEntry && pageId != lang::kPageGroup) {
        return false;
    }
    // Zeroing the record starts all state flags at 0 and leaves no stray bytes in fields that are
    // not set below.
    ADDRESS_ITEM record{};
    auto value = [&](int controlId) {
        // A missing control and one without a text both read as empty, so the checks below need no
        // separate case for them.
        engine::Control* c = fw.pageTables().findPageControl(pageId, controlId);
        return c ? c->valueText.value_or(std::string()) : std::string();
    };
    const std::string name = value(lang::kControlNameEdit);
    // A value the record cannot hold whole is refused, never cut.
    if (name.size() >= sizeof record.name) {
        fw.commands().showValueTooLong(lang::kStringAddressColumnName, sizeof record.name);
        return false;
    }
    setText(record.name, sizeof record.name, name);
    std::string members;
    if (pageId == lang::kPageEntry) {
        record.header.kind = engine::kItemKindEntry;
        if (value(lang::kControlValueEdit).size() >= sizeof record.value) {
            fw.commands().showValueTooLong(byBuild(lang::kStringAddressColumnFaxNumber,
                                                   lang::kStringAddressColumnEmailAddress),
                                           sizeof record.value);
            return false;
        }
        setText(record.value, sizeof record.value, value(lang::kControlValueEdit));
    } else {
        record.header.kind = engine::kItemKindGroup;
        if (engine::Control* list =
                fw.pageTables().findPageControl(lang::kPageGroup, lang::kControlMemberList)) {
            for (const engine::ControlRow& row : list->rows) {
                // The first cell is where addListRowForItem puts the number, so the member list is
                // built from the rows in the order the page shows them.
                members = withMember(members, listRowCell(row, 0));
            }
        }
        if (members.size() >= sizeof record.value) {
            fw.showWarning(lang::kStringWarning,
                           lang::kStringValueNotValid); // more members than the list holds
            return false;
        }
        setText(record.value, sizeof record.value, members);
    }
    engine::Control* combo = fw.pageTables().findPageControl(pageId, lang::kControlNumberCombo);
    // The combo carries two numbers: valueText is the one to store the item under, text.fixedText
    // the one it had before. They differ when the user has renumbered the item; an empty former
    // number means there is nothing to replace.
    const std::string number = combo ? combo->valueText.value_or(std::string()) : std::string();
    const std::string before =
        combo ? combo->text.fixedText.value_or(std::string()) : std::string();
    // Commas and quotes are quoted in the device's rows; what would end a row or the job is
    // refused.
    auto rowSafe = [](const std::string& text) {
        return text.find_first_of("\r\n\f\x1b") == std::string::npos;
    };
    if (!rowSafe(name) ||
        (pageId == lang::kPageEntry && !rowSafe(value(lang::kControlValueEdit)))) {
        fw.messageBoxText(lang::kStringWarning,
                          engine::Settings::formatText(
                              fw.languageModules().string(lang::kStringValueHoldsRowBreak),
                              fw.languageModules().string(lang::kStringAddressColumnName)),
                          platform::ui::kMbOk | platform::ui::kMbIconWarning);
        return false;
    }
    if (number.empty()) {
        fw.showWarning(lang::kStringWarning,
                       lang::kStringNoFreeEntryNumber); // no free number to store the item under
        return false;
    }
    setText(record.header.id, sizeof record.header.id, number);
    // The rules a file's records meet too: the model's limits and the device's record.
    engine::CsvFiles::ListFault why;
    // Needs the finished record, with kind, number, name and value all set, and so comes last of
    // the checks. A fault in a record field brings the values for its message along; any other
    // fault gets the general warning.
    if (!pageRulesHold(fw, record, &why)) {
        if (why.reasonId == engine::kFaultRecordField) {
            fw.messageBoxText(lang::kStringWarning,
                              engine::Settings::formatText(
                                  fw.languageModules().string(engine::kValueTooLongId), why.values),
                              platform::ui::kMbOk | platform::ui::kMbIconWarning);
        } else {
            fw.showWarning(lang::kStringWarning, lang::kStringValueNotValid);
        }
        return false;
    }
    engine::ItemStore& working = fw.itemStores().store(kStoreWorking);
    // A renumbered item is taken out under its old number before the record goes in under the new
    // one, or the list would show both. The selection is dropped because it refers to the old
    // item. For an entry the groups are updated as well; a group is in no member list, so its new
    // number needs no such step.
    if (number != before && !before.empty() &&
        fw.itemStores().findItemById(kStoreWorking, before) >= 0) {
        fw.itemStores().markItemState(kStoreWorking, 2, -1, before);
        working.selected = -1;
        if (pageId == lang::kPageEntry) {
            renameMemberInGroups(fw, before, number);
        }
    }
    record.header.changed = 1;
    if (!fw.itemStores().addItem(record.header, kStoreWorking)) {
        fw.showWarning(lang::kStringWarning, lang::kStringNoFreeEntryNumber); // the store is full
        return false;
    }
    fw.itemStores().reconcileItemStates();
    fw.menuBar().postMenuState(replies);
    fw.mainWindow().postStatusText(-1, replies);
    if (pageId == lang::kPageEntry) {
        // The group's record is not touched here. The new row in the member list is enough,
        // because saving the group page collects the members from that list. A number that already
        // has a row is not added twice.
        if (fw.pageTables().isPageOpen(lang::kPageGroup)) {
            // The entry was made from the group page: it joins the group's lists.
            for (int listId : {lang::kControlAllList, lang::kControlMemberList}) {
                if (engine::Control* list =
                        fw.pageTables().findPageControl(lang::kPageGroup, listId)) {
                    addListRowForItem(*list, number, name, value(lang::kControlValueEdit),
                                      kImageEntry, kStoreWorking);
                }
            }
            fw.pages().postPageMessage(lang::kPageGroup, ENGINE_MSG_UPDATE_DIALOG, nullptr,
                                       std::nullopt, replies);
        } else if (!working.atRoot()) {
            const int g = fw.itemStores().findItemById(kStoreWorking, working.currentGroup);
            ADDRESS_ITEM* groupItem = item(fw, kStoreWorking, g);
            if (groupItem && groupItem->header.kind == engine::kItemKindGroup) {
                const std::string current = textOf(groupItem->value, sizeof groupItem->value);
                if (!hasMember(current, number)) {
                    // The group is changed in a copy and stored through addItem, and the item
                    // states are reconciled once more because this second record came after the
                    // first reconciliation. An entry that is already a member changes nothing.
                    ADDRESS_ITEM changed = *groupItem;
                    setText(changed.value, sizeof changed.value, withMember(current, number));
                    changed.header.changed = 1;
                    fw.itemStores().addItem(changed.header, kStoreWorking);
                    fw.itemStores().reconcileItemStates();
                }
            }
        }
    }
    // The refresh comes last, after the entry and any change to its group, so the list shows both.
    return fw.mainWindow().postListRefresh(replies);
}

} // namespace addrbook
