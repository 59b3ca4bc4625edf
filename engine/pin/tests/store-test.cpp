// The PIN engine's records, stores and device list parser on a framework of their own (no shell,
// no device): the limits file, validation, the marks and their reconcile, the parse of device
// lists, and the list sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pin-engine.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using pin::PIN_ITEM;

namespace {

constexpr const char* kAllFunctions = "PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY";

std::string deviceList(const std::string& functions, const std::string& rows,
                       const std::string& range = "0-999999999", int most = 100) {
    return "ID=" + range + "(" + std::to_string(most) + ")" +
           (functions.empty() ? "" : "," + functions) + "\r\n" + rows;
}

PIN_ITEM record(const std::string& number, std::initializer_list<const char*> values = {}) {
    PIN_ITEM r{};
    r.header.kind = engine::kItemKindEntry;
    pin::setField(r.header.id, sizeof r.header.id, number);
    int k = 1;
    for (const char* value : values) {
        pin::setField(pin::functionValue(r, k++), pin::kValueSize, value);
    }
    return r;
}

class PinStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        fw.setCommandLine("Arvel MFP 4200,127.0.0.9,MainProc_Durnell.dll");
        engine.initPinStores(fw);
    }

    // Reads a device list into the working store as the first read's callback does.
    bool read(const std::string& text) {
        engine.initPinStores(fw);
        engine.loadItemLimits(fw, engine::kStoreWorking);
        return engine.parsePinList(fw, text, engine::kStoreWorking);
    }
    const PIN_ITEM* at(int store, int index) { return engine.item(fw, store, index); }
    std::string number(int store, int index) {
        return pin::fieldText(at(store, index)->header.id, 16);
    }
    std::string value(int store, int index, int k) {
        return pin::fieldText(pin::functionValue(*at(store, index), k), pin::kValueSize);
    }
    // The numbers of a store in model order.
    std::string numbers(int store) {
        std::string out;
        for (int i = 0; i < fw.itemStores().store(store).count; ++i) {
            out += (out.empty() ? "" : " ") + number(store, i);
        }
        return out;
    }
    void limits(const std::string& pinDef) {
        suite.writeFile("MFPType_1Def.ini", "[Pin_Def]\r\n" + pinDef);
    }

    testsupport::TempSuite suite;
    pin::PinEngine engine;
    engine::Framework fw{engine};
};

} // namespace

TEST_F(PinStoreTest, TheDeviceListFillsBothStoresWithTheFunctionsTheDeviceHas) {
    // A device without colour printing; the same number twice keeps its first row; the reserved
    // number 0 carries its ORDER_ID mark and its values in the header's order.
    EXPECT_TRUE(read(deviceList("PRINT,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY",
                                "#0,ORDER_ID,Enable,Disable,Enable,Disable,Enable\r\n"
                                "#12,Disable,Enable,Enable,Enable,Enable\r\n"
                                "#12,Enable,Enable,Enable,Enable,Enable\r\n")));
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    EXPECT_EQ(working.itemMinId, "0");
    EXPECT_EQ(working.itemMaxId, "999999999");
    EXPECT_EQ(working.itemCapacity, 100);
    EXPECT_EQ(working.defLists[0], "0-999999999");
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).itemCapacity, 100);
    EXPECT_EQ(working.limits[0], 8); // [Pin_Def] PinIDMax of the shipped limits file
    for (int k : {0, 1, 3, 4, 5, 6}) {
        EXPECT_TRUE(engine.isFunctionSupported(k)) << k;
    }
    EXPECT_FALSE(engine.isFunctionSupported(pin::kFunctionColor));
    ASSERT_EQ(numbers(engine::kStoreWorking), "#12 #0");
    EXPECT_EQ(numbers(engine::kStoreDevice), "#12 #0");
    EXPECT_EQ(at(engine::kStoreWorking, 1)->orderIdMark, 1);
    EXPECT_EQ(value(engine::kStoreWorking, 1, 1), "Enable");
    EXPECT_EQ(value(engine::kStoreWorking, 1, 2), "");
    EXPECT_EQ(value(engine::kStoreWorking, 1, 3), "Disable");
    EXPECT_EQ(value(engine::kStoreWorking, 1, 6), "Enable");
    EXPECT_EQ(value(engine::kStoreWorking, 0, 1), "Disable"); // the first row of #12
    EXPECT_EQ(fw.itemStores().countChangedItems(engine::kStoreWorking), 0);

    // A device without accounts: the number column alone counts as supported.
    EXPECT_TRUE(read(deviceList("", "")));
    EXPECT_TRUE(engine.isFunctionSupported(0));
    EXPECT_FALSE(engine.isFunctionSupported(1));
    EXPECT_EQ(fw.itemStores().store(engine::kStoreWorking).count, 0);
}

