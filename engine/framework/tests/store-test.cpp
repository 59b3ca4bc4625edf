// The framework's pure parts on a framework of their own (no language modules, no device): item
// stores, groups and rows, free numbers, choice lists, the reconcile and the sorts, the character
// check, CSV text and files, numbers and bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "engine/framework.h"
#include "engine/sort-keys.h"
#include "engine/value-names.h"
#include "platform/os/codepage.h"
#include "tools/semaphore.h"

using engine::Framework;
using engine::ItemHeader;

namespace {

struct Item {
    ItemHeader header;
    char name[32];
    char members[512];
};

class StoreHooks final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(Item);
        return b;
    }
    bool buildMenus(Framework&, engine::MenuBuilder&) override { return true; }
    std::string itemFieldText(Framework& fw, int store, int index, int field, int* image) override {
        const auto* item = reinterpret_cast<const Item*>(fw.itemStores().store(store).item(index));
        if (!item) {
            return {};
        }
        if (image) {
            *image = item->header.kind == engine::kItemKindGroup ? 5 : 4;
        }
        return field == 0   ? std::string(item->name)
               : field == 1 ? std::string(item->header.id)
                            : "";
    }
    char* groupMembers(Framework&, ItemHeader& group) override {
        return reinterpret_cast<Item&>(group).members;
    }
};

Item item(const char* id, const char* name, int kind = engine::kItemKindEntry,
          const char* members = "") {
    Item it{};
    it.header.kind = kind;
    std::snprintf(it.header.id, sizeof it.header.id, "%s", id);
    std::snprintf(it.name, sizeof it.name, "%s", name);
    std::snprintf(it.members, sizeof it.members, "%s", members);
    return it;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        fw.itemStores().initItemStores();
    }
    const Item& at(int store, int index) {
        return *reinterpret_cast<const Item*>(fw.itemStores().store(store).item(index));
    }
    StoreHooks hooks;
    Framework fw{hooks};
};

} // namespace

TEST_F(StoreTest, AddingFollowsTheMarksAndRefusesAFullStore) {
    Item kept = item("#01", "Kept");
    ASSERT_TRUE(fw.itemStores().addItem(kept.header, engine::kStoreWorking));
    // An unchanged item of the working store is also the device copy's.
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).count, 1);
    // An unchanged item that is there already is ignored; a changed one replaces it.
    Item renamed = item("#01", "Renamed");
    ASSERT_TRUE(fw.itemStores().addItem(renamed.header, engine::kStoreWorking));
    EXPECT_STREQ(at(1, 0).name, "Kept");
    renamed.header.changed = 1;
    ASSERT_TRUE(fw.itemStores().addItem(renamed.header, engine::kStoreWorking));
    EXPECT_STREQ(at(1, 0).name, "Renamed");
    // A changed item with a new id is added, marked added.
    Item fresh = item("#02", "Fresh");
    fresh.header.changed = 1;
    ASSERT_TRUE(fw.itemStores().addItem(fresh.header, engine::kStoreWorking));
    EXPECT_EQ(at(1, 0).header.added, 1);
    EXPECT_EQ(at(1, 0).header.changed, 0);
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).count, 1);

    for (int i = 3; fw.itemStores().store(engine::kStoreImport).count < engine::kStoreCapacity;
         ++i) {
        Item filler = item(("#" + std::to_string(i)).c_str(), "a filler's longer name",
                           engine::kItemKindEntry, "#1;#2");
        ASSERT_TRUE(fw.itemStores().addItem(filler.header, engine::kStoreImport));
    }
    Item overflow = item("#999", "too many");
    EXPECT_FALSE(fw.itemStores().addItem(overflow.header, engine::kStoreImport));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, engine::kStoreCapacity);
    EXPECT_EQ(fw.itemStores().findItemById(engine::kStoreImport, "#999"), -1);

    // An emptied store holds nothing of its old items: the records added next, one by one and
    // in a merge, read back exactly in the slots the old ones filled.
    fw.itemStores().initImportItemStore();
    EXPECT_EQ(fw.itemStores().store(engine::kStoreImport).count, 0);
    EXPECT_EQ(fw.itemStores().findItemById(engine::kStoreImport, "#3"), -1);
    const Item shorter = item("#3", "y");
    const Item merged = item("#4", "", engine::kItemKindGroup);
    ASSERT_TRUE(fw.itemStores().addItem(shorter.header, engine::kStoreImport));
    {
        engine::StoreMerge merge(fw, engine::kStoreImport);
        ASSERT_TRUE(fw.itemStores().addItem(merged.header, engine::kStoreImport));
    }
    ASSERT_EQ(fw.itemStores().store(engine::kStoreImport).count, 2);
    EXPECT_EQ(std::memcmp(&at(2, 0), &merged, sizeof(Item)), 0);
    EXPECT_EQ(std::memcmp(&at(2, 1), &shorter, sizeof(Item)), 0);
}

