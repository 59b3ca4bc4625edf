// The engine's store part: the item stores (the device copy, the working store, the import store
// and the store a write is read back into) with their id ranges, choice lists, current group and
// selection, the one-level group tree under "ROOT_PLACE", free numbers, the mapping of list rows
// to items and its index while a list is built, the search, the reconcile with the device copy,
// the column sort, and the merges running on each store. A Framework owns one
// (Framework::itemStores()); the group members and the field texts of the items are the engine's
// (EngineHooks::groupMembers, EngineHooks::itemFieldText), and what the list shows of a change is
// the framework's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records.h"

namespace engine {

class Framework;
class StoreMerge;

class ItemStores {
public:
    // The 512-byte member text of a group item (nullptr for engines without groups).
    using GroupMembers = std::function<char*(ItemHeader& group)>;
    // The text of one item field; field 0 also sets the row image.
    using FieldText = std::function<std::string(int store, int index, int field, int* image)>;
    ItemStores(GroupMembers groupMembers, FieldText fieldText)
        : m_groupMembers(std::move(groupMembers)), m_fieldText(std::move(fieldText)) {}
    ItemStores(const ItemStores&) = delete;
    ItemStores& operator=(const ItemStores&) = delete;

    // Every store as a freshly loaded library holds it: empty, capacity records of recordSize
    // bytes.
    void reset(size_t recordSize, int capacity);

    ItemStore& store(int index) { return m_stores[static_cast<size_t>(index)]; }
    const ItemStore& store(int index) const { return m_stores[static_cast<size_t>(index)]; }
    // Clears the three stores, their ranges and choice lists with them, and what their last
    // device reads did not take.
    void initItemStores();
    void initImportItemStore();
    void setItemIdRange(const std::string& minId, int store, const std::string& maxId);
    void setGroupIdRange(const std::string& minId, int store, const std::string& maxId);
    void setItemDefValue(int list, int store, const std::string& text);
    int countItemDefChoices(int store, int list) const;
    // Adds or replaces an item (see the store rules); false when refused (a full store).
    bool addItem(const ItemHeader& record, int store);
    // Adds a copy of another store's item (its first sourceSize bytes, the rest of a longer
    // record zero) as a new item numbered id, marked added; an id the store holds already is left
    // as it is. false when refused (a full store).
    bool addCopy(const ItemHeader& source, size_t sourceSize, const std::string& id, int store);
    bool isItemUnchanged(const ItemHeader& record, int store);
    int findItemById(int store, const std::string& id) const;
    void markItemState(int store, int state, int index, const std::string& id);
    bool isItemInGroup(int index, int store, const std::string& group);
    // isItemInGroup of every item of a store, the group's members read once.
    std::vector<bool> itemsInGroup(int store, const std::string& group);
    int countEntriesInGroup(int store, const std::string& group);
    void removeMemberFromGroups(int store, const std::string& entryId);
    int freeGroupNumbers(int store, std::string* out);
    int freeEntryNumbers(int store, std::string* out, int ignoreIndex);
    // The item indexes of the current group's rows in store order (the ".." row not included):
    // every live item at the root, the group's live member entries inside a group.
    std::vector<int> currentGroupRows(int store);
    int countItemsInCurrentGroup(int store);
    int itemIndexOfRow(int store, int row);
    void setSelectedRow(int store, int shellRow);
    int selectedRow(int store);
    // Where the selection stands among the current group's rows: its id, and the ids of the rows
    // shown below it and then of those above it, nearest first. After the store is filled anew
    // (from the device), selectPlace selects the same item again, or else the nearest of those
    // neighbours still shown; nothing when none is.
    struct SelectionPlace {
        std::string id;
        std::vector<std::string> neighbours;
    };
    SelectionPlace selectionPlace(int store);
    void selectPlace(int store, const SelectionPlace& place);
    // Enters the selected group (at the root) or leaves the group (its ".." row, shell row 0);
    // false when the row does neither. The selection is cleared, and the working store's column
    // sort starts afresh.
    bool changeCurrentGroup(int store, int shellRow);
    bool findItemByText(int store, const std::string& text);
    void reconcileItemStates();
    // Sorts the working store by an item field, the other way than its last sort by that field;
    // again: the same way as that sort (a refill keeps the order the user chose).
    void sortListByColumn(int field, bool again = false);
    // Live (not deleted) entries and groups, and items carrying a change mark.
    int countLiveItems(int store, int kind);
    int countChangedItems(int store);
    // The merge running on a store (nullptr none).
    StoreMerge* merging(int store) const;

    // ---- What a read of the device's list did not take (cleared with the store)

    // A member of a group on the device that the group read from the list does not hold.
    struct UntakenMember {
        std::string group;  // the group's number
        std::string member; // the member as the device lists it
        int reasonId = 0;   // kStringMemberNumberOutside (the store's entry range) or
                            // kStringMemberNotEntryNumber
    };
    struct UnreadRows {
        int deviceRows = 0;         // rows of the device's list
        int unread = 0;             // of them, the rows the store does not hold
        std::map<int, int> reasons; // reason (kUnread*) -> rows
        std::vector<UntakenMember> members;
    };
    // A parser of a device list reports each row it refuses, with its reason.
    void noteUnreadRow(int store, int reasonId);
    // A parser of a device list reports each member it leaves out of a group it takes.
    void noteUntakenMember(int store, UntakenMember member);
    // An engine whose device list comes cut to what the list holds gives the number of rows the
    // device has.
    void setDeviceRowCount(int store, int rows);
    const UnreadRows& unreadRows(int store) const {
        return m_unread[static_cast<size_t>(store >= 0 && store <= kStoreVerify ? store : 0)];
    }

private:
    // The framework and its device operations count what a read did not take into m_unread.
    friend class Framework;
    friend class DeviceOperations;
    friend class MainWindow;
    friend class StoreMerge;
    friend class ListRowIndex;
    // The rows of the store's current group from the row index of the list being built; nullptr
    // when no list is being built.
    const std::vector<int>* indexedRows(int store);
    // The member tokens of a store's group; nothing when the group is not there or has no member
    // text.
    std::optional<std::vector<std::string>> groupTokens(int store, const std::string& group);
    // The slot a new item of a store goes into, and the step that counts it once it is written.
    ItemHeader* openSlot(int store, bool moveSelection);
    void slotFilled(int store);
    // The record at from, or a copy of its size bytes when it lies in one of the stores.
    const std::byte* outsideStores(const std::byte* from, size_t size);

