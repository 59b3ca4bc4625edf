// Item stores: the device copy, the working store and the import store, their id ranges and
// choice lists, the one-level group tree under "ROOT_PLACE", free numbers, the mapping of list
// rows to items, the search, the reconcile with the device copy and the column sort.
#include <algorithm>
#include <cstring>

#include "engine/framework.h"
#include "engine/sort-keys.h"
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

// A signed decimal end of a choice range; nothing when it is not a number.
std::optional<int> signedNumber(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    int value = 0;
    if (digits.empty() ||
        !ChangeAsciiToBinEx(digits.c_str(), static_cast<int>(digits.size()), &value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

void clearStore(ItemStore& s, bool keepLimits) {
    s.count = 0;
    std::fill(s.records.begin(), s.records.end(), std::byte{0});
    s.selected = -1;
    s.sortFlag.fill(true);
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

} // namespace

bool containsNoCase(std::string_view text, std::string_view part) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

int compareKeyNoCase(std::string_view first, std::string_view second) {
    const size_t n = std::min<size_t>(64, std::max(first.size(), second.size()));
    auto at = [](std::string_view s, size_t i) {
        return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
    };
    auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (size_t i = 0; i < n; ++i) {
        unsigned a = upper(at(first, i)), b = upper(at(second, i));
        if (a != b) {
            return b > a ? 1 : -1;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned a = at(first, i), b = at(second, i);
        if (a != b) {
            return b > a ? 1 : -1;
        }
    }
    return 0;
}

// ---- Clearing, ranges and choice lists ----------------------------------------------------------

void Framework::initItemStores() {
    for (int s = 0; s < kStoreCount; ++s) {
        clearStore(m_stores[static_cast<size_t>(s)], false);
        m_unread[static_cast<size_t>(s)] = UnreadRows{};
    }
}

void Framework::initImportItemStore() {
    clearStore(m_stores[kStoreImport], false);
    m_unread[kStoreImport] = UnreadRows{};
}

namespace {

// Sets an id range of a store (and of the device copy for the working store).
void setRange(Framework& fw, int s, const std::string& minId, const std::string& maxId,
              std::string ItemStore::*low, std::string ItemStore::*high, int ItemStore::*capacity) {
    if (!validStore(s)) {
        return;
    }
    for (int target : {s, s == kStoreWorking ? kStoreDevice : -1}) {
        if (target >= 0) {
            ItemStore& st = fw.store(target);
            st.*low = minId.substr(0, kIdSize - 1);
            st.*high = maxId.substr(0, kIdSize - 1);
            st.*capacity = rangeSize(st.*low, st.*high);
        }
    }
}

} // namespace

void Framework::setItemIdRange(const std::string& minId, int s, const std::string& maxId) {
    setRange(*this, s, minId, maxId, &ItemStore::itemMinId, &ItemStore::itemMaxId,
             &ItemStore::itemCapacity);
}

void Framework::setGroupIdRange(const std::string& minId, int s, const std::string& maxId) {
    setRange(*this, s, minId, maxId, &ItemStore::groupMinId, &ItemStore::groupMaxId,
             &ItemStore::groupCapacity);
}

void Framework::setItemDefValue(int list, int s, const std::string& text) {
    if (!validStore(s) || list < 0 || list >= kDefListCount) {
        return;
    }
    store(s).defLists[static_cast<size_t>(list)] = std::string(text.substr(0, kTextMax));
    if (s == kStoreWorking) {
        store(kStoreDevice).defLists[static_cast<size_t>(list)] =
            store(s).defLists[static_cast<size_t>(list)];
    }
}

int Framework::countItemDefChoices(int s, int list) const {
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
    // A range a-b; either end may carry a leading minus.
    size_t dash = text.find('-', 1);
    if (dash == std::string::npos) {
        return text[0] == '-' ? 0 : 1;
    }
    auto low = signedNumber(text.substr(0, dash));
    auto high = signedNumber(text.substr(dash + 1));
    if (!low || !high || *high < *low) {
        return 0;
    }
    return *high - *low + 1;
}

// ---- Items --------------------------------------------------------------------------------------

int Framework::findItemById(int s, const std::string& id) const {
    if (!validStore(s) || id.empty()) {
        return -1;
    }
    const ItemStore& st = m_stores[static_cast<size_t>(s)];
    for (int i = 0; i < st.count; ++i) {
        if (itemIdText(*st.item(i)) == id) {
            return i;
        }
    }
    return -1;
}

bool Framework::addItem(const ItemHeader& record, int s) {
    if (!validStore(s)) {
        return false;
    }
    ItemStore& st = store(s);
    const std::string id = itemIdText(record);
    const int existing = findItemById(s, id);
    std::vector<std::byte> copy(st.recordSize);
    std::memcpy(copy.data(), &record, st.recordSize);
    auto* header = reinterpret_cast<ItemHeader*>(copy.data());
    if (record.changed) {
        if (existing >= 0) {
            std::memcpy(st.item(existing), copy.data(), st.recordSize);
            return true;
        }
        header->added = 1;
        header->changed = 0;
    } else if (existing >= 0) {
        return true; // an unchanged item that is there already
    }
    if (st.count >= kStoreCapacity) {
        return false; // the store is full: refused, nothing is pushed out
    }
    std::memmove(st.item(1), st.item(0), st.recordSize * static_cast<size_t>(st.count));
    std::memcpy(st.item(0), copy.data(), st.recordSize);
    ++st.count;
    if (st.selected != -1) {
        ++st.selected;
    }
    if (s == kStoreWorking && !header->added && !header->changed) {
        ItemStore& device = store(kStoreDevice);
        if (findItemById(kStoreDevice, id) < 0 && device.count < kStoreCapacity) {
            std::memmove(device.item(1), device.item(0),
                         device.recordSize * static_cast<size_t>(device.count));
            std::memcpy(device.item(0), copy.data(), device.recordSize);
            ++device.count;
        }
    }
    return true;
}

bool Framework::itemExists(const ItemHeader* record, int s) {
    return !record || findItemById(s, itemIdText(*record)) >= 0;
}

bool Framework::isItemUnchanged(const ItemHeader& record, int s) {
    int index = findItemById(s, itemIdText(record));
    if (index < 0) {
        return false;
    }
    const size_t offset = offsetof(ItemHeader, id);
    return std::memcmp(reinterpret_cast<const std::byte*>(store(s).item(index)) + offset,
                       reinterpret_cast<const std::byte*>(&record) + offset,
                       store(s).recordSize - offset) == 0;
}

void Framework::markItemState(int s, int state, int index, const std::string& id) {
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

int Framework::countLiveItems(int s, int kind) {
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

int Framework::countChangedItems(int s) {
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

namespace {

// The member tokens of a store's group; nothing when the group is not there or has no member
// text.
std::optional<std::vector<std::string>> groupTokens(Framework& fw, int s,
                                                    const std::string& group) {
    const int groupIndex = fw.findItemById(s, group);
    if (groupIndex < 0) {
        return std::nullopt;
    }
    const char* members = fw.hooks().groupMembers(fw, *fw.store(s).item(groupIndex));
    if (!members) {
        return std::nullopt;
    }
    return tokens(members);
}

bool tokensName(const std::vector<std::string>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& token) { return tokenNames(token, id); });
}

} // namespace

bool Framework::isItemInGroup(int index, int s, const std::string& group) {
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
    const auto members = groupTokens(*this, s, group);
    return members && tokensName(*members, itemIdText(*item));
}

int Framework::countEntriesInGroup(int s, const std::string& group) {
    int n = 0;
    for (int i = 0; validStore(s) && i < store(s).count; ++i) {
        n += (store(s).item(i)->kind == kItemKindEntry && isItemInGroup(i, s, group)) ? 1 : 0;
    }
    return n;
}

void Framework::removeMemberFromGroups(int s, const std::string& entryId) {
    for (int i = 0; validStore(s) && i < store(s).count; ++i) {
        ItemHeader* group = store(s).item(i);
        if (group->kind != kItemKindGroup) {
            continue;
        }
        char* members = m_hooks.groupMembers(*this, *group);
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

// The free ids of a range "Gnn"/"#nn": each followed by ";" in out while it fits 512 bytes.
int freeNumbers(Framework& fw, int s, int kind, const std::string& minId, const std::string& maxId,
                char prefix, std::string* out, int ignoreIndex) {
    auto low = idNumber(minId);
    auto high = idNumber(maxId);
    if (out) {
        out->clear();
    }
    if (!low || !high) {
        return 0;
    }
    // New numbers take the digits of the range's low end (at least two): "#001" in a range
    // from "#001".
    const int digits = std::max(static_cast<int>(minId.size()) - 1, 2);
    int free = 0;
    bool full = false;
    for (int n = *low; n <= *high; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "%c%0*d", prefix, digits, n);
        bool used = false;
        for (int i = 0; i < fw.store(s).count && !used; ++i) {
            const ItemHeader* item = fw.store(s).item(i);
            used =
                i != ignoreIndex && !item->deleted && item->kind == kind && itemIdText(*item) == id;
        }
        if (used) {
            continue;
        }
        ++free;
        if (out && !full) {
            if (out->size() + std::strlen(id) + 1 > kTextMax) {
                full = true;
            } else {
                *out += id;
                *out += ';';
            }
        }
    }
    return free;
}

} // namespace

int Framework::freeGroupNumbers(int s, std::string* out) {
    if (!validStore(s)) {
        return 0;
    }
    return freeNumbers(*this, s, kItemKindGroup, store(s).groupMinId, store(s).groupMaxId, 'G', out,
                       -1);
}

int Framework::freeEntryNumbers(int s, std::string* out, int ignoreIndex) {
    if (!validStore(s)) {
        return 0;
    }
    return freeNumbers(*this, s, kItemKindEntry, store(s).itemMinId, store(s).itemMaxId, '#', out,
                       ignoreIndex);
}

// ---- Rows ---------------------------------------------------------------------------------------

std::vector<int> Framework::currentGroupRows(int s) {
    std::vector<int> rows;
    if (!validStore(s)) {
        return rows;
    }
    const ItemStore& st = store(s);
    // Inside a group its members are looked up once for the whole list.
    std::optional<std::vector<std::string>> members;
    const bool everyEntry = st.atRoot() || st.currentGroup.empty();
    if (!everyEntry) {
        members = groupTokens(*this, s, st.currentGroup);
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

int Framework::countItemsInCurrentGroup(int s) {
    if (!validStore(s)) {
        return 0;
    }
    return static_cast<int>(currentGroupRows(s).size()) + (store(s).atRoot() ? 0 : 1);
}

int Framework::itemIndexOfRow(int s, int row) {
    if (!validStore(s)) {
        return -1;
    }
    std::vector<int> rows = currentGroupRows(s);
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)] : -1;
}

std::string Framework::itemText(int s, int index, int field, int* image) {
    return m_hooks.itemFieldText(*this, s, index, field, image);
}

std::string Framework::listCellText(int s, int row, int field, int* image) {
    if (!validStore(s)) {
        return {};
    }
    const int rows = countItemsInCurrentGroup(s);
    if (!store(s).atRoot() && row == rows - 1) {
        if (field == 0) {
            if (image) {
                *image = ENGINE_IMAGE_GROUP;
            }
            return loadString(81);
        }
        return {};
    }
    int index = itemIndexOfRow(s, row);
    return index < 0 ? std::string() : itemText(s, index, field, image);
}

void Framework::setSelectedRow(int s, int shellRow) {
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

int Framework::selectedRow(int s) {
    if (!validStore(s) || store(s).selected < 0) {
        return -1;
    }
    std::vector<int> rows = currentGroupRows(s);
    auto found = std::find(rows.begin(), rows.end(), store(s).selected);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

bool Framework::changeCurrentGroup(int s, int shellRow, Replies* replies) {
    if (!validStore(s)) {
        return false;
    }
    ItemStore& st = store(s);
    if (st.atRoot()) {
        const ItemHeader* selection =
            st.selected >= 0 && st.selected < st.count ? st.item(st.selected) : nullptr;
        if (!selection || selection->kind != kItemKindGroup || selection->deleted) {
            return false;
        }
        st.currentGroup = itemIdText(*selection);
    } else if (shellRow == 0) {
        st.currentGroup = kRootPlace;
    } else {
        return false;
    }
    st.selected = -1;
    if (s == kStoreWorking) {
        st.sortFlag.fill(true);
        postMenuState(replies);
        postListRefresh(replies);
        postCaption(replies);
        postStatusText(-1, replies);
    }
    return true;
}

int Framework::activateGroupRow(int kind, int shellRow, Replies* replies) {
    if (kind != ENGINE_EVENT_LIST_DBLCLK) {
        return 0;
    }
    setSelectedRow(kStoreWorking, shellRow);
    if (!changeCurrentGroup(kStoreWorking, shellRow, replies)) {
        m_hooks.openItemEditPage(*this, replies);
    }
    return 1;
}

bool Framework::findItemByText(int s, const std::string& text) {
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
            if (containsNoCase(itemText(s, index, field, nullptr), text)) {
                store(s).selected = index;
                return true;
            }
        }
    }
    return false;
}

void Framework::reconcileItemStates() {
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

void Framework::sortListByColumn(int field) {
    ItemStore& working = store(kStoreWorking);
    if (field < 0 || field >= kSortFlagCount || working.count < 2) {
        return;
    }
    const std::string selectedId = working.selected >= 0 && working.selected < working.count
                                       ? itemIdText(*working.item(working.selected))
                                       : "";
    struct Key {
        std::string text;
        int index;
    };
    std::vector<Key> keys;
    for (int i = 0; i < working.count; ++i) {
        std::string text = itemText(kStoreWorking, i, field, nullptr).substr(0, 63);
        keys.push_back({text, i});
    }
    bool& flag = working.sortFlag[static_cast<size_t>(field)];
    flag = !flag;
    sortKeys(keys.data(), 0, static_cast<int>(keys.size()) - 1, flag,
             [&](const Key& a, const Key& b) {
                 int order = compareKeyNoCase(b.text, a.text);
                 if (order != 0) {
                     return order;
                 }
                 // Equal texts keep a fixed order: by kind, then id.
                 const ItemHeader* x = working.item(a.index);
                 const ItemHeader* y = working.item(b.index);
                 if (x->kind != y->kind) {
                     return x->kind < y->kind ? -1 : 1;
                 }
                 return std::strncmp(x->id, y->id, kIdSize);
             });
    std::vector<std::byte> aside(
        working.records.begin(),
        working.records.begin() + static_cast<std::ptrdiff_t>(working.recordSize * working.count));
    for (size_t k = 0; k < keys.size(); ++k) {
        std::memcpy(working.item(static_cast<int>(k)),
                    aside.data() + working.recordSize * static_cast<size_t>(keys[k].index),
                    working.recordSize);
    }
    working.selected = selectedId.empty() ? -1 : findItemById(kStoreWorking, selectedId);
}

} // namespace engine