// A take copies an import item once, straight into the working store: under its new number,
// marked added, the rest of the record past the bytes copied zero, in front of the items (newest
// first at a merge's end), and never over an item of the same number or past a full store.
TEST_F(StoreTest, ACopyOfAnItemTakesItsNumberAndIsMarkedAdded) {
    engine::ItemStores& stores = fw.itemStores();
    const Item seven = item("#07", "Seven", engine::kItemKindEntry, "#1;#2");
    ASSERT_TRUE(stores.addItem(seven.header, engine::kStoreImport));
    ASSERT_TRUE(stores.addItem(item("#01", "Kept").header, engine::kStoreWorking));
    stores.store(engine::kStoreWorking).selected = 0;
    const ItemHeader& source = *stores.store(engine::kStoreImport).item(0);

    ASSERT_TRUE(stores.addCopy(source, offsetof(Item, members), "#02", engine::kStoreWorking));
    const Item& copy = at(engine::kStoreWorking, 0);
    EXPECT_STREQ(copy.header.id, "#02");
    EXPECT_STREQ(copy.name, "Seven");
    EXPECT_EQ(copy.header.kind, engine::kItemKindEntry);
    EXPECT_EQ(copy.header.added, 1);
    EXPECT_EQ(copy.header.changed + copy.header.deleted, 0);
    EXPECT_TRUE(std::all_of(std::begin(copy.members), std::end(copy.members),
                            [](char c) { return c == '\0'; }));
    EXPECT_EQ(stores.store(engine::kStoreWorking).selected, 1); // still "#01"
    EXPECT_EQ(stores.store(engine::kStoreDevice).count, 1);     // an added item is not the device's

    // A number the store holds keeps its item; a group number makes a group.
    ASSERT_TRUE(stores.addCopy(source, sizeof(Item), "#01", engine::kStoreWorking));
    EXPECT_EQ(stores.store(engine::kStoreWorking).count, 2);
    EXPECT_STREQ(at(engine::kStoreWorking, 1).name, "Kept");
    ASSERT_TRUE(stores.addCopy(source, sizeof(Item), "G03", engine::kStoreWorking));
    EXPECT_EQ(at(engine::kStoreWorking, 0).header.kind, engine::kItemKindGroup);
    EXPECT_STREQ(at(engine::kStoreWorking, 0).members, "#1;#2");
    // An item of the store itself is copied whole, though the items move up for it.
    ASSERT_TRUE(stores.addCopy(*stores.store(engine::kStoreWorking).item(2), sizeof(Item), "#04",
                               engine::kStoreWorking));
    EXPECT_STREQ(at(engine::kStoreWorking, 0).name, "Kept");
    EXPECT_STREQ(at(engine::kStoreWorking, 0).header.id, "#04");

    {
        engine::StoreMerge merge(fw, engine::kStoreWorking);
        ASSERT_TRUE(stores.addCopy(source, sizeof(Item), "#05", engine::kStoreWorking));
        ASSERT_TRUE(stores.addCopy(source, sizeof(Item), "#06", engine::kStoreWorking));
        EXPECT_GE(stores.findItemById(engine::kStoreWorking, "#05"), 0);
    }
    EXPECT_STREQ(at(engine::kStoreWorking, 0).header.id, "#06");
    EXPECT_STREQ(at(engine::kStoreWorking, 1).header.id, "#05");
    EXPECT_STREQ(at(engine::kStoreWorking, 2).header.id, "#04");

    for (int n = 10; stores.store(engine::kStoreWorking).count < engine::kStoreCapacity; ++n) {
        ASSERT_TRUE(
            stores.addCopy(source, sizeof(Item), "#" + std::to_string(n), engine::kStoreWorking));
    }
    EXPECT_FALSE(stores.addCopy(source, sizeof(Item), "#999", engine::kStoreWorking));
    EXPECT_EQ(stores.findItemById(engine::kStoreWorking, "#999"), -1);
}

