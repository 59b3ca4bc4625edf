// The store part (ItemStores): the device copy, the working store and the import store, their id
// ranges and choice lists, the one-level group tree under "ROOT_PLACE", free numbers, the mapping
// of list rows to items and its index while a list is built, the search, the reconcile with the
// device copy, the column sort, and merges of many records; and the Framework's steps that reach
// beyond the stores (what the last reads did not take, the ".." row's text, the messages of a
// group change).
#include "engine/item-stores.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "engine/framework.h"
#include "engine/sort-keys.h"
#include "lang/ids.h"
#include "tools/text.h"

namespace engine {
namespace {

constexpr size_t kIdSize = sizeof(ItemHeader::id);

// The number after an id's first character; nothing when it is not a decimal number.
std::optional<int> idNumber(const std::string& id) {
    if (id.size() < 2) {
        return std::nullopt;
    }
    int value = 0;
    if (!ChangeAsciiToBinEx(id.c_str() + 1, static_cast<int>(id.size() - 1), &value)) {
        return std::nullopt;
    }
    return value;
}

int rangeSize(const std::string& minId, const std::string& maxId) {
    auto low = idNumber(minId);
    auto high = idNumber(maxId);
    if (!low || !high || *high < *low) {
        return 0;
    }
    return *high - *low + 1;
}

// The ";"-separated tokens of a member text.
std::vector<std::string> tokens(const char* members) {
    std::vector<std::string> out;
    std::string text(members, ::strnlen(members, ENGINE_TEXT_SIZE));
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > pos) {
            out.push_back(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

// A member token names the entry when it is the entry's id, or the id without its first
// character.
bool tokenNames(const std::string& token, const std::string& id) {
    return token == id || (id.size() > 1 && token == id.substr(1));
}

// Empties a store. Its records are not zero-filled: the slots from count on hold no item and
// nothing reads them, and every insert (addItem, a merge) writes its record whole, so emptying a
// full store costs nothing where a fill would write it all (megabytes in a large store) only to
// have the next import write it again.
void clearStore(ItemStore& s, bool keepLimits) {
    s.count = 0;
    s.selected = -1;
    s.sortFlag.fill(true);
    s.sortedColumn = -1;
    s.currentGroup = kRootPlace;
    if (!keepLimits) {
        s.groupMinId.clear();
        s.groupMaxId.clear();
        s.itemMinId.clear();
        s.itemMaxId.clear();
        s.groupCapacity = s.itemCapacity = 0;
        s.limits.fill(0);
        for (std::string& list : s.defLists) {
            list.clear();
        }
    }
}

bool validStore(int store) {
    return store >= 0 && store <= kStoreVerify;
}

// An item's id as text, without a copy.
std::string_view idView(const ItemHeader& item) {
    return std::string_view(item.id, ::strnlen(item.id, kIdSize));
}

// Whether an item's id is a text: its bytes, then the end of the field or a NUL (a text with a
// NUL is no item's id).
bool idIs(const ItemHeader& item, std::string_view id) {
    if (id.size() > kIdSize) {
        return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
        if (item.id[i] != id[i] || id[i] == '\0') {
            return false;
        }
    }
    return id.size() == kIdSize || item.id[id.size()] == '\0';
}

uint32_t idHash(std::string_view id) {
    uint64_t hash = 1469598103934665603ull;
    for (char c : id) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// An item's id and its hash, in one pass over the field.
std::string_view hashedId(const ItemHeader& item, uint32_t* hash) {
    uint64_t h = 1469598103934665603ull;
    size_t length = 0;
    for (; length < kIdSize && item.id[length] != '\0'; ++length) {
        h = (h ^ static_cast<unsigned char>(item.id[length])) * 1099511628211ull;
    }
    *hash = static_cast<uint32_t>(h ^ (h >> 32));
    return std::string_view(item.id, length);
}

// The number range of one kind of a store: its ends and how its ids are written.
struct NumberRange {
    char prefix = '#';
    int low = 0;
    int high = -1;
    int digits = 2;

    // The id of number n: the prefix and n with at least digits digits ("#001"), as
    // "%c%0*d" writes it.
    std::string id(int64_t n) const {
        char text[48];
        char* start = text + sizeof text;
        uint64_t value = static_cast<uint64_t>(std::max<int64_t>(n, 0));
        do {
            *--start = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (text + sizeof text - start < digits && start > text + 1) {
            *--start = '0';
        }
        *--start = prefix;
        return std::string(start, static_cast<size_t>(text + sizeof text - start));
    }

    // The number of the range an id names when it is written as id() writes it; nothing for
    // any other id.
    std::optional<int> numberOf(std::string_view text) const {
        const size_t length = text.size();
        if (length < 2 || length > kIdSize || text[0] != prefix) {
            return std::nullopt;
        }
        // Fifteen digits at most: the value fits 64 bits without a check per digit.
        uint64_t value = 0;
        size_t zeros = 0; // leading zeros of the digits
        for (size_t i = 1; i < length; ++i) {
            const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
            if (digit > 9) {
                return std::nullopt;
            }
            zeros += (value == 0 && digit == 0 && i + 1 < length) ? 1 : 0;
            value = value * 10 + digit;
        }
        // Written as id() writes it: no more leading zeros than the padding to digits needs.
        const size_t written = length - 1;
        if ((written > static_cast<size_t>(digits) && zeros > 0) ||
            written < static_cast<size_t>(digits) || value < static_cast<uint64_t>(low) ||
            value > static_cast<uint64_t>(high)) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    }
};

// Group ids "Gnn", entry ids "#nn"; new numbers take the digits of the range's low end (at least
// two): "#001" in a range from "#001". Nothing when the range is not set.
std::optional<NumberRange> numberRange(const ItemStore& st, int kind) {
    const bool group = kind == kItemKindGroup;
    const std::string& minId = group ? st.groupMinId : st.itemMinId;
    auto low = idNumber(minId);
    auto high = idNumber(group ? st.groupMaxId : st.itemMaxId);
    if (!low || !high) {
        return std::nullopt;
    }
    return NumberRange{group ? 'G' : '#', *low, *high,
                       std::max(static_cast<int>(minId.size()) - 1, 2)};
}

} // namespace

// ---- Clearing, ranges and choice lists ----------------------------------------------------------

void ItemStores::reset(size_t recordSize, int capacity) {
    for (ItemStore& s : m_stores) {
        s = ItemStore{};
        s.recordSize = recordSize;
        s.capacity = capacity;
        s.records.assign(s.recordSize * static_cast<size_t>(s.capacity), std::byte{0});
        s.sortFlag.fill(true);
    }
}

void ItemStores::initItemStores() {
    for (int s = 0; s < kStoreCount; ++s) {
        clearStore(m_stores[static_cast<size_t>(s)], false);
        m_unread[static_cast<size_t>(s)] = UnreadRows{};
    }
}

void ItemStores::initImportItemStore() {
    clearStore(m_stores[kStoreImport], false);
    m_unread[kStoreImport] = UnreadRows{};
}

void ItemStores::noteUnreadRow(int store, int reasonId) {
    if (store >= 0 && store <= kStoreVerify) {
        ++m_unread[static_cast<size_t>(store)].reasons[reasonId];
    }
}

void ItemStores::noteUntakenMember(int store, UntakenMember member) {
    if (store >= 0 && store <= kStoreVerify) {
        m_unread[static_cast<size_t>(store)].members.push_back(std::move(member));
    }
}

void ItemStores::setDeviceRowCount(int store, int rows) {
    if (store >= 0 && store <= kStoreVerify) {
        m_unread[static_cast<size_t>(store)].deviceRows = rows;
    }
}

namespace {

// Sets an id range of a store (and of the device copy for the working store).
void setRange(ItemStores& stores, int s, const std::string& minId, const std::string& maxId,
              std::string ItemStore::*low, std::string ItemStore::*high, int ItemStore::*capacity) {
    if (!validStore(s)) {
        return;
    }
    for (int target : {s, s == kStoreWorking ? kStoreDevice : -1}) {
        if (target >= 0) {
            ItemStore& st = stores.store(target);
            st.*low = minId.substr(0, kIdSize - 1);
            st.*high = maxId.substr(0, kIdSize - 1);
            st.*capacity = rangeSize(st.*low, st.*high);
        }
    }
}

} // namespace

void ItemStores::setItemIdRange(const std::string& minId, int s, const std::string& maxId) {
    setRange(*this, s, minId, maxId, &ItemStore::itemMinId, &ItemStore::itemMaxId,
             &ItemStore::itemCapacity);
}

void ItemStores::setGroupIdRange(const std::string& minId, int s, const std::string& maxId) {
    setRange(*this, s, minId, maxId, &ItemStore::groupMinId, &ItemStore::groupMaxId,
             &ItemStore::groupCapacity);
}

void ItemStores::setItemDefValue(int list, int s, const std::string& text) {
    if (!validStore(s) || list < 0 || list >= kDefListCount) {
        return;
    }
    store(s).defLists[static_cast<size_t>(list)] = std::string(text.substr(0, kTextMax));
    if (s == kStoreWorking) {
        store(kStoreDevice).defLists[static_cast<size_t>(list)] =
            store(s).defLists[static_cast<size_t>(list)];
    }
}

int ItemStores::countItemDefChoices(int s, int list) const {
    if (!validStore(s) || list < 0 || list >= kDefListCount) {
        return 0;
    }
    std::string text = m_stores[static_cast<size_t>(s)].defLists[static_cast<size_t>(list)];
    text = text.substr(0, text.find(','));
    if (text.empty()) {
        return 0;
    }
    if (text.find('/') != std::string::npos) {
        return static_cast<int>(std::count(text.begin(), text.end(), '/')) + 1;
    }
    // A range a-b; either end may carry a leading minus. The ends are read as the engines read a
    // range's values; a count past an int is the largest one.
    size_t dash = text.find('-', 1);
    if (dash == std::string::npos) {
        return text[0] == '-' ? 0 : 1;
    }
    auto low = Pages::parseSignedNumber(text.substr(0, dash));
    auto high = Pages::parseSignedNumber(text.substr(dash + 1));
    if (!low || !high || *high < *low) {
        return 0;
    }
    return static_cast<int>(std::min<int64_t>(*high - *low + 1, INT_MAX));
}

// ---- Items --------------------------------------------------------------------------------------

int ItemStores::findItemById(int s, const std::string& id) const {
    if (!validStore(s) || id.empty()) {
        return -1;
    }
    if (const StoreMerge* merge = m_merges[static_cast<size_t>(s)]) {
        return merge->find(id);
    }
    const ItemStore& st = m_stores[static_cast<size_t>(s)];
    for (int i = 0; i < st.count; ++i) {
        if (idView(*st.item(i)) == id) {
            return i;
        }
    }
    return -1;
}

bool ItemStores::addItem(const ItemHeader& record, int s) {
    if (!validStore(s)) {
        return false;
    }
    ItemStore& st = store(s);
    const std::string id = itemIdText(record);
    const int existing = findItemById(s, id);
    const auto* source = reinterpret_cast<const std::byte*>(&record);
    if (record.changed && existing >= 0) {
        std::memmove(st.item(existing), source, st.recordSize);
        if (StoreMerge* merge = m_merges[static_cast<size_t>(s)]) {
            merge->noteNumber(existing);
        }
        return true;
    }
    if (existing >= 0) {
        return true; // an unchanged item that is there already
    }
    if (st.count >= st.capacity) {
        return false; // the store is full: refused, nothing is pushed out
    }
    // The record is copied straight into its slot.
    source = outsideStores(source, st.recordSize);
    // A changed record new to the store enters it as added.
    const bool markAdded = record.changed != 0;
    ItemHeader* slot = openSlot(s, true);
    std::memcpy(slot, source, st.recordSize);
    if (markAdded) {
        slot->added = 1;
        slot->changed = 0;
    }
    slotFilled(s);
    if (s == kStoreWorking && !slot->added && !slot->changed) {
        const ItemStore& device = store(kStoreDevice);
        if (findItemById(kStoreDevice, id) < 0 && device.count < device.capacity) {
            std::memcpy(openSlot(kStoreDevice, false), source, device.recordSize);
            slotFilled(kStoreDevice);
        }
    }
    return true;
}

bool ItemStores::addCopy(const ItemHeader& source, size_t sourceSize, const std::string& id,
                         int s) {
    if (!validStore(s)) {
        return false;
    }
    ItemStore& st = store(s);
    if (findItemById(s, id) >= 0) {
        return true; // an item of the id is there already
    }
    if (st.count >= st.capacity) {
        return false;
    }
    const size_t copied = std::min(sourceSize, st.recordSize);
    const std::byte* from = outsideStores(reinterpret_cast<const std::byte*>(&source), copied);
    auto* slot = reinterpret_cast<std::byte*>(openSlot(s, true));
    std::memcpy(slot, from, copied);
    std::memset(slot + copied, 0, st.recordSize - copied);
    auto* header = reinterpret_cast<ItemHeader*>(slot);
    std::memset(header->id, 0, sizeof header->id);
    std::memcpy(header->id, id.data(), std::min(id.size(), sizeof header->id - 1));
    header->kind = !id.empty() && id[0] == 'G' ? kItemKindGroup : kItemKindEntry;
    header->added = 1;
    header->changed = 0;
    header->deleted = 0;
    slotFilled(s);
    return true;
}

// A record that lies in a store is copied aside first: opening a slot moves that store's items.
const std::byte* ItemStores::outsideStores(const std::byte* from, size_t size) {
    const std::less<const std::byte*> before;
    for (const ItemStore& held : m_stores) {
        const std::byte* begin = held.records.data();
        if (!before(from, begin) && before(from, begin + held.records.size())) {
            thread_local std::vector<std::byte> aside;
            aside.assign(from, from + size);
            return aside.data();
        }
    }
    return from;
}

// During a merge a new item goes behind the items (the merge puts it in front at its end);
// otherwise the items move up one slot, and the selection with them when moveSelection.
ItemHeader* ItemStores::openSlot(int s, bool moveSelection) {
    ItemStore& st = store(s);
    if (m_merges[static_cast<size_t>(s)]) {
        return st.item(st.count);
    }
    std::memmove(st.item(1), st.item(0), st.recordSize * static_cast<size_t>(st.count));
    if (moveSelection && st.selected != -1) {
        ++st.selected;
    }
    return st.item(0);
}

void ItemStores::slotFilled(int s) {
    ItemStore& st = store(s);
    ++st.count;
    if (StoreMerge* merge = m_merges[static_cast<size_t>(s)]) {
        merge->appended(st.count - 1);
    }
}

bool ItemStores::isItemUnchanged(const ItemHeader& record, int s) {
    int index = findItemById(s, itemIdText(record));
    if (index < 0) {
        return false;
    }
    const size_t offset = offsetof(ItemHeader, id);
    return std::memcmp(reinterpret_cast<const std::byte*>(store(s).item(index)) + offset,
                       reinterpret_cast<const std::byte*>(&record) + offset,
                       store(s).recordSize - offset) == 0;
}

void ItemStores::markItemState(int s, int state, int index, const std::string& id) {
    if (!validStore(s) || state < 0 || state > 2) {
        return;
    }
    if (!id.empty()) {
        index = findItemById(s, id);
    }
    ItemStore& st = store(s);
    if (index < 0 || index >= st.count) {
        return;
    }
    ItemHeader* item = st.item(index);
    item->added = state == 0;
    item->changed = state == 1;
    item->deleted = state == 2;
}

int ItemStores::countLiveItems(int s, int kind) {
    if (!validStore(s)) {
        return 0;
    }
    int n = 0;
    for (int i = 0; i < store(s).count; ++i) {
        const ItemHeader* item = store(s).item(i);
        n += (!item->deleted && item->kind == kind) ? 1 : 0;
    }
    return n;
}

int ItemStores::countChangedItems(int s) {
    if (!validStore(s)) {
        return 0;
    }
    int n = 0;
    for (int i = 0; i < store(s).count; ++i) {
        const ItemHeader* item = store(s).item(i);
        n += (item->added || item->changed || item->deleted) ? 1 : 0;
    }
    return n;
}

// ---- Groups -------------------------------------------------------------------------------------

std::optional<std::vector<std::string>> ItemStores::groupTokens(int s, const std::string& group) {
    const int groupIndex = findItemById(s, group);
    if (groupIndex < 0) {
        return std::nullopt;
    }
    const char* members = m_groupMembers(*store(s).item(groupIndex));
    if (!members) {
        return std::nullopt;
    }
    return tokens(members);
}

namespace {

bool tokensName(const std::vector<std::string>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& token) { return tokenNames(token, id); });
}

} // namespace

bool ItemStores::isItemInGroup(int index, int s, const std::string& group) {
    if (!validStore(s) || index < 0 || index >= store(s).count) {
        return false;
    }
    ItemHeader* item = store(s).item(index);
    if (item->deleted) {
        return false;
    }
    if (group.empty() || group == kRootPlace) {
        return true;
    }
    if (item->kind == kItemKindGroup) {
        return false;
    }
    const auto members = groupTokens(s, group);
    return members && tokensName(*members, itemIdText(*item));
}

std::vector<bool> ItemStores::itemsInGroup(int s, const std::string& group) {
    std::vector<bool> in;
    if (!validStore(s)) {
        return in;
    }
    const ItemStore& st = store(s);
    in.assign(static_cast<size_t>(st.count), false);
    const bool everyItem = group.empty() || group == kRootPlace;
    const auto members = everyItem ? std::nullopt : groupTokens(s, group);
    for (int i = 0; i < st.count; ++i) {
        const ItemHeader* item = st.item(i);
        in[static_cast<size_t>(i)] =
            !item->deleted && (everyItem || (item->kind != kItemKindGroup && members &&
                                             tokensName(*members, itemIdText(*item))));
    }
    return in;
}

int ItemStores::countEntriesInGroup(int s, const std::string& group) {
    int n = 0;
    for (int i = 0; validStore(s) && i < store(s).count; ++i) {
        n += (store(s).item(i)->kind == kItemKindEntry && isItemInGroup(i, s, group)) ? 1 : 0;
    }
    return n;
}

void ItemStores::removeMemberFromGroups(int s, const std::string& entryId) {
    for (int i = 0; validStore(s) && i < store(s).count; ++i) {
        ItemHeader* group = store(s).item(i);
        if (group->kind != kItemKindGroup) {
            continue;
        }
        char* members = m_groupMembers(*group);
        if (!members) {
            continue;
        }
        std::vector<std::string> list = tokens(members);
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const std::string& t) { return tokenNames(t, entryId); });
        if (found == list.end()) {
            continue;
        }
        list.erase(found);
        std::string joined;
        for (const std::string& t : list) {
            joined += (joined.empty() ? "" : ";") + t;
        }
        std::memset(members, 0, ENGINE_TEXT_SIZE);
        std::memcpy(members, joined.data(), std::min(joined.size(), kTextMax));
        if (!group->added) {
            group->changed = 1;
        }
    }
}

namespace {

// The free ids of a range "Gnn"/"#nn": each followed by ";" in out while it fits 512 bytes. The
// numbers live items of the kind use are found in one pass over the store.
int freeNumbers(ItemStores& stores, int s, int kind, std::string* out, int ignoreIndex) {
    if (out) {
        out->clear();
    }
    const ItemStore& st = stores.store(s);
    const std::optional<NumberRange> range = numberRange(st, kind);
    if (!range || range->high < range->low) {
        return 0;
    }
    std::vector<int> used;
    for (int i = 0; i < st.count; ++i) {
        const ItemHeader* item = st.item(i);
        if (i == ignoreIndex || item->deleted || item->kind != kind) {
            continue;
        }
        if (std::optional<int> n = range->numberOf(idView(*item))) {
            used.push_back(*n);
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const int64_t free = int64_t{range->high} - range->low + 1 - static_cast<int64_t>(used.size());
    if (out) {
        auto next = used.begin();
        for (int64_t n = range->low; n <= range->high; ++n) {
            while (next != used.end() && *next < n) {
                ++next;
            }
            if (next != used.end() && *next == n) {
                continue;
            }
            const std::string id = range->id(n);
            if (out->size() + id.size() + 1 > kTextMax) {
                break;
            }
            *out += id;
            *out += ';';
        }
    }
    return static_cast<int>(std::min<int64_t>(free, INT_MAX));
}

} // namespace

int ItemStores::freeGroupNumbers(int s, std::string* out) {
    if (!validStore(s)) {
        return 0;
    }
    return freeNumbers(*this, s, kItemKindGroup, out, -1);
}

int ItemStores::freeEntryNumbers(int s, std::string* out, int ignoreIndex) {
    if (!validStore(s)) {
        return 0;
    }
    return freeNumbers(*this, s, kItemKindEntry, out, ignoreIndex);
}

// ---- Rows ---------------------------------------------------------------------------------------

std::vector<int> ItemStores::currentGroupRows(int s) {
    std::vector<int> rows;
    if (!validStore(s)) {
        return rows;
    }
    const ItemStore& st = store(s);
    // Inside a group its members are looked up once for the whole list.
    std::optional<std::vector<std::string>> members;
    const bool everyEntry = st.atRoot() || st.currentGroup.empty();
    if (!everyEntry) {
        members = groupTokens(s, st.currentGroup);
    }
    for (int i = 0; i < st.count; ++i) {
        const ItemHeader* item = st.item(i);
        if (item->deleted) {
            continue;
        }
        if (st.atRoot() || (item->kind == kItemKindEntry &&
                            (everyEntry || (members && tokensName(*members, itemIdText(*item)))))) {
            rows.push_back(i);
        }
    }
    return rows;
}

const std::vector<int>* ItemStores::indexedRows(int s) {
    if (m_rowIndexDepth == 0 || !validStore(s)) {
        return nullptr;
    }
    std::optional<std::vector<int>>& rows = m_rowIndex[static_cast<size_t>(s)];
    if (!rows) {
        rows = currentGroupRows(s);
    }
    return &*rows;
}

ListRowIndex::ListRowIndex(ItemStores& stores) : m_stores(stores) {
    ++m_stores.m_rowIndexDepth;
}

ListRowIndex::ListRowIndex(Framework& fw) : ListRowIndex(fw.itemStores()) {}

ListRowIndex::~ListRowIndex() {
    if (--m_stores.m_rowIndexDepth == 0) {
        for (std::optional<std::vector<int>>& rows : m_stores.m_rowIndex) {
            rows.reset();
        }
    }
}

int ItemStores::countItemsInCurrentGroup(int s) {
    if (!validStore(s)) {
        return 0;
    }
    const std::vector<int>* indexed = indexedRows(s);
    const size_t rows = indexed ? indexed->size() : currentGroupRows(s).size();
    return static_cast<int>(rows) + (store(s).atRoot() ? 0 : 1);
}

int ItemStores::itemIndexOfRow(int s, int row) {
    if (!validStore(s)) {
        return -1;
    }
    auto at = [row](const std::vector<int>& rows) {
        return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)]
                                                               : -1;
    };
    const std::vector<int>* indexed = indexedRows(s);
    return indexed ? at(*indexed) : at(currentGroupRows(s));
}

std::string MainWindow::itemText(int s, int index, int field, int* image) {
    return m_fw.m_hooks.itemFieldText(m_fw, s, index, field, image);
}

std::string MainWindow::listCellText(int s, int row, int field, int* image) {
    if (!validStore(s)) {
        return {};
    }
    const int rows = m_fw.m_stores.countItemsInCurrentGroup(s);
    if (!m_fw.m_stores.store(s).atRoot() && row == rows - 1) {
        if (field == 0) {
            if (image) {
                *image = ENGINE_IMAGE_GROUP;
            }
            return m_fw.m_languageModules.string(lang::kStringParentRow);
        }
        return {};
    }
    int index = m_fw.m_stores.itemIndexOfRow(s, row);
    return index < 0 ? std::string() : itemText(s, index, field, image);
}

void ItemStores::setSelectedRow(int s, int shellRow) {
    if (!validStore(s)) {
        return;
    }
    const int rows = countItemsInCurrentGroup(s);
    // A row outside the list selects nothing.
    if (shellRow < 0 || shellRow >= rows) {
        store(s).selected = -1;
        return;
    }
    store(s).selected = itemIndexOfRow(s, rows - 1 - shellRow);
}

int ItemStores::selectedRow(int s) {
    if (!validStore(s) || store(s).selected < 0) {
        return -1;
    }
    auto position = [&](const std::vector<int>& rows) {
        auto found = std::find(rows.begin(), rows.end(), store(s).selected);
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    };
    const std::vector<int>* indexed = indexedRows(s);
    return indexed ? position(*indexed) : position(currentGroupRows(s));
}

ItemStores::SelectionPlace ItemStores::selectionPlace(int s) {
    SelectionPlace place;
    if (!validStore(s)) {
        return place;
    }
    const ItemStore& st = store(s);
    const std::vector<int> rows = currentGroupRows(s);
    const auto at = std::find(rows.begin(), rows.end(), st.selected);
    if (at == rows.end()) {
        return place;
    }
    place.id = itemIdText(*st.item(*at));
    // The list shows the rows last first: the rows below the selection stand before it in the
    // store.
    for (auto below = std::make_reverse_iterator(at); below != rows.rend(); ++below) {
        place.neighbours.push_back(itemIdText(*st.item(*below)));
    }
    for (auto above = at + 1; above != rows.end(); ++above) {
        place.neighbours.push_back(itemIdText(*st.item(*above)));
    }
    return place;
}

void ItemStores::selectPlace(int s, const SelectionPlace& place) {
    if (!validStore(s) || place.id.empty()) {
        return;
    }
    ItemStore& st = store(s);
    std::unordered_map<std::string, int> rows;
    for (int index : currentGroupRows(s)) {
        rows.emplace(itemIdText(*st.item(index)), index);
    }
    auto shown = [&](const std::string& id) {
        const auto found = rows.find(id);
        return found == rows.end() ? -1 : found->second;
    };
    st.selected = shown(place.id);
    for (size_t k = 0; st.selected < 0 && k < place.neighbours.size(); ++k) {
        st.selected = shown(place.neighbours[k]);
    }
}

bool ItemStores::changeCurrentGroup(int s, int shellRow) {
    if (!validStore(s)) {
        return false;
    }
    ItemStore& st = store(s);
    // Inside, nothing is selected (the ".." row is the current row); back at the top, the group
    // just left is, so that the next key moves from where the user was.
    int selected = -1;
    if (st.atRoot()) {
        const ItemHeader* selection =
            st.selected >= 0 && st.selected < st.count ? st.item(st.selected) : nullptr;
        if (!selection || selection->kind != kItemKindGroup || selection->deleted) {
            return false;
        }
        st.currentGroup = itemIdText(*selection);
    } else if (shellRow == 0) {
        const int left = findItemById(s, st.currentGroup);
        st.currentGroup = kRootPlace;
        selected = left >= 0 && !st.item(left)->deleted ? left : -1;
    } else {
        return false;
    }
    st.selected = selected;
    if (s == kStoreWorking) {
        st.sortFlag.fill(true);
        st.sortedColumn = -1;
    }
    return true;
}

bool MainWindow::changeCurrentGroup(int s, int shellRow, Replies* replies) {
    if (!m_fw.m_stores.changeCurrentGroup(s, shellRow)) {
        return false;
    }
    if (s == kStoreWorking) {
        m_fw.m_menuBar.postMenuState(replies);
        postListRefresh(replies);
        postCaption(replies);
        postStatusText(-1, replies);
    }
    return true;
}

int MainWindow::activateGroupRow(int kind, int shellRow, Replies* replies) {
    if (kind != ENGINE_EVENT_LIST_DBLCLK) {
        return 0;
    }
    m_fw.m_stores.setSelectedRow(kStoreWorking, shellRow);
    if (!changeCurrentGroup(kStoreWorking, shellRow, replies)) {
        m_fw.m_hooks.openItemEditPage(m_fw, replies);
    }
    return 1;
}

bool ItemStores::findItemByText(int s, const std::string& text) {
    if (!validStore(s) || text.empty()) {
        return false;
    }
    std::vector<int> rows = currentGroupRows(s);
    auto position = std::find(rows.begin(), rows.end(), store(s).selected);
    const int start = position == rows.end() ? -1 : static_cast<int>(position - rows.begin());
    std::vector<int> order;
    for (int p = start - 1; p >= 0; --p) {
        order.push_back(rows[static_cast<size_t>(p)]);
    }
    for (int p = static_cast<int>(rows.size()) - 1; p >= 0; --p) {
        order.push_back(rows[static_cast<size_t>(p)]);
    }
    for (int index : order) {
        for (int field = 0; field < kSortFlagCount; ++field) {
            if (containsNoCase(m_fieldText(s, index, field, nullptr), text)) {
                store(s).selected = index;
                return true;
            }
        }
    }
    return false;
}

void ItemStores::reconcileItemStates() {
    ItemStore& working = store(kStoreWorking);
    const size_t offset = offsetof(ItemHeader, kind);
    for (int i = 0; i < working.count;) {
        ItemHeader* item = working.item(i);
        if (item->changed || item->deleted) {
            int copy = findItemById(kStoreDevice, itemIdText(*item));
            if (item->changed && copy >= 0 &&
                std::memcmp(reinterpret_cast<std::byte*>(item) + offset,
                            reinterpret_cast<std::byte*>(store(kStoreDevice).item(copy)) + offset,
                            working.recordSize - offset) == 0) {
                item->changed = 0;
            }
            if (item->deleted && copy < 0) {
                // Added and deleted again before any write: it goes.
                std::memmove(working.item(i), working.item(i + 1),
                             working.recordSize * static_cast<size_t>(working.count - i - 1));
                std::memset(working.item(working.count - 1), 0, working.recordSize);
                --working.count;
                if (working.selected == i) {
                    working.selected = -1;
                } else if (working.selected > i) {
                    --working.selected;
                }
                continue;
            }
        }
        ++i;
    }
}

void reorderItems(ItemStore& st, const std::vector<int>& order) {
    // Cycle by cycle, each record moved once: the record at k becomes the one at order[k].
    const size_t size = st.recordSize;
    std::vector<std::byte> held(size);
    std::vector<bool> placed(order.size(), false);
    int selected = -1;
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == st.selected) {
            selected = static_cast<int>(start);
        }
        if (placed[start]) {
            continue;
        }
        std::memcpy(held.data(), st.item(static_cast<int>(start)), size);
        size_t k = start;
        while (static_cast<size_t>(order[k]) != start) {
            const size_t from = static_cast<size_t>(order[k]);
            std::memcpy(st.item(static_cast<int>(k)), st.item(static_cast<int>(from)), size);
            placed[k] = true;
            k = from;
        }
        std::memcpy(st.item(static_cast<int>(k)), held.data(), size);
        placed[k] = true;
    }
    st.selected = selected;
}