TEST_F(PinStoreTest, InvalidRowsAreLeftOutAndTheRestIsKept) {
    struct Case {
        const char* row;
        bool valid;
    };
    const Case cases[] = {
        {"#0,ORDER_ID,Enable", true}, // reserved numbers outside the range
        {"#1879048192,ORDER_ID,Enable", true},
        {"#18790,Enable", false},                // no whole item of the reserved list
        {"#18790481920,ORDER_ID,Enable", false}, // a reserved number and a digit more
        {"#1000,Enable", false},                 // above the range
        {"#5,Enab", false},                      // only the beginning of a choice
        {"#6,Disable", true},                    // a whole item before the default part
        {"#7,", false},                          // a supported function needs a value
        {"#abc,Enable", false},
        {"#1234567890123456,Enable", false}, // longer than the record holds
        {"#8,\"Ena\"\"ble\"", false},
        {"#9,\"Enable", false}, // a quote that never closes
    };
    limits("Print=Enable/Disable,Disable\r\n");
    for (const Case& c : cases) {
        const std::string text = deviceList(
            "PRINT", std::string("#1,Enable\r\n") + c.row + "\r\n#2,Disable\r\n", "1-999");
        EXPECT_EQ(read(text), c.valid) << c.row;
        EXPECT_EQ(fw.itemStores().store(engine::kStoreWorking).count, c.valid ? 3 : 2) << c.row;
        EXPECT_GE(engine.findPinItem(fw, engine::kStoreWorking, "#2"), 0) << c.row;
    }
}

TEST_F(PinStoreTest, TheLimitsFileGivesTheValueListsAndTheirDefaults) {
    // One list for the four scan and fax functions; without ColorPrint colour printing is not
    // supported even though the device reports it.
    limits("PinIDMax=6\r\nPrint=Enable/Disable\r\nScanToEMail=Enable/Disable,Disable\r\n");
    read(deviceList(kAllFunctions, ""));
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    EXPECT_EQ(working.limits[0], 6);
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).limits[0], 6);
    EXPECT_TRUE(working.defLists[2].empty());
    EXPECT_FALSE(engine.isFunctionSupported(pin::kFunctionColor));
    for (int k = 3; k <= 6; ++k) {
        EXPECT_EQ(working.defLists[static_cast<size_t>(k)], "Enable/Disable,Disable");
        EXPECT_TRUE(engine.isFunctionSupported(k));
        EXPECT_EQ(engine.pinDefaultValue(fw, engine::kStoreWorking, k), "Disable");
    }
    EXPECT_EQ(engine.countPinChoices(fw, engine::kStoreWorking, 3), 2);
    EXPECT_EQ(engine.pinDefaultValue(fw, engine::kStoreWorking, 1), "Enable");

    struct Choices {
        const char* list;
        int count;
        std::vector<std::string> choices;
    };
    const Choices lists[] = {
        {"Enable/Disable,Disable", 2, {"Enable", "Disable"}},
        {"1-3,2", 3, {"1", "2", "3"}},
        {"x-3", 0, {}},
        {"Enable", 0, {"Enable"}},
        {"", 0, {}},
    };
    for (const Choices& c : lists) {
        fw.itemStores().store(engine::kStoreWorking).defLists[1] = c.list;
        EXPECT_EQ(engine.countPinChoices(fw, engine::kStoreWorking, 1), c.count) << c.list;
        EXPECT_EQ(engine.pinChoices(fw, engine::kStoreWorking, 1), c.choices) << c.list;
    }
}