TEST_F(StoreTest, GroupMembershipComparesWholeIds) {
    for (const Item& it : {item("#10", "ten"), item("#1", "one"), item("#100", "hundred"),
                           item("G01", "group", engine::kItemKindGroup, "#100;#1")}) {
        fw.itemStores().addItem(it.header, engine::kStoreWorking);
    }
    const int ten = fw.itemStores().findItemById(1, "#10");
    const int one = fw.itemStores().findItemById(1, "#1");
    const int hundred = fw.itemStores().findItemById(1, "#100");
    EXPECT_FALSE(
        fw.itemStores().isItemInGroup(ten, 1, "G01")); // "#10" is part of "#100" but no member
    EXPECT_TRUE(fw.itemStores().isItemInGroup(one, 1, "G01"));
    EXPECT_TRUE(fw.itemStores().isItemInGroup(hundred, 1, "G01"));
    EXPECT_TRUE(fw.itemStores().isItemInGroup(ten, 1, engine::kRootPlace));
    EXPECT_EQ(fw.itemStores().countEntriesInGroup(1, "G01"), 2);
    fw.itemStores().removeMemberFromGroups(1, "#10"); // not a member: nothing changes
    EXPECT_STREQ(at(1, fw.itemStores().findItemById(1, "G01")).members, "#100;#1");
    fw.itemStores().removeMemberFromGroups(1, "#1");
    EXPECT_STREQ(at(1, fw.itemStores().findItemById(1, "G01")).members, "#100");
    EXPECT_EQ(at(1, fw.itemStores().findItemById(1, "G01")).header.changed, 1);

    // Rows inside a group: its entries and a last ".." row; the shell counts rows from the top.
    engine::ItemStore& working = fw.itemStores().store(1);
    working.selected = fw.itemStores().findItemById(1, "G01");
    ASSERT_TRUE(fw.mainWindow().changeCurrentGroup(1, -1, nullptr));
    EXPECT_EQ(working.currentGroup, "G01");
    EXPECT_EQ(fw.itemStores().countItemsInCurrentGroup(1), 2);
    fw.itemStores().setSelectedRow(1, 1); // the one entry (shell row 0 is the ".." row)
    EXPECT_EQ(working.selected, hundred);
    fw.itemStores().setSelectedRow(1, 0);
    EXPECT_EQ(working.selected, -1);
    ASSERT_TRUE(fw.mainWindow().changeCurrentGroup(1, 0, nullptr));
    EXPECT_TRUE(working.atRoot());
    EXPECT_EQ(fw.itemStores().countItemsInCurrentGroup(1), 4);
}

TEST_F(StoreTest, FreeNumbersAndChoiceLists) {
    fw.itemStores().setItemIdRange("#01", 1, "#05");
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).itemCapacity, 5);
    Item used = item("#02", "used");
    Item gone = item("#04", "gone");
    fw.itemStores().addItem(used.header, 1);
    fw.itemStores().addItem(gone.header, 1);
    fw.itemStores().markItemState(1, 2, -1, "#04");
    std::string free;
    EXPECT_EQ(fw.itemStores().freeEntryNumbers(1, &free, -1), 4);
    EXPECT_EQ(free, "#01;#03;#04;#05;");
    EXPECT_EQ(fw.itemStores().freeEntryNumbers(1, &free, fw.itemStores().findItemById(1, "#02")),
              5);

    struct Case {
        const char* list;
        int choices;
    };
    const Case cases[] = {{"CIFS/FTP/HTTP,FTP", 3},
                          {"1-99", 99},
                          {"-5--1", 5},
                          {"-3-3,0", 7},
                          {"Only", 1},
                          {"", 0},
                          {"a-b", 0},
                          {"9-1", 0},
                          // Ends past 32 bits, as the engines read the values of a range; a
                          // count past an int is the largest one.
                          {"3000000000-3000000005", 6},
                          {"-2147483647-2147483647", INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        fw.itemStores().setItemDefValue(3, 1, c.list);
        EXPECT_EQ(fw.itemStores().countItemDefChoices(1, 3), c.choices);
    }
}