void ItemStores::sortListByColumn(int field, bool again) {
    ItemStore& working = store(kStoreWorking);
    if (field < 0 || field >= kSortFlagCount || working.count < 2) {
        return;
    }
    // The field's text (at most 63 characters); equal texts keep a fixed order: by kind, then
    // id. Every item's key differs, so the order is the one any sort gives.
    RowKeys keys(static_cast<size_t>(working.count));
    for (int i = 0; i < working.count; ++i) {
        const std::string text = m_fieldText(kStoreWorking, i, field, nullptr);
        const ItemHeader& item = *working.item(i);
        keys.addText(std::string_view(text).substr(0, 63));
        keys.addNumber(item.kind);
        keys.addText(idView(item));
        keys.endRow();
    }
    bool& flag = working.sortFlag[static_cast<size_t>(field)];
    if (!again) {
        flag = !flag;
    }
    reorderItems(working, keys.order(flag));
}

// ---- Merges -------------------------------------------------------------------------------------

StoreMerge* ItemStores::merging(int s) const {
    return validStore(s) ? m_merges[static_cast<size_t>(s)] : nullptr;
}

StoreMerge::StoreMerge(ItemStores& stores, int s) : m_stores(stores), m_store(s) {
    if (!validStore(s)) {
        return;
    }
    if (StoreMerge* running = stores.m_merges[static_cast<size_t>(s)]) {
        m_joined = running;
        return;
    }
    const ItemStore& st = stores.store(s);
    m_open = true;
    m_base = st.count;
    m_selected = st.selected;
    // Sized for every item the store can hold (a quarter full when it is full): the index does
    // not grow while the merge fills the store.
    size_t slots = 16;
    while (slots < 4 * static_cast<size_t>(std::max(st.count, st.capacity))) {
        slots <<= 1;
    }
    m_index.slots.assign(slots, IdIndex::Slot{});
    for (int i = 0; i < st.count; ++i) {
        indexItem(i);
    }
    stores.m_merges[static_cast<size_t>(s)] = this;
}