TEST_F(PinStoreTest, MarksFollowTheDeviceCopy) {
    read(deviceList("PRINT,COLOR", "#1,ORDER_ID,Enable,Enable\r\n#2,Enable,Disable\r\n"));
    const int working = engine::kStoreWorking;

    // An entry edited and edited back loses its mark; replacing keeps ORDER_ID.
    PIN_ITEM edited = record("#1", {"Disable", "Disable"});
    edited.header.changed = 1;
    ASSERT_TRUE(engine.addPinItem(fw, edited, working));
    engine.normalizeChangeMarks(fw);
    const PIN_ITEM* one = at(working, engine.findPinItem(fw, working, "1"));
    EXPECT_TRUE(one->header.changed);
    EXPECT_EQ(one->orderIdMark, 1);
    PIN_ITEM back = record("#1", {"Enable", "Enable"});
    back.header.changed = 1;
    ASSERT_TRUE(engine.addPinItem(fw, back, working));
    engine.normalizeChangeMarks(fw);
    EXPECT_EQ(fw.itemStores().countChangedItems(working), 0);
    EXPECT_EQ(at(working, engine.findPinItem(fw, working, "#1"))->orderIdMark, 1);

    // A changed record the device does not know becomes a new one; deleted again, it goes.
    PIN_ITEM fresh = record("#3", {"Enable", "Enable"});
    fresh.header.changed = 1;
    ASSERT_TRUE(engine.addPinItem(fw, fresh, working));
    EXPECT_EQ(numbers(working), "#3 #2 #1");
    EXPECT_TRUE(at(working, 0)->header.added);
    PIN_ITEM again = fresh;
    ASSERT_TRUE(engine.addPinItem(fw, again, working)); // edited before any write
    engine.normalizeChangeMarks(fw);
    EXPECT_TRUE(at(working, 0)->header.added);
    EXPECT_FALSE(at(working, 0)->header.changed);
    fw.itemStores().markItemState(working, 2, 0, {});
    engine.normalizeChangeMarks(fw);
    EXPECT_EQ(numbers(working), "#2 #1");
    EXPECT_EQ(fw.itemStores().store(engine::kStoreDevice).count, 2);

    // A number with or without its "#" names the same record; equality ignores the marks.
    EXPECT_EQ(engine.findPinItem(fw, working, "2"), engine.findPinItem(fw, working, "#2"));
    PIN_ITEM two = record("2", {"Enable", "Disable"});
    two.header.added = 1;
    EXPECT_TRUE(engine.isPinItemUnchanged(fw, working, &two));
    EXPECT_TRUE(engine.pinItemExists(fw, two, working));
    EXPECT_FALSE(engine.isPinItemUnchanged(fw, working, &fresh));
    EXPECT_EQ(engine.getPinOrderIdMark(fw, working, "1"), 1);
    EXPECT_EQ(engine.countFreePinNumbers(fw, working), 98);
}

TEST_F(PinStoreTest, AFunctionNamedByTwoColumnsHoldsOnlyTheLastText) {
    // The first text is the longer one: nothing of it may stay behind the second's terminator
    // (a record is compared with the stored one byte by byte when it is taken), in a device's
    // list and in a file.
    const PIN_ITEM expected = record("#5", {"Enable"});
    ASSERT_TRUE(read(deviceList("PRINT,PRINT", "#5,Disable,Enable\r\n")));
    ASSERT_EQ(numbers(engine::kStoreWorking), "#5");
    EXPECT_EQ(std::memcmp(at(engine::kStoreWorking, 0)->print, expected.print, pin::kValueSize), 0);
    const csvreader::Table file =
        csvreader::read("PIN Number,Print(Copy),Print(Copy)\r\n5,Disable,Enable\r\n");
    engine::CsvFiles::ListFault fault;
    ASSERT_TRUE(engine.parsePinRecords(fw, file.records, engine::kStoreImport, true, &fault));
    ASSERT_EQ(numbers(engine::kStoreImport), "#5");
    EXPECT_EQ(std::memcmp(at(engine::kStoreImport, 0)->print, expected.print, pin::kValueSize), 0);
}

TEST_F(PinStoreTest, AFileValueIsCheckedAgainstTheListOfItsOwnFunction) {
    // The values of a file recur down its columns: a text one function's list holds and another's
    // does not is taken in the one column only, whichever came first.
    limits("Print=Enable/Disable,Enable\r\nScanToEMail=On/Off,On\r\n");
    ASSERT_TRUE(read(deviceList("PRINT,SCANTOEMAIL", "#1,Enable,On\r\n")));
    struct Case {
        const char* rows;
        int faultLine; // 0: every row taken
    };
    const Case cases[] = {
        {"5,Enable,On\r\n6,Disable,Off\r\n7,Enable,Off\r\n8,Disable,On\r\n", 0},
        {"5,Enable,On\r\n6,On,Enable\r\n", 3},
        {"5,Enable,On\r\n6,Enable,Enable\r\n", 3},
        {"5,Enable,On\r\n6,Disable,Off\r\n7,Off,Off\r\n", 4},
    };
    for (const Case& c : cases) {
        engine.initImportStore(fw);
        const csvreader::Table file =
            csvreader::read(std::string("PIN Number,Print(Copy),Scan To Email\r\n") + c.rows);
        engine::CsvFiles::ListFault fault;
        EXPECT_EQ(engine.parsePinRecords(fw, file.records, engine::kStoreImport, true, &fault),
                  c.faultLine == 0)
            << c.rows;
        EXPECT_EQ(fault.line, c.faultLine) << c.rows;
        EXPECT_EQ(fault.reasonId, c.faultLine == 0 ? 0 : engine::kFaultInvalid) << c.rows;
    }
}

