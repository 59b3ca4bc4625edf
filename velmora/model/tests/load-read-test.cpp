// The definition and string files are read whole when a load opens them: each load sees the
// files as they are then, and an accessor sees its own writes.
#include <gtest/gtest.h>

#include "menu-fixture.h"

namespace velmora::model::test {
namespace {

const char* const kDefinition = "[ELEMENTSIZE]\nITEMNUM=2\n"
                                "[0]\nROOT=1\nCTRLTYPE=0\nDISPLAYST=G\n"
                                "[1]\nCTRLTYPE=3\nDISPLAYST=L\nPJLGETCOM=@PJL INFO L\n"
                                "CTRLTEXT=OPTS\n";

TEST(VelmoraLoadReads, EachLoadSeesTheFilesAsTheyAreThen) {
    MenuFixture f;
    f.useMenu(kDefinition, "[MENU]\nG=Group\nL=List\n[SETTING]\nOPTS=On[ON],Off[OFF]\n");
    f.printer.parsed = {{"@PJL INFO L", "ON,OFF"}};
    f.load();
    EXPECT_EQ(f.treeText(), "Group\n  List\n");
    EXPECT_EQ(f.labelOf(f.rowOf("List")), "On");

    // Both files change between two loads: the next load reads them as they are now.
    f.writeIni("TestDef.ini", std::string("[DEFINITIONFILE]\nSTRDEFAULT=TestStr.ini\n") +
                                  kDefinition + "DISPLAYST1=unused\nstray words\n");
    f.writeIni("TestStr.ini", "[STRING]\nIDS_TITLE_MAIN=Test\n[MENU]\nG=Paper\nL=Size\n"
                              "[SETTING]\nOPTS=Letter[ON],A4[OFF]\n");
    f.model->reloadFromPrinter();
    EXPECT_EQ(f.treeText(), "Paper\n  Size\n");
    EXPECT_EQ(f.labelOf(f.rowOf("Size")), "Letter");
    ASSERT_EQ(f.context.diagnostics().size(), 1u);
    EXPECT_EQ(f.context.diagnostics()[0].line, 15u) << "the line the new file holds";
}

TEST(VelmoraLoadReads, AnOpenFileIsReadOnceAndSeesItsOwnWrites) {
    MenuFixture f;
    f.useMenu(kDefinition, "[MENU]\nG=Group\n");
    DefinitionFile definition(f.context);
    definition.openDefinitionFile();
    EXPECT_EQ(definition.getItemNum(), 2);

    definition.saveWindowPos(10, 20, 300, 400);
    EXPECT_EQ(definition.getWindowPosX(), "10");
    EXPECT_EQ(definition.getWindowPosB(), "400");
    EXPECT_EQ(definition.getCtrlType("1"), "3") << "the rest of the file read again after it";

    // Another writer's change reaches the next opening, not the one already read.
    IniFile other;
    other.setFullPath(definition.getPath());
    ASSERT_TRUE(other.writeString("ELEMENTSIZE", "ITEMNUM", "5"));
    EXPECT_EQ(definition.getItemNum(), 2);
    definition.openDefinitionFile();
    EXPECT_EQ(definition.getItemNum(), 5);
}

} // namespace
} // namespace velmora::model::test