StoreMerge::StoreMerge(Framework& fw, int s) : StoreMerge(fw.itemStores(), s) {}

StoreMerge::Numbers& StoreMerge::numbersOf(int kind) {
    Numbers& numbers = m_numbers[static_cast<size_t>(kind)];
    if (numbers.built) {
        return numbers;
    }
    numbers.built = true;
    const ItemStore& st = m_stores.store(m_store);
    const std::optional<NumberRange> range = numberRange(st, kind);
    if (!range) {
        return numbers;
    }
    numbers.valid = true;
    numbers.prefix = range->prefix;
    numbers.low = range->low;
    numbers.high = range->high;
    numbers.digits = range->digits;
    const int64_t size = std::max<int64_t>(int64_t{range->high} - range->low + 1, 0);
    numbers.used.assign(static_cast<size_t>(std::min<int64_t>(size, st.capacity + 1)), 0);
    for (int i = 0; i < st.count; ++i) {
        if (st.item(i)->kind == kind) {
            noteNumber(i);
        }
    }
    return numbers;
}

StoreMerge::~StoreMerge() {
    finish();
}

void StoreMerge::indexItem(int index) {
    const ItemStore& st = m_stores.store(m_store);
    uint32_t hash = 0;
    const std::string_view id = hashedId(*st.item(index), &hash);
    if (id.empty()) {
        return;
    }
    const size_t mask = m_index.slots.size() - 1;
    for (size_t h = hash & mask; m_index.slots[h].index >= 0; h = (h + 1) & mask) {
        const IdIndex::Slot& slot = m_index.slots[h];
        if (slot.hash == hash && idIs(*st.item(slot.index), id)) {
            return; // the first item of the id stays the one found
        }
    }
    if (2 * (m_index.used + 1) > m_index.slots.size()) {
        std::vector<IdIndex::Slot> old(2 * m_index.slots.size());
        old.swap(m_index.slots);
        for (const IdIndex::Slot& slot : old) {
            if (slot.index >= 0) {
                placeInIndex(slot.index, slot.hash);
            }
        }
    }
    placeInIndex(index, hash);
    ++m_index.used;
}