TEST_F(StoreTest, ReconcileDropsMarksThatNoLongerDiffer) {
    Item a = item("#01", "a");
    Item b = item("#02", "b");
    fw.itemStores().addItem(a.header, 1);
    fw.itemStores().addItem(b.header, 1);
    // Edited back to what the device holds: no longer changed.
    Item same = item("#01", "a");
    same.header.changed = 1;
    fw.itemStores().addItem(same.header, 1);
    // Added and deleted before any write: gone.
    Item added = item("#03", "new");
    added.header.changed = 1;
    fw.itemStores().addItem(added.header, 1);
    fw.itemStores().markItemState(1, 2, -1, "#03");
    fw.itemStores().markItemState(1, 2, -1, "#02");
    fw.itemStores().reconcileItemStates();
    EXPECT_EQ(fw.itemStores().findItemById(1, "#03"), -1);
    EXPECT_EQ(at(1, fw.itemStores().findItemById(1, "#01")).header.changed, 0);
    EXPECT_EQ(at(1, fw.itemStores().findItemById(1, "#02")).header.deleted, 1);
    EXPECT_EQ(fw.itemStores().countChangedItems(1), 1);
}

TEST_F(StoreTest, SortsCompareTextsWithoutCaseAndKeepTheSelection) {
    for (const char* name : {"beta", "Alpha", "gamma", "alpha"}) {
        Item it = item(("#" + std::string(name)).c_str(), name);
        fw.itemStores().addItem(it.header, 1);
    }
    fw.itemStores().store(1).selected = fw.itemStores().findItemById(1, "#gamma");
    fw.itemStores().sortListByColumn(0); // the first sort of a field: descending in the store
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) {
        names.push_back(at(1, i).name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"gamma", "beta", "alpha", "Alpha"}));
    EXPECT_STREQ(at(1, fw.itemStores().store(1).selected).name, "gamma");
    fw.itemStores().sortListByColumn(0);
    EXPECT_STREQ(at(1, 0).name, "Alpha");

    EXPECT_EQ(engine::compareKeyNoCase("abc", "ABD"), 1); // the second sorts after the first
    EXPECT_EQ(engine::compareKeyNoCase("b", "A"), -1);
    EXPECT_EQ(engine::compareKeyNoCase("Same", "Same"), 0);
    // The sort takes any key and comparison: here a stride of two ints, by the second.
    int pairs[][2] = {{0, 5}, {1, 2}, {2, 9}, {3, 2}, {4, 1}};
    engine::sortKeys(pairs, 0, 4, true, [](const int(&a)[2], const int(&b)[2]) {
        return a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : a[0] - b[0];
    });
    EXPECT_EQ(pairs[0][0], 4);
    EXPECT_EQ(pairs[1][0], 1);
    EXPECT_EQ(pairs[2][0], 3);
    EXPECT_EQ(pairs[4][0], 2);
}

