// Sorting the printer list by a column.
#include <gtest/gtest.h>

#include "printer-list.h"

namespace {

using setup::DiscoveredPrinter;
using setup::PrinterList;

// Sorts a small list through a callback that gives the text of a column, then compares the order
// of the addresses. The list remembers the column it was last sorted by, so a second sort on it
// reverses the order and a sort on another starts ascending again. The selection must follow its
// printer, not its place.
std::string text(const DiscoveredPrinter& p, int column) {
    return column == 0 ? p.model : column == 1 ? p.address : p.extra;
}

std::vector<std::string> addresses(const PrinterList& list) {
    std::vector<std::string> out;
    for (const DiscoveredPrinter& p : list.printers()) {
        out.push_back(p.address);
    }
    return out;
}

// Two models differ only in case and the rows are in neither model nor address order, so each sort
// has something to move.
PrinterList sample() {
    PrinterList list;
    const char* rows[][2] = {{"bressel MFP", "10.0.0.3"},
                             {"Arvel MFP", "10.0.0.1"},
                             {"Cobalt", "10.0.0.2"},
                             {"arvel mfp", "USB001"}};
    for (auto& row : rows) {
        DiscoveredPrinter p;
        p.model = row[0];
        p.address = row[1];
        list.add(p);
    }
    return list;
}

TEST(PrinterSort, AscendingWithoutCaseThenReversedOnTheSameColumnKeepingTheSelection) {
    PrinterList list = sample();
    list.selectShownRow(0); // the last printer: USB001
    list.sort(0, text);
    // Kept as the base for the reversal below, because the order of the two equal models is left
    // open.
    const auto byModel = addresses(list);
    ASSERT_EQ(byModel.size(), 4u);
    EXPECT_EQ(list.at(2).model, "bressel MFP");
    EXPECT_EQ(list.at(3).model, "Cobalt");
    EXPECT_TRUE((byModel[0] == "10.0.0.1" && byModel[1] == "USB001") ||
                (byModel[0] == "USB001" && byModel[1] == "10.0.0.1"))
        << "models equal but for case sort together";
    EXPECT_EQ(list.sortedColumn(), 0);
    ASSERT_NE(list.selected(), nullptr);
    EXPECT_EQ(list.selected()->address, "USB001");

    // The expected order is the exact mirror of the first one, so the two equal models must change
    // places as well.
    list.sort(0, text);
    EXPECT_EQ(addresses(list), (std::vector<std::string>(byModel.rbegin(), byModel.rend())));
    EXPECT_EQ(list.selected()->address, "USB001");

    list.sort(1, text);
    EXPECT_EQ(addresses(list),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "USB001"}));
    EXPECT_EQ(list.selected()->address, "USB001");
}

TEST(PrinterSort, NothingForNoColumnOrOnePrinter) {
    PrinterList list = sample();
    const auto before = addresses(list);
    // Column -1 stands for no column: neither the order nor the remembered column changes.
    list.sort(-1, text);
    EXPECT_EQ(addresses(list), before);
    EXPECT_EQ(list.sortedColumn(), -1);
    PrinterList one;
    DiscoveredPrinter p;
    p.address = "10.0.0.1";
    one.add(p);
    one.sort(0, text);
    // Sorting a single printer does not count as a sort, so a later one on this column would not
    // start reversed.
    EXPECT_EQ(one.sortedColumn(), -1);
}

} // namespace
