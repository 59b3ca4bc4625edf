// The PIN engine's take-over of import rows in one merge of the working store: numbers with and
// without their "#" find the item the store holds first, also among the rows just taken, and a
// number the take-over writes with its "#" is found under it at once.
#include <gtest/gtest.h>

#include "pin-engine.h"
#include "testsupport/temp-suite.h"
#include "tools/semaphore.h"

using pin::PIN_ITEM;

namespace {

PIN_ITEM record(const std::string& number, const char* print) {
    PIN_ITEM r{};
    r.header.kind =
        !number.empty() && number[0] == 'G' ? engine::kItemKindGroup : engine::kItemKindEntry;
    pin::setField(r.header.id, sizeof r.header.id, number);
    pin::setField(pin::functionValue(r, 1), pin::kValueSize, print);
    return r;
}

class PinTakeOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        fw.setCommandLine("Arvel MFP 4200,127.0.0.9,MainProc_Durnell.dll");
        engine.initPinStores(fw);
        fw.itemStores().setItemIdRange("#1", engine::kStoreWorking, "#99");
    }
    std::string print(int index) {
        PIN_ITEM* it = engine.item(fw, engine::kStoreWorking, index);
        return it ? pin::fieldText(pin::functionValue(*it, 1), pin::kValueSize) : "none";
    }

    testsupport::TempSuite suite;
    pin::PinEngine engine;
    engine::Framework fw{engine};
};

} // namespace

TEST_F(PinTakeOverTest, NumbersFindTheItemTheStoreHoldsFirstWhileRowsAreTaken) {
    const int working = engine::kStoreWorking;
    // Numbers a device listed without their "#": one live, one deleted.
    PIN_ITEM plain = record("7", "old");
    ASSERT_TRUE(fw.itemStores().addItem(plain.header, working));
    PIN_ITEM group = record("G5", "gone");
    ASSERT_TRUE(fw.itemStores().addItem(group.header, working));
    fw.itemStores().markItemState(working, 2, -1, "G5");
    PIN_ITEM deleted = record("#8", "gone");
    ASSERT_TRUE(fw.itemStores().addItem(deleted.header, working));
    fw.itemStores().markItemState(working, 2, -1, "#8");

    int live = fw.itemStores().countLiveItems(working, engine::kItemKindEntry);
    // A row taken with the replace check box ticked (none of these rows would ask).
    auto take = [&](PIN_ITEM row) { return engine.insertPinItem(fw, working, row, false, live); };
    engine::StoreMerge merge(fw, working);
    // "#7" is no "7": a new item, in front of it once the merge ends; "7" then names the new one,
    // already while the merge runs.
    ASSERT_EQ(take(record("#7", "new")), 1);
    EXPECT_EQ(print(engine.findPinItem(fw, working, "7")), "new");
    EXPECT_EQ(print(engine.findPinItem(fw, working, "#7")), "new");
    // The deleted "G5" is taken over and now stored as "#G5", under which it is found at once.
    ASSERT_EQ(take(record("G5", "back")), 1);
    EXPECT_EQ(print(engine.findPinItem(fw, working, "#G5")), "back");
    EXPECT_EQ(print(engine.findPinItem(fw, working, "G5")), "back");
    // A deleted entry taken over counts as live again.
    ASSERT_EQ(take(record("8", "again")), 1);
    EXPECT_EQ(live, fw.itemStores().countLiveItems(working, engine::kItemKindEntry));
    merge.finish();

    EXPECT_EQ(print(0), "new");
    EXPECT_EQ(print(engine.findPinItem(fw, working, "7")), "new");
    EXPECT_EQ(print(engine.findPinItem(fw, working, "#G5")), "back");
}
