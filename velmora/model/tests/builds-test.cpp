// The builds: one source, the names of each build, and the two features only the newest version
// has (write-and-reload lists, raw answers kept whole).
#include <gtest/gtest.h>

#include "menu-fixture.h"
#include "platform/os/atomic-file.h"

namespace velmora::model::test {
namespace {

TEST(VelmoraBuilds, NamesOfEachBuild) {
    EXPECT_EQ(thisBuild().id, "emmert110"); // the build these tests link
    const BuildProfile* bressel = findBuildProfile("bressel100");
    ASSERT_NE(bressel, nullptr);
    EXPECT_EQ(bressel->modelFile, "MenuInitBressel.INI");
    EXPECT_EQ(bressel->dispatcher, "dvlink102.DLL");
    EXPECT_EQ(bressel->driverSupport, "baselib100.DLL");
    EXPECT_EQ(bressel->sharedInfo, "lmshare100.DLL");
    EXPECT_FALSE(bressel->newestVersion);
    EXPECT_EQ(findBuildProfile("series060")->modelFile, "MenuInit.INI");
    EXPECT_EQ(findBuildProfile("series060")->dispatcher, "dvlink061.DLL");
    EXPECT_EQ(findBuildProfile("fosset110")->sharedInfo, "lmshare110.DLL");
    EXPECT_EQ(findBuildProfile("nonesuch"), nullptr);
}

TEST(VelmoraBuilds, OlderVersionsKnowNeitherWriteAndReloadNorWholeRawAnswers) {
    MenuFixture f(kBuildBressel100);
    const std::string model =
        platform::os::readWholeFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuInitEmmert.INI")
            .value();
    f.writeIni("MenuInitBressel.INI", model);
    f.printer.raw["@PJL INFO QORNETSTATUS"] = "SPEED=FAST,MODE=ECO\r\n";
    f.load();
    const int media = f.rowOf("Media type");
    const auto* list = static_cast<const ListControl*>(f.model->table().getControlAt(media));
    EXPECT_TRUE(list->reloadOnChange);
    EXPECT_FALSE(list->setAndReload);
    // The raw answer is cut at its first comma: the entry after it is lost.
    EXPECT_EQ(f.rowOf("Network mode"), -1);

    MenuFixture newest;
    newest.printer.raw["@PJL INFO QORNETSTATUS"] = "SPEED=FAST,MODE=ECO\r\n";
    newest.load();
    EXPECT_EQ(newest.labelOf(newest.rowOf("Network mode")), "ECO");
}

} // namespace
} // namespace velmora::model::test
