// Malformed definition and string files: every bad line is reported with its file and line and
// skipped; the rest of the menu is read.
#include <gtest/gtest.h>

#include "menu-fixture.h"

namespace velmora::model::test {
namespace {

// Loads a small menu with five bad lines spread over its two files, then checks both sides of the
// result: the tree and list built from the good lines, and the diagnostics the context collected.
// A second load from the same files must leave that collection as it is.
TEST(VelmoraMalformed, BadLinesAreReportedAndSkipped) {
    MenuFixture f;
    f.useMenu("[ELEMENTSIZE]\nITEMNUM=4\n"
              "[0]\nROOT=1\nCTRLTYPE=0\nDISPLAYST=G\n"
              "[1]\nCTRLTYPE=3\nDISPLAYST=L\nPJLGETCOM=@PJL INFO L\nCTRLTEXT=OPTS\n"
              "PJLSETCOM @PJL DEFAULT L\n"
              "[2\nCTRLTYPE=2\nDISPLAYST=X\n"
              "[3]\nROOT=7\nCTRLTYPE=0\nDISPLAYST=G\n",
              "[MENU]\nG=Group\nL=List\nX=Lost\n"
              "=no name\n"
              "[SETTING]\nOPTS=On[ON],Broken,Off[OFF]\n");
    f.printer.parsed = {{"@PJL INFO L", "ON,OFF"}};
    f.load();
    EXPECT_EQ(f.treeText(), "Group\n  List\n");
    EXPECT_EQ(f.labelOf(f.rowOf("List")), "On");
    const auto& options =
        static_cast<const ListControl*>(f.model->table().getControlAt(1))->options();
    EXPECT_EQ(options.size(), 2u);

    const std::vector<Diagnostic> problems = f.context.diagnostics();
    // Matches on file and line alone, so the wording of a diagnostic can change freely.
    auto has = [&](const std::string& file, size_t line) {
        for (const Diagnostic& d : problems) {
            if (d.file == file && d.line == line) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(has("TestDef.ini", 14)) << "the line without '='";
    EXPECT_TRUE(has("TestDef.ini", 15)) << "the unclosed section header";
    EXPECT_TRUE(has("TestDef.ini", 19)) << "the ROOT level no tree has";
    EXPECT_TRUE(has("TestStr.ini", 8)) << "the entry without a name";
    EXPECT_TRUE(has("TestStr.ini", 10)) << "the option without a value";
    // The exact count also shows that the keys below the unclosed header are dropped without
    // reports of their own.
    EXPECT_EQ(problems.size(), 5u);

    // Reading the files again reports nothing new.
    f.model->reloadFromPrinter();
    EXPECT_EQ(f.context.diagnostics().size(), 5u);
}

} // namespace
} // namespace velmora::model::test
