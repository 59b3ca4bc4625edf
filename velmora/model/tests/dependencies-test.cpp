// Dependencies between items: re-reading what a list influences, refilling dependent lists,
// write-and-reload, messages of lists, and dependencies that run in a circle.
#include <gtest/gtest.h>

#include <algorithm>

#include "menu-fixture.h"

namespace velmora::model::test {
namespace {

ListControl& listAt(MenuFixture& f, const char* item) {
    return *static_cast<ListControl*>(f.model->table().getControlAt(f.rowOf(item)));
}

size_t shownIndexOf(const ListControl& list, const std::string& value) {
    for (size_t i = 0; i < list.shown().size(); ++i) {
        if (list.options()[list.shown()[i]].value == value) {
            return i;
        }
    }
    return list.shown().size();
}

size_t readsOf(const FakePrinter& p, const std::string& command) {
    return static_cast<size_t>(std::count(p.singleReads.begin(), p.singleReads.end(), command));
}

TEST(VelmoraDependencies, AnInfluencingListRereadsAndRefillsItsItems) {
    MenuFixture f;
    f.load();
    const int media = f.rowOf("Media type");
    ListControl& list = listAt(f, "Media type");
    ASSERT_TRUE(list.pickEntry(shownIndexOf(list, "THICK")));
    EXPECT_EQ(f.model->reloadItem(media), 1);
    f.model->updateDependentItems(list.getSelectedValue(), media);

    const int weight = f.rowOf("Media weight (g/m2)");
    const auto* number = static_cast<const NumberControl*>(f.model->table().getControlAt(weight));
    EXPECT_EQ(readsOf(f.printer, "@PJL INFO QORWEIGHTTHICK"), 1u);
    EXPECT_EQ(number->getDigits(), 1);        // THICKDIGITS
    EXPECT_FLOAT_EQ(number->getStep(), 0.5f); // THICKSTEP
    EXPECT_FLOAT_EQ(number->getMinimum(), 91);
    EXPECT_FLOAT_EQ(number->getMaximum(), 160);
    EXPECT_EQ(f.labelOf(weight), "120.5");
    // The binding list takes the option list of the new media type.
    const ListControl& binding = listAt(f, "Binding edge");
    ASSERT_EQ(binding.options().size(), 1u);
    EXPECT_EQ(binding.options()[0].text, "Long edge");
    EXPECT_FALSE(f.printer.isOpen);
}

TEST(VelmoraDependencies, WriteAndReloadAsksFirst) {
    MenuFixture f;
    f.load();
    const int media = f.rowOf("Media type");
    ListControl& list = listAt(f, "Media type");

    // Cancel: the previous choice and its value come back, nothing is written.
    f.ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    f.model->chooseListEntry(media, shownIndexOf(list, "THICK"));
    ASSERT_EQ(f.ui.messageBoxes().size(), 1u);
    EXPECT_EQ(f.ui.messageBoxes()[0].text,
              "This setting is written at once, and all settings are read again. Continue?");
    EXPECT_EQ(f.ui.messageBoxes()[0].caption, "Office MFP");
    EXPECT_EQ(list.getSelectedValue(), "PLAIN");
    EXPECT_EQ(list.selectedEntryText(), "Plain paper");
    EXPECT_EQ(f.model->isAnyValueChanged(), 0);
    EXPECT_TRUE(f.printer.writes.empty());
    EXPECT_EQ(f.labelOf(f.rowOf("Media weight (g/m2)")), "75") << "dependent items follow back";

    // OK: the choice is written at once and everything is read again.
    f.ui.queueMessageBoxAnswer(platform::ui::kIdOk);
    f.model->chooseListEntry(media, shownIndexOf(list, "THICK"));
    ASSERT_EQ(f.printer.writes.size(), 1u);
    EXPECT_EQ(f.printer.writes[0], (std::vector<std::pair<std::string, std::string>>{
                                       {"@PJL DEFAULT QORMEDIATYPE", "THICK"}}));
    EXPECT_EQ(list.getSelectedValue(), "THICK");
    EXPECT_EQ(f.model->isAnyValueChanged(), 0);
    EXPECT_EQ(f.labelOf(f.rowOf("Media weight (g/m2)")), "120.5");
    EXPECT_FALSE(f.printer.isOpen);
}

TEST(VelmoraDependencies, ListsThatOnlyAskAndPlainLists) {
    MenuFixture f;
    f.load();
    const size_t readsBefore = f.printer.singleReads.size();
    ListControl& tray = listAt(f, "Paper source");
    f.model->chooseListEntry(f.rowOf("Paper source"), shownIndexOf(tray, "AUTO"));
    ASSERT_EQ(f.ui.messageBoxes().size(), 1u);
    EXPECT_EQ(f.ui.messageBoxes()[0].text,
              "Load paper of the new size into the tray before printing.");
    EXPECT_EQ(f.printer.singleReads.size(), readsBefore) << "an MBTEXT list reads nothing";
    EXPECT_EQ(tray.getSelectedValue(), "AUTO");

    // Picking the entry already selected asks nothing.
    f.model->chooseListEntry(f.rowOf("Paper source"), shownIndexOf(tray, "AUTO"));
    EXPECT_EQ(f.ui.messageBoxes().size(), 1u);

    // Undoing an influencing list's change re-reads what it influences.
    ListControl& media = listAt(f, "Media type");
    media.pickEntry(shownIndexOf(media, "THICK"));
    f.model->reloadItem(f.rowOf("Media type"));
    f.model->resetChanges();
    EXPECT_EQ(media.getSelectedValue(), "PLAIN");
    EXPECT_EQ(f.labelOf(f.rowOf("Media weight (g/m2)")), "75");
    EXPECT_EQ(listAt(f, "Binding edge").options().size(), 2u);
    EXPECT_EQ(f.model->isAnyValueChanged(), 0);
}

// Two lists that influence each other, refill each other and choose each other's options: every
// request runs once and ends.
TEST(VelmoraDependencies, CircularDependenciesStop) {
    MenuFixture f;
    f.useMenu("[ELEMENTSIZE]\nITEMNUM=4\n"
              "[0]\nROOT=1\nCTRLTYPE=0\nDISPLAYST=G\n"
              "[1]\nCTRLTYPE=20\nDISPLAYST=A\nPJLGETCOM=@PJL INFO A\nINFLUENCE=2\nCTRLCHANGE=2\n"
              "CTRLINFL=2\nCTRLTEXT=OPTS\nGETX=@PJL INFO A_X\nGETY=@PJL INFO A_Y\n"
              "[2]\nCTRLTYPE=20\nDISPLAYST=B\nPJLGETCOM=@PJL INFO B\nINFLUENCE=1\nCTRLCHANGE=1\n"
              "CTRLINFL=1\nCTRLTEXT=OPTS\nGETX=@PJL INFO B_X\nGETY=@PJL INFO B_Y\n"
              "[3]\nCTRLTYPE=23\nDISPLAYST=C\nINFLUENCE=3\nCTRLTEXT=OPTS\nGETX=@PJL INFO C\n",
              "[MENU]\nG=Group\nA=First\nB=Second\nC=Third\n[SETTING]\nOPTS=X[X],Y[Y]\n");
    f.printer.parsed = {{"@PJL INFO A", "X,Y"},   {"@PJL INFO B", "Y,X"},
                        {"@PJL INFO A_X", "Y,X"}, {"@PJL INFO B_Y", "X,Y"},
                        {"@PJL INFO A_Y", "Y,X"}, {"@PJL INFO B_X", "X,Y"}};
    f.load();
    EXPECT_EQ(f.treeText(), "Group\n  First\n  Second\n");
    f.printer.singleReads.clear();
    ListControl& first = listAt(f, "First");
    ASSERT_EQ(first.getSelectedValue(), "Y"); // GET<Y> of the first, Y being the second's value
    f.model->chooseListEntry(f.rowOf("First"), shownIndexOf(first, "X"));
    EXPECT_EQ(first.getSelectedValue(), "X");
    // The second list is influenced by the first: its GET<X> is read once, nothing loops.
    EXPECT_EQ(f.printer.singleReads, (std::vector<std::string>{"@PJL INFO B_X"}));
    EXPECT_EQ(f.printer.openCount, 1);
}

} // namespace
} // namespace velmora::model::test
