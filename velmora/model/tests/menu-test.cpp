// The sample menu loaded from the device: the tree, every item kind's label, the removal passes,
// the administrator items and failed reads.
#include <gtest/gtest.h>

#include "menu-fixture.h"

namespace velmora::model::test {
namespace {

const char* const kSampleTree = "Paper\n"
                                "  Paper size\n"
                                "  Copies\n"
                                "  Media type\n"
                                "  Media weight (g/m2)\n"
                                "  Binding edge\n"
                                "  Trays\n"
                                "    Paper source\n"
                                "    Tray 1 paper size\n"
                                "  Toner save\n"
                                "Network\n"
                                "  Node name\n"
                                "  IP address\n"
                                "  Gateway\n"
                                "  Network mode\n"
                                "  Link speed\n"
                                "Supplies\n"
                                "  Cyan toner\n"
                                "  Printed\n"
                                "  Drum\n"
                                "Energy saving\n"
                                "  Sleep after (minutes)\n"
                                "User\n"
                                "  User type\n"
                                "  Configuration page\n"
                                "  Test page\n";

TEST(VelmoraMenu, LoadsTheSampleMenuWithEveryItemKind) {
    MenuFixture f;
    f.load();
    EXPECT_EQ(f.treeText(), kSampleTree);
    EXPECT_FALSE(f.printer.isOpen);
    EXPECT_TRUE(f.context.diagnostics().empty());

    struct Case {
        const char* item;
        const char* label;
    } cases[] = {
        {"Paper size", "A4"},          // list from the variable list
        {"Copies", "1"},               // number from a range variable
        {"Media type", "Plain paper"}, // influencing list
        {"Media weight (g/m2)", "75"}, // number read with GET<PLAIN>
        {"Binding edge", "Long edge"}, // list read with GET<PLAIN>
        {"Paper source", "Tray 1"},    // list with display texts
        {"Tray 1 paper size", "A5"},   // list whose current value is read separately
        {"Toner save", "Off"},         // kept by its display rule (paper size A4)
        {"Node name", "Front desk"},   // text, without the PJL string quotes
        {"IP address", "192.0.2.5"},   // read-only address
        {"Gateway", "192.0.2.1"},      // address
        {"Network mode", "ECO"},       // one entry of a longer raw answer
        {"Link speed", "100 Mbit/s"},  // named entry of an answer, formatted
        {"Cyan toner", "75 % used"},   // bar: a percentage of two answers
        {"Printed", "1234 pages, 12.5 thousand dots"}, // thousands of the second answer
        {"Drum", "OK"},                                // read by itself
        {"Sleep after (minutes)", "15"},               // number with an off box
        {"User type", "Office"},                       // user-type list
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.labelOf(f.rowOf(c.item)), c.label) << c.item;
    }
    EXPECT_EQ(f.model->table().getLabelAt(f.rowOf("Cyan toner"))->graphValue, 75)
        << "the bar is the percentage the label shows, not the first answer";
    EXPECT_EQ(f.model->table().getLabelAt(f.rowOf("Cyan toner"))->barColour, rgb(0, 255, 255));
    EXPECT_EQ(f.rowOf("Fuser life"), -1) << "the device reports its fuser not installed";
    EXPECT_EQ(f.model->userTypeNames(), (std::vector<std::string>{"Guest", "Office", "Service"}));