TEST_F(PinStoreTest, SortingByAColumnPutsShorterKeysFirstAndKeepsTheSelection) {
    read(deviceList("PRINT", "#100,Enable\r\n#20,Disable\r\n#3,Enable\r\n#25,Enable\r\n"));
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    working.selected = engine.findPinItem(fw, engine::kStoreWorking, "#20");
    // The flags start at 1: the first sort of a column is descending in model order.
    engine.sortPinList(fw, pin::kFunctionNumber);
    EXPECT_EQ(numbers(engine::kStoreWorking), "#100 #25 #20 #3");
    engine.sortPinList(fw, pin::kFunctionNumber);
    EXPECT_EQ(numbers(engine::kStoreWorking), "#3 #20 #25 #100");
    EXPECT_EQ(number(engine::kStoreWorking, working.selected), "#20");
    // Keys compare by length first, the identity included.
    engine.sortPinList(fw, pin::kFunctionPrint);
    EXPECT_EQ(numbers(engine::kStoreWorking), "#100 #20 #25 #3");
    EXPECT_EQ(number(engine::kStoreWorking, working.selected), "#20");
}

TEST_F(PinStoreTest, SortingOrdersLongAndCaseOnlyDifferentKeysAsTheKeyComparison) {
    // Keys that agree on their length and first capitals, that differ past them or only in
    // case (ids too), texts cut at 63 characters, equal texts, empty ones and bytes beyond ASCII:
    // each sort gives the order of comparePinKeys on text, kind and id, equal keys in their former
    // order.
    read(deviceList("PRINT", ""));
    const std::vector<std::string> values = {"Enable",
                                             "enable",
                                             "ENABLE",
                                             "Disable",
                                             "A very long value text 1",
                                             "A very long value text 2",
                                             "a VERY long value text 1",
                                             "A very long value text 1",
                                             std::string(70, 'x'),
                                             std::string(63, 'x') + "y",
                                             "",
                                             "Zz",
                                             "zZ",
                                             "\xC3\xA9t\xC3\xA9",
                                             "Enable",
                                             "Enable",
                                             "Enable"};
    const std::vector<std::string> ids = {"#7",  "#70", "#8", "#71", "#5",   "#6",
                                          "#50", "#51", "#9", "#1",  "#100", "#22",
                                          "#23", "#3",  "#2", "#x4", "#X4"};
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(
            engine.addPinItem(fw, record(ids[i], {values[i].c_str()}), engine::kStoreWorking));
    }
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    for (int function : {pin::kFunctionPrint, pin::kFunctionPrint, pin::kFunctionNumber,
                         pin::kFunctionPrint, pin::kFunctionNumber}) {
        struct Row {
            std::string key, id;
        };
        std::vector<Row> rows;
        for (int i = 0; i < working.count; ++i) {
            const std::string id = number(engine::kStoreWorking, i);
            const std::string text =
                function == pin::kFunctionNumber ? id : value(engine::kStoreWorking, i, function);
            rows.push_back({text.substr(0, 63) + "1" + id, id});
        }
        engine.sortPinList(fw, function);
        const bool ascending = working.sortFlag[static_cast<size_t>(function)];
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const int order = pin::comparePinKeys(a.key, b.key);
            return ascending ? order < 0 : order > 0;
        });
        std::string expected;
        for (const Row& row : rows) {
            expected += (expected.empty() ? "" : " ") + row.id;
        }
        EXPECT_EQ(numbers(engine::kStoreWorking), expected) << "by function " << function;
    }
}

TEST_F(PinStoreTest, ImportListsNeedTheNumberColumnOfTheManagedDevice) {
    const std::string file = "PIN Number,Print(Copy),PC Print\r\n#5,Enable,Disable\r\n";
    // Before a read of the managed device no column counts as supported.
    EXPECT_FALSE(engine.parsePinList(fw, file, engine::kStoreImport));
    read(deviceList("PRINT", "#1,Enable\r\n"));
    EXPECT_TRUE(engine.parsePinList(fw, file, engine::kStoreImport));
    ASSERT_EQ(numbers(engine::kStoreImport), "#5");
    EXPECT_EQ(value(engine::kStoreImport, 0, 1), "Enable");
    // An import leaves the working store, the device copy and the supported functions alone.
    EXPECT_EQ(numbers(engine::kStoreWorking), "#1");
    EXPECT_EQ(numbers(engine::kStoreDevice), "#1");
    EXPECT_TRUE(engine.isFunctionSupported(1));
}