void StoreMerge::placeInIndex(int index, uint32_t hash) {
    const size_t mask = m_index.slots.size() - 1;
    size_t h = hash & mask;
    while (m_index.slots[h].index >= 0) {
        h = (h + 1) & mask;
    }
    m_index.slots[h] = IdIndex::Slot{index, hash};
}

int StoreMerge::find(std::string_view id) const {
    if (m_joined) {
        return m_joined->find(id);
    }
    if (!m_open || id.empty()) {
        return -1;
    }
    const ItemStore& st = m_stores.store(m_store);
    const uint32_t hash = idHash(id);
    const size_t mask = m_index.slots.size() - 1;
    for (size_t h = hash & mask; m_index.slots[h].index >= 0; h = (h + 1) & mask) {
        const IdIndex::Slot& slot = m_index.slots[h];
        if (slot.hash == hash && idIs(*st.item(slot.index), id)) {
            return slot.index;
        }
    }
    return -1;
}

void StoreMerge::noteNumber(int index) {
    const ItemHeader* item = m_stores.store(m_store).item(index);
    if (!item || item->deleted || (item->kind != kItemKindGroup && item->kind != kItemKindEntry)) {
        return;
    }
    Numbers& numbers = m_numbers[static_cast<size_t>(item->kind)];
    if (!numbers.built || !numbers.valid) {
        return;
    }
    // Most often the item takes the number freeNumber gave last.
    if (!numbers.offered.empty() && idIs(*item, numbers.offered)) {
        numbers.used[static_cast<size_t>(numbers.next)] = 1;
        numbers.offered.clear();
        return;
    }
    const NumberRange range{numbers.prefix, numbers.low, numbers.high, numbers.digits};
    if (std::optional<int> n = range.numberOf(idView(*item))) {
        const size_t offset = static_cast<size_t>(*n - numbers.low);
        if (offset < numbers.used.size()) {
            numbers.used[offset] = 1;
        }
    }
}