// Row keys sort as their bytes compare, whole: keys that agree on their first bytes (or on more
// than sixteen), keys shorter than others they begin, bytes above 0x7F, and equal keys (kept in
// their rows' order).
TEST(RowKeys, OrderIsThatOfTheKeysBytesWithEqualKeysInRowOrder) {
    const std::vector<std::string> texts = {
        "SMITH 0001",
        "SMITH 0001x",
        "SMITH 000",
        "SMITH",
        "",
        "smith 0001",
        "\xC3\xA9t\xC3\xA9",
        "SMITH 0001",
        "SMITH 00012",
        "zz",
        "ZZ",
        "SMITH 0002",
        "a\x7F",
        "a\x80",
        "SMITH 0001",
        // Past the first sixteen bytes, and every byte around the letters, eight at a time.
        "SMITH 0001 Alpha Beta",
        "SMITH 0001 Alpha beta",
        "smith 0001 alpha beta gamma",
        "SMITH 0001 ALPHA",
        "`az{@AZ[\xE1\xFA\x81\x9A`az{@AZ[",
        "`AZ{@AZ[\xE1\xFA\x81\x9A`AZ{@az[",
    };
    engine::RowKeys keys(texts.size());
    for (const std::string& text : texts) {
        keys.addText(text);
        keys.endRow();
    }
    // The same keys made by hand: the text with its ASCII letters as capitals, then the text.
    std::vector<std::string> plain;
    for (const std::string& text : texts) {
        std::string key;
        for (char c : text) {
            key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        plain.push_back(key + '\0' + text + '\0');
    }
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        std::vector<int> expected(texts.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            expected[i] = static_cast<int>(i);
        }
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int byKey = plain[static_cast<size_t>(a)].compare(plain[static_cast<size_t>(b)]);
            return ascending ? byKey < 0 : byKey > 0;
        });
        EXPECT_EQ(keys.order(ascending), expected);
    }
}