    GroupMembers m_groupMembers;
    FieldText m_fieldText;
    // The three stores, and the store a write is read back into.
    std::array<ItemStore, kStoreCount + 1> m_stores;
    // The merge running on each store.
    std::array<StoreMerge*, kStoreCount + 1> m_merges = {};
    // While a list is built: the rows of each store's current group, found at their first use.
    int m_rowIndexDepth = 0;
    std::array<std::optional<std::vector<int>>, kStoreCount + 1> m_rowIndex;
    // What each store's last device read did not take.
    std::array<UnreadRows, kStoreCount + 1> m_unread;
};

// Puts a store's first order.size() items in an order: the item at k becomes the one that was
// at order[k] (a permutation of 0 .. order.size() - 1). The selection follows its item (-1 when
// it was none of them).
void reorderItems(ItemStore& store, const std::vector<int>& order);

// ---- Merging many records into a store ----------------------------------------------------------

// One merge of many records into a store (an import's "take all rows", a file read into the
// import store), in time linear in the records and the store. The store's ids are indexed once,
// and the numbers its live items use are found once, at the first freeNumber of their kind. While
// the merge lives, ItemStores::findItemById of the store looks ids up in that index,
// ItemStores::addItem puts each record it inserts behind the store's items instead of moving them
// all, and freeNumber gives the lowest free number of a kind in one step. When the merge ends
// (finish or the destructor) the records inserted go in front of the store's items, the newest
// first, and the selection follows its item: the store is then as one addItem after the other
// leaves it. While a merge lives, items enter the store only through addItem, none leaves it, no
// live item is deleted, and an id changed in place is followed by reindex; the order of the items
// is the merge's own until it ends. A merge of a store that is only read (the import store during
// a take-over) serves its look-ups alone. A merge opened while one runs on the store joins it.
// Merges run on the user-interface thread.
class StoreMerge {
public:
    StoreMerge(ItemStores& stores, int store);
    // A merge on a store of the Framework's item stores.
    StoreMerge(Framework& fw, int store);
    ~StoreMerge();
    StoreMerge(const StoreMerge&) = delete;
    StoreMerge& operator=(const StoreMerge&) = delete;

    int store() const { return m_store; }
    // The lowest free id of a kind (kItemKindEntry, kItemKindGroup), as freeEntryNumbers and
    // freeGroupNumbers list it first; empty when the range has no free number or is not set.
    std::string freeNumber(int kind);
    // Whether an id is a number of the kind's range that no item of the store holds.
    bool isFreeNumber(const std::string& id, int kind);
    // The store position an item's index will have once the merge has ended (the index itself
    // when no merge runs).
    int finalPosition(int index) const;
    // Indexes the store's ids again after the caller changed one in place.
    void reindex();
    // Puts the inserted records in front, newest first, and ends the merge.
    void finish();

private:
    friend class ItemStores;

    // Open addressing over the store's item indexes by id (kept at most half full); an id's
    // slot holds its first item.
    struct IdIndex {
        struct Slot {
            int index = -1;
            uint32_t hash = 0;
        };
        std::vector<Slot> slots;
        size_t used = 0;
    };
    // The numbers of one kind's range from its low end, as far as the free ones can reach (the
    // store holds at most capacity items, so one of the first capacity + 1 numbers is free).
    struct Numbers {
        bool built = false; // found at the first freeNumber of the kind
        bool valid = false;
        char prefix = '#';
        int low = 0;
        int high = -1;
        int digits = 2;
        std::vector<unsigned char> used; // numbers low, low + 1, ... live items use
        int next = 0;                    // no number below low + next is free
        std::string offered;             // the last id freeNumber gave: number low + next
    };

    int find(std::string_view id) const;
    // Indexes the item just put at index (behind the items the merge started with).
    void appended(int index);
    void indexItem(int index);
    void placeInIndex(int index, uint32_t hash);
    void noteNumber(int index);
    Numbers& numbersOf(int kind);

    ItemStores& m_stores;
    int m_store;
    StoreMerge* m_joined = nullptr; // the merge already running on the store
    bool m_open = false;
    int m_base = 0;      // items the store held when the merge began
    int m_selected = -1; // the selection when the merge began
    IdIndex m_index;
    std::array<Numbers, 2> m_numbers; // by kind
};

// While one lives, the rows of each store's current group are found once, at their first use,
// and every row count, row cell and selected row the stores give is read from them: a list is
// built in time linear in its rows. A list refresh builds its list inside one; the stores do not
// change while it lives. Scopes may nest.
class ListRowIndex {
public:
    explicit ListRowIndex(ItemStores& stores);
    // A row index of the Framework's item stores.
    explicit ListRowIndex(Framework& fw);
    ~ListRowIndex();
    ListRowIndex(const ListRowIndex&) = delete;
    ListRowIndex& operator=(const ListRowIndex&) = delete;

private:
    ItemStores& m_stores;
};

} // namespace engine
