// The item stores at their limits on a framework of their own: free numbers beside a walk over
// the whole range, a merge of many records beside the same adds one after the other, the row
// index of a list being built, and the key sort beside the plain partition sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>

#include "engine/framework.h"
#include "engine/sort-keys.h"
#include "tools/semaphore.h"

using engine::Framework;
using engine::ItemHeader;
using engine::kItemKindEntry;
using engine::kItemKindGroup;
using engine::kStoreWorking;

namespace {

struct Item {
    ItemHeader header;
    char name[32];
    char members[512];
};

// Stores of twelve items, so that a merge reaches a full store in a few steps.
constexpr int kCapacity = 12;

class Hooks final : public engine::EngineHooks {
public:
    explicit Hooks(int capacity) : m_capacity(capacity) {}
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(Item);
        b.storeCapacity = m_capacity;
        return b;
    }
    bool buildMenus(Framework&, engine::MenuBuilder&) override { return true; }
    std::string itemFieldText(Framework& fw, int store, int index, int field, int*) override {
        const auto* it = reinterpret_cast<const Item*>(fw.itemStores().store(store).item(index));
        return !it          ? std::string()
               : field == 0 ? std::string(it->name)
                            : engine::itemIdText(it->header);
    }
    char* groupMembers(Framework&, ItemHeader& group) override {
        return group.kind == kItemKindGroup ? reinterpret_cast<Item&>(group).members : nullptr;
    }

private:
    int m_capacity;
};

Item item(const std::string& id, int kind = kItemKindEntry, const char* name = "",
          const char* members = "") {
    Item it{};
    it.header.kind = kind;
    std::snprintf(it.header.id, sizeof it.header.id, "%s", id.c_str());
    std::snprintf(it.name, sizeof it.name, "%s", name);
    std::snprintf(it.members, sizeof it.members, "%s", members);
    return it;
}

struct Stores {
    explicit Stores(int capacity = engine::kStoreCapacity) : hooks(capacity) {
        SemaphoreControlBegin();
        fw.itemStores().initItemStores();
    }
    void add(const Item& it, bool deleted = false) {
        ASSERT_TRUE(fw.itemStores().addItem(it.header, kStoreWorking));
        if (deleted) {
            fw.itemStores().markItemState(kStoreWorking, 2, -1, engine::itemIdText(it.header));
        }
    }
    Hooks hooks;
    Framework fw{hooks};
};

// The free numbers as a walk over the whole range finds them: every number written with the
// digits of the range's low end, the store searched for a live item of the kind with that id,
// the list stopped before the first id that does not fit 512 bytes.
int walkedFreeNumbers(Framework& fw, int kind, std::string* out, int ignore) {
    const engine::ItemStore& st = fw.itemStores().store(kStoreWorking);
    const std::string& minId = kind == kItemKindGroup ? st.groupMinId : st.itemMinId;
    const std::string& maxId = kind == kItemKindGroup ? st.groupMaxId : st.itemMaxId;
    out->clear();
    if (minId.size() < 2 || maxId.size() < 2 ||
        minId.find_first_not_of("0123456789", 1) != std::string::npos ||
        maxId.find_first_not_of("0123456789", 1) != std::string::npos) {
        return 0;
    }
    const int digits = std::max(static_cast<int>(minId.size()) - 1, 2);
    int free = 0;
    bool full = false;
    for (int n = std::stoi(minId.substr(1)); n <= std::stoi(maxId.substr(1)); ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "%c%0*d", kind == kItemKindGroup ? 'G' : '#', digits, n);
        bool used = false;
        for (int i = 0; i < st.count; ++i) {
            const ItemHeader* it = st.item(i);
            used = used || (i != ignore && !it->deleted && it->kind == kind &&
                            engine::itemIdText(*it) == id);
        }
        if (used) {
            continue;
        }
        ++free;
        full = full || out->size() + std::strlen(id) + 1 > engine::kTextMax;
        if (!full) {
            *out += std::string(id) + ";";
        }
    }
    return free;
}

} // namespace