TEST_F(StoreTest, TheAllowedCharacterCheckConvertsAndChecksTheWholeText) {
    EXPECT_EQ(engine::Commands::allowedCharacterCount(), 354u);
    struct Case {
        std::string text;
        bool passes;
        int length; // after the check
        std::string kept;
    };
    const std::string longText = std::string(300, 'a') + "\xE3\x81\x82" + "b"; // U+3042 at 300
    const Case cases[] = {
        {"Scan Profile 1", true, 14, "Scan Profile 1"},
        {"ab\xE3\x81\x82"
         "cd",
         false, 2, "ab"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", true, 6, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"tab\there", false, 3, "tab"},
        {"emoji \xF0\x9F\x98\x80", false, 6, "emoji "},
        {longText, false, 300, std::string(300, 'a')},
        {"bad \xFF utf-8", false, 0, ""},
        // A text that is no UTF-8 further on is refused whole, whatever is refused before.
        {"tab\there \xFF", false, 0, ""},
        {std::string("ok\0\xFF", 4), false, 0, ""},
        // Runs of eight ASCII bytes are taken at once: a character refused or left to the full
        // check just before, at and after each run's edge.
        {"abcdefg\thijklmnopq", false, 7, "abcdefg"},
        {"abcdefgh\tijklmnopq", false, 8, "abcdefgh"},
        {"abcdefghijklmno\tpq", false, 15, "abcdefghijklmno"},
        {"abcdefghijklmnop\tq", false, 16, "abcdefghijklmnop"},
        {"abcdefghi\xE3\x81\x82jklmnopqrs", false, 9, "abcdefghi"},
        {"abcdefgh\xC3\xA9ijklmnopq", true, 18, "abcdefgh\xC3\xA9ijklmnopq"},
        {"abcdefghijklmnop\xFFq", false, 0, ""},
        {std::string("abcdefgh\0ijklmnop", 17), true, 17, std::string("abcdefgh\0ijklmnop", 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::string text = c.text;
        int length = static_cast<int>(platform::os::toUtf16(text).value_or(u"x").size());
        EXPECT_EQ(fw.commands().checkAllowedChars(text, length, false), c.passes);
        if (!c.passes) {
            EXPECT_EQ(length, c.length);
        }
        EXPECT_EQ(text, c.kept);
    }
    for (const char* bad : {"a,b", "a\"b", "a\rb", "a\nb",
                            "a\x1b"
                            "b"}) {
        EXPECT_FALSE(engine::Commands::isCsvFieldSafe(bad)) << bad;
    }
    EXPECT_TRUE(engine::Commands::isCsvFieldSafe("ftp://192.0.2.1/in;x y"));
}

// A value name is found in any case of its ASCII letters, up to the text's first NUL, the
// table's first entry of a text winning; other texts, longer ones and empty ones find nothing.
TEST(ValueNames, ATextFindsItsFirstEntryInAnyCase) {
    struct Name {
        const char* value;
        int id;
    };
    // A value longer than 63 characters, whose length shares a bit with every such length.
    static const std::string kLong = "Z" + std::string(69, 'q');
    static const Name kNames[] = {{"ON", 1},    {"OFF", 2},       {"LEGAL", 3}, {"A4", 4},
                                  {"legal", 5}, {"LEGAL13.5", 6}, {"x-y_z", 7}, {kLong.c_str(), 8}};
    const engine::ValueNameIndex<Name> index(kNames);
    using namespace std::string_literals;
    const std::pair<std::string, int> cases[] = {
        {"ON", 1},
        {"on", 1},
        {"oFf", 2},
        {"Legal", 3},
        {"LEGAL13.5", 6},
        {"a4", 4},
        {"X-Y_Z", 7},
        {"ON\0x"s, 1},
        {"ONE", 0},
        {"O", 0},
        {"", 0},
        {"\0ON"s, 0},
        {"LEGAL13.55", 0},
        {"LEGAL13,5", 0},
        {"Smith 1234", 0},
        {"A\xC4", 0},
        {"OX", 0},
        {kLong, 8},
        {"z" + std::string(69, 'Q'), 8},
        {kLong.substr(0, 64), 0},
        {kLong + "q", 0},
        {kLong + "\0q"s, 8},
    };
    for (const auto& [text, id] : cases) {
        const Name* found = index.find(text);
        EXPECT_EQ(found ? found->id : 0, id) << text;
    }
}

// A value fits a device field with the quotes its comma or quotation marks need and room for the
// field's NUL; a NUL in the value never fits. Marks before, in and after a whole eight bytes.
TEST(CsvFields, AValueFitsADeviceFieldWithTheQuotesItNeeds) {
    using namespace std::string_literals;
    const struct {
        std::string value;
        size_t size;
        bool fits;
    } cases[] = {
        {"", 1, true},
        {"", 0, false},
        {"abcdefgh", 9, true},
        {"abcdefgh", 8, false},
        {"abcdefg,", 11, true},
        {"abcdefg,", 10, false},
        {"abcdefghi,j", 14, true},
        {"abcdefghi,j", 13, false},
        {"0123\"56789x", 15, true},
        {"0123\"56789x", 14, false},
        {"a\"b", 7, true},
        {"a\"b", 6, false},
        {"abc\0efghij"s, 64, false},
        {"ab\0"s, 64, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " in " + std::to_string(c.size));
        EXPECT_EQ(engine::CsvFiles::fitsDeviceField(c.value, c.size), c.fits);
    }
}

// A record's text carries anything but a NUL, a line break, a form feed or an escape, wherever in
// the text it stands.
TEST(CsvFields, ARecordCarriesTextsWithoutBreaksNulsOrEscapes) {
    // Other control characters and bytes past ASCII, in every eight-byte word and in the tail.
    const std::string clean = "Sales, \"Paris\"\t01 \x01\x1f\x7f\xC3\xA9\x0b\xFF end";
    EXPECT_TRUE(engine::CsvFiles::recordCarries(clean));
    EXPECT_TRUE(engine::CsvFiles::recordCarries(""));
    for (char bad : {'\0', '\r', '\n', '\f', '\x1b'}) {
        for (size_t at = 0; at < clean.size(); ++at) {
            std::string text = clean;
            text[at] = bad;
            EXPECT_FALSE(engine::CsvFiles::recordCarries(text))
                << "byte " << static_cast<int>(bad) << " at " << at;
        }
    }
}

TEST_F(StoreTest, CsvTextNumbersAndBounds) {
    int bad = -1;
    auto rows = engine::CsvFiles::parseCsvText("a,\"b,c\",\"d\"\"e\"\r\nf\ng\rh,\r\n", &bad);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0], (engine::CsvFiles::CsvRow{"a", "b,c", "d\"e"}));
    EXPECT_EQ((*rows)[1], engine::CsvFiles::CsvRow{"f"});
    EXPECT_EQ((*rows)[3], (engine::CsvFiles::CsvRow{"h", ""}));
    for (const char* broken : {"ok\r\n\"open", "ok\r\n\"x\"y,z\r\n"}) {
        EXPECT_FALSE(engine::CsvFiles::parseCsvText(broken, &bad)) << broken;
        EXPECT_EQ(bad, 2);
    }
    EXPECT_EQ(engine::Pages::parseSignedNumber("-42"), -42);
    EXPECT_EQ(engine::Pages::parseSignedNumber("17"), 17);
    EXPECT_FALSE(engine::Pages::parseSignedNumber("1-2"));
    EXPECT_FALSE(engine::Pages::parseSignedNumber("-"));
    EXPECT_EQ(engine::Pages::decodeBound(static_cast<int>(0x80000005u)), -5);
    EXPECT_EQ(engine::Pages::decodeBound(99), 99);
}

// The CSV writer writes every field so that it reads back exactly, or writes nothing: a field
// holding a NUL or a line break fails the file, and a file written before stays as it was.
TEST_F(StoreTest, TheCsvWriterWritesEveryFieldExactlyOrFailsAndWritesNothing) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("store-test-" + std::to_string(::getpid()) + ".csv");
    const std::vector<engine::CsvFiles::CsvRow> rows = {
        {"Name", "Value"}, {"a,b", "c\"d"}, {"", "e"}};
    ASSERT_TRUE(fw.csv().writeCsvFile(path.string(), rows));
    int bad = -1;
    EXPECT_EQ(fw.csv().readCsvFile(path.string(), &bad), rows);
    auto contents = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string written = contents();
    for (const std::string& field : {std::string("Enable") + '\0' + "Disable",
                                     std::string("two\nlines"), std::string("cr\r")}) {
        EXPECT_FALSE(fw.csv().writeCsvFile(path.string(), {{"Name"}, {field}})) << field;
        EXPECT_EQ(contents(), written);
    }
    std::filesystem::remove(path);
}