void StoreMerge::appended(int index) {
    indexItem(index);
    noteNumber(index);
}

std::string StoreMerge::freeNumber(int kind) {
    if (m_joined) {
        return m_joined->freeNumber(kind);
    }
    if (!m_open || (kind != kItemKindGroup && kind != kItemKindEntry)) {
        return {};
    }
    Numbers& numbers = numbersOf(kind);
    if (!numbers.valid) {
        return {};
    }
    const NumberRange range{numbers.prefix, numbers.low, numbers.high, numbers.digits};
    const ItemStore& st = m_stores.store(m_store);
    for (; static_cast<size_t>(numbers.next) < numbers.used.size(); ++numbers.next) {
        if (numbers.used[static_cast<size_t>(numbers.next)]) {
            continue;
        }
        std::string id = range.id(int64_t{numbers.low} + numbers.next);
        // An item replaced in place (a deleted one taken over) may have come to use it.
        const int there = find(id);
        if (there >= 0 && !st.item(there)->deleted && st.item(there)->kind == kind) {
            numbers.used[static_cast<size_t>(numbers.next)] = 1;
            continue;
        }
        numbers.offered = id;
        return id;
    }
    numbers.offered.clear();
    return {};
}

bool StoreMerge::isFreeNumber(const std::string& id, int kind) {
    if (m_joined) {
        return m_joined->isFreeNumber(id, kind);
    }
    if (!m_open || (kind != kItemKindGroup && kind != kItemKindEntry) || find(id) >= 0) {
        return false; // an item of the id, a deleted one too, keeps it
    }
    Numbers& numbers = numbersOf(kind);
    if (!numbers.valid) {
        return false;
    }
    const NumberRange range{numbers.prefix, numbers.low, numbers.high, numbers.digits};
    const std::optional<int> n = range.numberOf(id);
    if (!n || *n < numbers.low || *n > numbers.high) {
        return false;
    }
    const size_t offset = static_cast<size_t>(*n - numbers.low);
    return offset >= numbers.used.size() || !numbers.used[offset];
}