TEST(StoreLimits, FreeNumbersAreTheOnesAWalkOverTheRangeFinds) {
    struct Stored {
        std::string id;
        int kind;
        bool deleted;
    };
    struct Case {
        const char* name;
        const char* low;
        const char* high;
        std::vector<Stored> items;
        std::string ignoredId; // the item being edited
    };
    const Case cases[] = {
        {"two digits, one used and one deleted",
         "#01",
         "#05",
         {{"#02", kItemKindEntry, false}, {"#04", kItemKindEntry, true}},
         ""},
        {"the edited item's number is free",
         "#01",
         "#05",
         {{"#02", kItemKindEntry, false}, {"#03", kItemKindEntry, false}},
         "#03"},
        // Only ids written as the range writes them use a number; a group's id, ids of other
        // digits and ids beyond the range use none; the list stops at 512 bytes.
        {"three digits, a list longer than 512 bytes",
         "#001",
         "#300",
         {{"#001", kItemKindEntry, false},
          {"#002", kItemKindEntry, true},
          {"#003", kItemKindEntry, false},
          {"#004", kItemKindGroup, false},
          {"#5", kItemKindEntry, false},
          {"#0006", kItemKindEntry, false},
          {"#300", kItemKindEntry, false},
          {"#301", kItemKindEntry, false},
          {"#07x", kItemKindEntry, false}},
         ""},
        {"numbers that grow a digit", "#9990", "#10010", {{"#9995", kItemKindEntry, false}}, ""},
        // 76 ids of five characters and 7 of six fill 505 bytes: the next id would fit only
        // without its ";".
        {"a list that stops one byte short", "#9924", "#10200", {}, ""},
        {"no digits given beyond the prefix", "#1", "#12", {{"#01", kItemKindEntry, false}}, ""},
        {"a range the wrong way round", "#05", "#01", {}, ""},
        {"no range", "", "", {{"#01", kItemKindEntry, false}}, ""},
        {"groups",
         "G01",
         "G04",
         {{"G02", kItemKindGroup, false}, {"G03", kItemKindEntry, false}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stores s;
        const bool groups = c.low[0] == 'G';
        if (groups) {
            s.fw.itemStores().setGroupIdRange(c.low, kStoreWorking, c.high);
        } else {
            s.fw.itemStores().setItemIdRange(c.low, kStoreWorking, c.high);
        }
        for (const Stored& stored : c.items) {
            s.add(item(stored.id, stored.kind), stored.deleted);
        }
        const int ignore =
            c.ignoredId.empty() ? -1 : s.fw.itemStores().findItemById(kStoreWorking, c.ignoredId);
        std::string walked;
        const int expected =
            walkedFreeNumbers(s.fw, groups ? kItemKindGroup : kItemKindEntry, &walked, ignore);
        std::string listed;
        const int free = groups
                             ? s.fw.itemStores().freeGroupNumbers(kStoreWorking, &listed)
                             : s.fw.itemStores().freeEntryNumbers(kStoreWorking, &listed, ignore);
        EXPECT_EQ(free, expected);
        EXPECT_EQ(listed, walked);
        EXPECT_LE(listed.size(), engine::kTextMax);
    }
}

namespace {

enum class Step {
    TakeFree,        // a record under the lowest free number of its kind, marked added
    AddOwn,          // a record under its own number, marked added
    AddFromDevice,   // an unmarked record (the device copy takes it too)
    AddExisting,     // an unmarked record whose number is there: ignored
    Replace,         // a changed record replaces the item of its number
    TakeOverDeleted, // a deleted item written over in place and live again (the address book)
    Joined,          // a merge opened inside the running one takes a free number
};

struct Action {
    Step step;
    int kind = kItemKindEntry;
    const char* id = "";
};

// One step on a store; a merge when one runs. The number the step took, or "full" when the
// store refused the record.
std::string apply(Framework& fw, engine::StoreMerge* merge, const Action& a, int serial) {
    std::string id = a.id;
    if (a.step == Step::TakeFree || a.step == Step::Joined) {
        std::string free;
        if (a.step == Step::Joined) {
            engine::StoreMerge inner(fw, kStoreWorking);
            id = inner.freeNumber(a.kind);
        } else if (merge) {
            id = merge->freeNumber(a.kind);
        } else if ((a.kind == kItemKindGroup
                        ? fw.itemStores().freeGroupNumbers(kStoreWorking, &free)
                        : fw.itemStores().freeEntryNumbers(kStoreWorking, &free, -1)) > 0) {
            id = free.substr(0, free.find(';'));
        }
        if (id.empty()) {
            return "none";
        }
    }
    Item it = item(id, a.kind, ("step " + std::to_string(serial)).c_str());
    if (a.step == Step::TakeOverDeleted) {
        auto* there =
            reinterpret_cast<Item*>(fw.itemStores()
                                        .store(kStoreWorking)
                                        .item(fw.itemStores().findItemById(kStoreWorking, id)));
        *there = it;
        there->header.changed = 1;
        return id;
    }
    it.header.added = a.step == Step::TakeFree || a.step == Step::AddOwn || a.step == Step::Joined;
    it.header.changed = a.step == Step::Replace;
    return fw.itemStores().addItem(it.header, kStoreWorking) ? id : "full";
}

} // namespace

TEST(StoreLimits, AMergeLeavesTheStoresAsOneAddAfterTheOther) {
    const std::vector<Action> actions = {
        {Step::TakeFree},
        {Step::TakeFree},
        {Step::AddOwn, kItemKindEntry, "#05"},
        {Step::TakeFree},
        {Step::TakeOverDeleted, kItemKindEntry, "#02"},
        {Step::TakeFree}, // #02 is live again: not free
        {Step::TakeFree, kItemKindGroup},
        {Step::TakeFree, kItemKindGroup}, // the range's last group number
        {Step::TakeFree, kItemKindGroup}, // none left in the range
        {Step::AddExisting, kItemKindEntry, "#05"},
        {Step::Replace, kItemKindEntry, "#03"},
        {Step::AddFromDevice, kItemKindEntry, "#20"},
        {Step::Joined},
        {Step::TakeFree},
        {Step::TakeFree}, // the store is full from here on
        {Step::TakeFree},
    };
    struct Run {
        std::unique_ptr<Stores> stores = std::make_unique<Stores>(kCapacity);
        std::vector<std::string> taken;
    };
    Run oneByOne, merged;
    for (Run* run : {&oneByOne, &merged}) {
        Framework& fw = run->stores->fw;
        fw.itemStores().setItemIdRange("#01", kStoreWorking, "#30");
        fw.itemStores().setGroupIdRange("G01", kStoreWorking, "G03");
        // An item of the device, one deleted, one under another number's digits, a group, and
        // the selection on one of them.
        run->stores->add(item("#03", kItemKindEntry, "device"));
        run->stores->add(item("#02", kItemKindEntry, "deleted"), true);
        run->stores->add(item("#4", kItemKindEntry, "other digits"));
        run->stores->add(item("G01", kItemKindGroup, "group", "#03"));
        fw.itemStores().store(kStoreWorking).selected =
            fw.itemStores().findItemById(kStoreWorking, "#4");
        std::unique_ptr<engine::StoreMerge> merge;
        if (run == &merged) {
            merge = std::make_unique<engine::StoreMerge>(fw, kStoreWorking);
            ASSERT_EQ(fw.itemStores().merging(kStoreWorking), merge.get());
        }
        int serial = 0;
        for (const Action& a : actions) {
            run->taken.push_back(apply(fw, merge.get(), a, serial++));
        }
        if (merge) {
            merge->finish();
            EXPECT_EQ(fw.itemStores().merging(kStoreWorking), nullptr);
        }
    }
    EXPECT_EQ(merged.taken, oneByOne.taken);
    EXPECT_EQ(oneByOne.taken[4], "#02");
    EXPECT_NE(oneByOne.taken[5], "#02");
    EXPECT_EQ(oneByOne.taken[7], "G03");
    EXPECT_EQ(oneByOne.taken[8], "none");
    EXPECT_EQ(oneByOne.taken.back(), "full");
    for (int s : {engine::kStoreDevice, kStoreWorking}) {
        SCOPED_TRACE(s);
        const engine::ItemStore& a = oneByOne.stores->fw.itemStores().store(s);
        const engine::ItemStore& b = merged.stores->fw.itemStores().store(s);
        ASSERT_EQ(b.count, a.count);
        EXPECT_EQ(b.selected, a.selected);
        EXPECT_EQ(b.records, a.records); // every record, byte by byte, in the same order
    }
    EXPECT_EQ(oneByOne.stores->fw.itemStores().store(kStoreWorking).count, kCapacity);
    EXPECT_EQ(oneByOne.stores->fw.itemStores().store(kStoreWorking).item(kCapacity), nullptr);
}

TEST(StoreLimits, ABuiltListReadsItsRowsFromOneIndex) {
    Stores s;
    for (const Item& it :
         {item("#01", kItemKindEntry, "one"), item("#02", kItemKindEntry, "two"),
          item("#03", kItemKindEntry, "three"), item("G01", kItemKindGroup, "group", "#01;#03")}) {
        s.add(it);
    }
    s.fw.itemStores().markItemState(kStoreWorking, 2, -1, "#03");
    engine::ItemStore& working = s.fw.itemStores().store(kStoreWorking);
    auto rows = [&] {
        std::vector<std::string> out;
        const int count = s.fw.itemStores().countItemsInCurrentGroup(kStoreWorking);
        for (int row = 0; row <= count; ++row) { // one past the end: nothing
            int image = -1;
            out.push_back(s.fw.mainWindow().listCellText(kStoreWorking, row, 0, &image) + "/" +
                          std::to_string(image) + "/" +
                          std::to_string(s.fw.itemStores().itemIndexOfRow(kStoreWorking, row)));
        }
        out.push_back("selected " + std::to_string(s.fw.itemStores().selectedRow(kStoreWorking)));
        return out;
    };
    for (const char* group : {engine::kRootPlace, "G01"}) {
        SCOPED_TRACE(group);
        working.currentGroup = group;
        working.selected = s.fw.itemStores().findItemById(kStoreWorking, "#01");
        const std::vector<std::string> walked = rows();
        const engine::ListRowIndex index(s.fw);
        EXPECT_EQ(rows(), walked);
        const engine::ListRowIndex nested(s.fw);
        EXPECT_EQ(rows(), walked);
    }
    // Once the list is built, the rows are walked again: a change shows.
    s.fw.itemStores().markItemState(kStoreWorking, 2, -1, "#01");
    EXPECT_EQ(s.fw.itemStores().countItemsInCurrentGroup(kStoreWorking), 1); // the ".." row alone
}

namespace {

// The partition sort without its one-pass shortcuts: the order the lists have always had.
template <typename Key, typename Compare>
void partitionSort(Key* keys, int first, int last, bool ascending, Compare compare) {
    while (first < last) {
        int split = first;
        for (int i = first + 1; i <= last; ++i) {
            const int order = compare(keys[i], keys[first]);
            if (ascending ? order < 0 : order > 0) {
                std::swap(keys[++split], keys[i]);
            }
        }
        std::swap(keys[first], keys[split]);
        if (split - first < last - split) {
            partitionSort(keys, first, split - 1, ascending, compare);
            first = split + 1;
        } else {
            partitionSort(keys, split + 1, last, ascending, compare);
            last = split - 1;
        }
    }
}

} // namespace

// Sorted and reversed ranges take a shortcut: every order, equal keys among them, ends as the
// partitions alone leave it.
TEST(StoreLimits, TheKeySortLeavesEveryOrderAsThePartitionsDo) {
    constexpr int n = 300;
    struct Key {
        int value;
        int serial;
    };
    std::mt19937 random(7);
    std::vector<int> shuffled(n);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    struct Pattern {
        const char* name;
        std::function<int(int)> value;
    };
    const Pattern patterns[] = {
        {"ascending", [](int i) { return i; }},
        {"descending", [](int i) { return n - i; }},
        {"ascending with equal pairs", [](int i) { return i / 2; }},
        {"descending with equal pairs", [](int i) { return (n - i) / 2; }},
        {"the largest first, then ascending", [](int i) { return i == 0 ? n : i; }},
        {"up and down", [](int i) { return i < n / 2 ? i : n - i; }},
        {"all equal", [](int) { return 1; }},
        {"few values", [](int i) { return i % 3; }},
        {"shuffled", [&](int i) { return shuffled[static_cast<size_t>(i)]; }},
        {"shuffled, few values", [&](int i) { return shuffled[static_cast<size_t>(i)] % 7; }},
    };
    auto compare = [](const Key& a, const Key& b) {
        return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
    };
    for (const Pattern& p : patterns) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(std::string(p.name) + (ascending ? ", ascending" : ", descending"));
            std::vector<Key> keys;
            for (int i = 0; i < n; ++i) {
                keys.push_back({p.value(i), i});
            }
            std::vector<Key> expected = keys;
            partitionSort(expected.data(), 0, n - 1, ascending, compare);
            engine::sortKeys(keys.data(), 0, n - 1, ascending, compare);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(keys[static_cast<size_t>(i)].serial,
                          expected[static_cast<size_t>(i)].serial)
                    << i;
            }
        }
    }
}
