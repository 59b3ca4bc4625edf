// The printer list: one record per address, at most 256, status changes and shown rows.
#include <gtest/gtest.h>

#include "printer-list.h"

namespace {

using setup::DiscoveredPrinter;
using setup::PrinterList;

// Exercises the printer list with records that differ only in address and model, since the address
// alone tells one record from another. The tests cover adding up to the limit, changing a status
// by address, and selecting by shown row, which runs opposite to the order of adding.
DiscoveredPrinter printer(const std::string& address, const std::string& model = "Arvel") {
    DiscoveredPrinter p;
    p.address = address;
    p.model = model;
    return p;
}

TEST(PrinterList, KeepsOneRecordPerAddressAndDropsThe257th) {
    PrinterList list;
    EXPECT_TRUE(list.add(printer("10.0.0.1")));
    EXPECT_FALSE(list.add(printer("10.0.0.1", "Other"))) << "the same address again";
    EXPECT_TRUE(list.add(printer("IP_10.0.0.1"))) << "addresses compare as they are";
    EXPECT_EQ(list.count(), 2);
    // The refused second record must not overwrite the model of the first.
    EXPECT_EQ(list.at(0).model, "Arvel");

    // Starts at 2, the records already held, so the addresses run from USB102 upwards and none
    // repeats.
    for (int i = list.count(); i < setup::kMaxPrinters; ++i) {
        ASSERT_TRUE(list.add(printer("USB" + std::to_string(100 + i))));
    }
    EXPECT_FALSE(list.add(printer("10.9.9.9"))) << "the list is full";
    EXPECT_EQ(list.count(), setup::kMaxPrinters);
    EXPECT_EQ(list.find("10.9.9.9"), -1);
}

TEST(PrinterList, ReportsOnlyStatusChanges) {
    PrinterList list;
    list.add(printer("10.0.0.1"));
    list.add(printer("10.0.0.2"));
    // Setting 0 changes nothing because a new record already has status 0.
    EXPECT_FALSE(list.setStatus("10.0.0.1", 0)) << "new records are not available";
    EXPECT_TRUE(list.setStatus("10.0.0.1", 1));
    EXPECT_FALSE(list.setStatus("10.0.0.1", 1));
    EXPECT_TRUE(list.setStatus("10.0.0.1", 0));
    // An unknown or empty address changes no record and so reports no change.
    EXPECT_FALSE(list.setStatus("10.0.0.3", 1));
    EXPECT_FALSE(list.setStatus("", 1));
    EXPECT_EQ(list.at(1).status, 0);
}

TEST(PrinterList, ShownRowsCountFromTheLastPrinter) {
    PrinterList list;
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        list.add(printer(a));
    }
    // With three printers, row r is record 2 - r: row 0 is the third added and row 2 the first.
    // Rows 3 and -1 lie outside the list and clear the selection.
    list.selectShownRow(0);
    ASSERT_NE(list.selected(), nullptr);
    EXPECT_EQ(list.selected()->address, "10.0.0.3");
    list.selectShownRow(2);
    EXPECT_EQ(list.selected()->address, "10.0.0.1");
    list.selectShownRow(3);
    EXPECT_EQ(list.selected(), nullptr);
    list.selectShownRow(-1);
    EXPECT_EQ(list.selectedIndex(), -1);
}

TEST(PrinterList, FieldsAreCutTo511Characters) {
    std::string longText(600, 'x');
    EXPECT_EQ(setup::printerField(longText.c_str()).size(), 511u);
    EXPECT_EQ(setup::printerField(nullptr), "");
}

} // namespace