TEST_F(StoreTest, ARefilledStoreSelectsTheSameItemElseItsNearestNeighbour) {
    engine::ItemStores& stores = fw.itemStores();
    const int working = engine::kStoreWorking;
    auto fill = [&](const std::vector<std::string>& ids) {
        fw.itemStores().initItemStores();
        for (const std::string& id : ids) {
            Item it = item(id.c_str(), id.c_str());
            ASSERT_TRUE(fw.itemStores().addItem(it.header, working));
        }
    };
    // The ids as the list shows them, from the top.
    auto shown = [&] {
        std::vector<std::string> ids;
        const int rows = stores.countItemsInCurrentGroup(working);
        for (int row = 0; row < rows; ++row) {
            ids.push_back(at(working, stores.itemIndexOfRow(working, rows - 1 - row)).header.id);
        }
        return ids;
    };
    const std::vector<std::string> all = {"#01", "#02", "#03", "#04", "#05"};
    fill(all);
    const std::vector<std::string> before = shown();
    const int row =
        static_cast<int>(std::find(before.begin(), before.end(), "#03") - before.begin());
    const std::string below1 = before.at(static_cast<size_t>(row + 1));
    const std::string below2 = before.at(static_cast<size_t>(row + 2));
    const std::string above = before.at(static_cast<size_t>(row - 1));
    stores.setSelectedRow(working, row);
    const engine::ItemStores::SelectionPlace place = stores.selectionPlace(working);
    ASSERT_EQ(place.id, "#03");

    struct Case {
        std::vector<std::string> gone;
        std::string selected; // empty: none
    } cases[] = {
        {{}, "#03"}, {{"#03"}, below1}, {{"#03", below1}, below2}, {{"#03", below1, below2}, above},
        {all, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> kept;
        for (const std::string& id : all) {
            if (std::find(c.gone.begin(), c.gone.end(), id) == c.gone.end()) {
                kept.push_back(id);
            }
        }
        SCOPED_TRACE(kept.size());
        fill(kept);
        stores.selectPlace(working, place);
        const int selected = fw.itemStores().store(working).selected;
        EXPECT_EQ(selected < 0 ? std::string() : std::string(at(working, selected).header.id),
                  c.selected);
    }
}