    // One variable list, one job for all plain items, one job for the user types.
    ASSERT_EQ(f.printer.bulkReads.size(), 2u);
    EXPECT_EQ(f.printer.bulkReads[0].size(), 3u);
    EXPECT_EQ(f.printer.bulkReads[1].front(), "@PJL DINQUIRE QORPAPERMENU");
    EXPECT_EQ(f.model->isAnyValueChanged(), 0);
}

TEST(VelmoraMenu, AdministratorItems) {
    MenuFixture f;
    f.load();
    EXPECT_EQ(f.rowOf("Administrator"), -1);
    f.model->reloadOpenPort();
    EXPECT_TRUE(f.model->isAdminMode());
    const std::string admin = "Administrator\n  Mail server password\n  Panel lock\n";
    EXPECT_EQ(f.treeText(), std::string(kSampleTree) + admin);
    EXPECT_EQ(f.labelOf(f.rowOf("Mail server password")), "********");
    EXPECT_EQ(f.printer.openCount, 1) << "a later load opens the port itself";

    auto* lock = static_cast<ListControl*>(f.model->table().getControlAt(f.rowOf("Panel lock")));
    lock->pickEntry(0);
    EXPECT_EQ(f.model->isAdminValueChanged(), 1);
    f.model->resetChanges();
    EXPECT_EQ(f.model->isAdminValueChanged(), 0);

    f.model->removeAdminItems();
    EXPECT_EQ(f.treeText(), kSampleTree);
    f.model->rebuildTree();
    EXPECT_EQ(f.treeText(), kSampleTree) << "a rebuild leaves the removed groups out";
}

TEST(VelmoraMenu, DeviceWithoutItsFullMenu) {
    MenuFixture f;
    f.printer.menuAll = false;
    f.load();
    EXPECT_EQ(f.treeText(), "");
    f.model->reloadOpenPort();
    EXPECT_EQ(f.treeText(), "Administrator\n  Mail server password\n  Panel lock\n");
}

TEST(VelmoraMenu, DeviceRemovesItemsAndGroups) {
    MenuFixture f;
    f.printer.parsed["@PJL DINQUIRE QORSUPPLYMENU"] = "DISABLE"; // a group row disabled
    f.printer.parsed["@PJL DINQUIRE QORGATEWAY"] = "\"?\"";      // a value it does not know
    f.printer.parsed.erase("@PJL DINQUIRE QORNODENAME");         // no answer: a text stays
    f.printer.parsed.erase("@PJL INFO QORDRUM");                 // no answer: removed
    f.printer.variables[0].second = "LETTER,A4,LEGAL,A5";        // toner save's rule
    f.load();
    const std::string tree = f.treeText();
    EXPECT_EQ(tree.find("Supplies"), std::string::npos);
    EXPECT_EQ(tree.find("Cyan toner"), std::string::npos);
    EXPECT_EQ(tree.find("Gateway"), std::string::npos);
    EXPECT_NE(tree.find("Node name"), std::string::npos);
    EXPECT_EQ(tree.find("Toner save"), std::string::npos);
    EXPECT_EQ(f.labelOf(f.rowOf("Node name")), "");

    // Every item of the Paper group gone: the group and, above it, nothing else is left.
    f.printer.variables.clear();
    for (const char* c : {"@PJL INFO QORTRAYSOURCE", "@PJL INFO QORTRAY1SIZES",
                          "@PJL INFO QORWEIGHTPLAIN", "@PJL INFO QORBINDINGPLAIN"}) {
        f.printer.parsed.erase(c);
    }
    f.model->reloadFromPrinter();
    EXPECT_EQ(f.treeText().find("Paper"), std::string::npos);
    EXPECT_EQ(f.treeText().find("Trays"), std::string::npos);
}

// An answer goes to the first item still in the tree that reads it: a variable to the second of
// two items when its judge command took the first out, and the one answer of a bulk command to
// its first item (a later item of the same command is left without a value and removed).
TEST(VelmoraMenu, EachAnswerGoesToTheFirstItemInTheTreeThatReadsIt) {
    MenuFixture f;
    f.useMenu("[ELEMENTSIZE]\nITEMNUM=5\n"
              "[0]\nROOT=1\nCTRLTYPE=0\nDISPLAYST=G\n"
              "[1]\nCTRLTYPE=5\nDISPLAYST=A\nPJLGETCOM=COPIES\n"
              "BDISSET=OFF\nBJUDGECOM=@PJL INFO JUDGE\n"
              "[2]\nCTRLTYPE=5\nDISPLAYST=B\nPJLGETCOM=COPIES\n"
              "[3]\nCTRLTYPE=5\nDISPLAYST=C\nPJLGETCOM=@PJL INFO N\n"
              "[4]\nCTRLTYPE=5\nDISPLAYST=D\nPJLGETCOM=@PJL INFO N\n",
              "[MENU]\nG=Group\nA=First\nB=Second\nC=Third\nD=Fourth\n");
    f.printer.variables = {{"COPIES", "7,1,99"}};
    f.printer.parsed = {{"@PJL INFO JUDGE", "OFF"}, {"@PJL INFO N", "3,0,9"}};
    f.load();
    EXPECT_EQ(f.treeText(), "Group\n  Second\n  Third\n");
    EXPECT_EQ(f.labelOf(f.rowOf("Second")), "7");
    EXPECT_EQ(f.labelOf(f.rowOf("Third")), "3");
}

TEST(VelmoraMenu, FailedReadsAndPorts) {
    MenuFixture f;
    f.printer.variablesFail = true;
    try {
        f.load();
        FAIL() << "a failed variable read was not reported";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.key(), "IDS_READFALSE");
    }
    EXPECT_FALSE(f.printer.isOpen);

    f.printer.variablesFail = false;
    f.printer.opens = false;
    try {
        f.model->reloadFromPrinter();
        FAIL() << "a port that does not open was not reported";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.key(), "IDS_NOT_OPEN_PRINTER");
    }

    // Network ports without direct TCP carry no PJL commands: only what needs no value stays.
    MenuFixture snmp;
    snmp.printer.flags = kPortFlagNetwork;
    snmp.load();
    EXPECT_EQ(snmp.treeText(), "Network\n  Node name\nUser\n  Configuration page\n  Test page\n");
    EXPECT_EQ(snmp.printer.bulkReads.size(), 1u) << "only the user types are asked";
}

TEST(VelmoraMenu, ItemTable) {
    ItemTable table;
    table.init(0);
    EXPECT_EQ(table.getCount(), 0);
    table.clear();
    table.init(3);
    table.setCtrlInfl(1, "abc");
    EXPECT_EQ(table.getCtrlInfl(1), 0);
    EXPECT_EQ(table.getCtrlInfl(2), -1);
    table.setInfluenceSource("2", "x");
    EXPECT_EQ(table.getInfluenceSource(2), 0);
    table.setInfluenceSource("9", "1"); // no such row: ignored
    EXPECT_EQ(table.findRow(kNoTreeItem), 0) << "the first row not inserted";
    table.setItemHandle(0, 7);
    table.setItemHandle(2, 7);
    table.markDeleted(7);
    EXPECT_TRUE(table.isDeleted(0));
    EXPECT_TRUE(table.isDeleted(2));
    EXPECT_FALSE(table.isDeleted(1));
    EXPECT_EQ(table.getCtrlType(99), 0);
    EXPECT_EQ(table.getSetCommand(99), "");
}

} // namespace
} // namespace velmora::model::test