void StoreMerge::reindex() {
    if (m_joined) {
        m_joined->reindex();
        return;
    }
    if (!m_open) {
        return;
    }
    // In the order the store will have, so that each id keeps its first item.
    const int count = m_stores.store(m_store).count;
    std::fill(m_index.slots.begin(), m_index.slots.end(), IdIndex::Slot{});
    m_index.used = 0;
    for (int i = count - 1; i >= m_base; --i) {
        indexItem(i);
    }
    for (int i = 0; i < m_base; ++i) {
        indexItem(i);
    }
}

int StoreMerge::finalPosition(int index) const {
    if (m_joined) {
        return m_joined->finalPosition(index);
    }
    if (!m_open) {
        return index;
    }
    const int count = m_stores.store(m_store).count;
    if (index >= m_base && index < count) {
        return count - 1 - index;
    }
    if (index >= 0 && index < m_base) {
        return index + (count - m_base);
    }
    return index;
}

void StoreMerge::finish() {
    if (m_joined) {
        m_joined = nullptr;
        return;
    }
    if (!m_open) {
        return;
    }
    m_open = false;
    m_stores.m_merges[static_cast<size_t>(m_store)] = nullptr;
    ItemStore& st = m_stores.store(m_store);
    const size_t size = st.recordSize;
    const int added = st.count - m_base;
    if (added > 0) {
        // [old items, added oldest first] -> reversed whole: [added newest first, old items
        // reversed] -> the old items reversed back. In place: no copy of the store is made.
        std::byte* records = st.records.data();
        auto reverse = [&](int first, int last) {
            for (; first < last; ++first, --last) {
                std::byte* a = records + size * static_cast<size_t>(first);
                std::swap_ranges(a, a + size, records + size * static_cast<size_t>(last));
            }
        };
        reverse(0, st.count - 1);
        reverse(added, st.count - 1);
    }
    // The selection follows its item, as each insert in front moves it up one slot.
    const int selected = st.selected;
    if (selected == m_selected) {
        if (selected != -1) {
            st.selected = selected + added;
        }
    } else if (selected >= m_base && selected < st.count) {
        st.selected = st.count - 1 - selected;
    } else if (selected >= 0 && selected < m_base) {
        st.selected = selected + added;
    }
    m_index = IdIndex{};
}

} // namespace engine
