// Screenshots for review: the main window with the sample's tree open and an editor shown, and
// the progress box in both modes (the other dialogs are saved by the tests that open them).
#include "app-fixture.h"
#include "dialogs.h"

namespace velmora::app::test {
namespace {

using VelmoraScreenshot = AppFixture;

TEST_F(VelmoraScreenshot, TheMainWindowWithItsTree) {
    ASSERT_TRUE(Start(DirectLine()));
    View()->expandAll();
    Select("Paper size");
    Frame()->resize(560, 720);
    EXPECT_TRUE(SaveScreenshot(Frame(), "main"));
    Select("Sleep after (minutes)");
    EXPECT_TRUE(SaveScreenshot(Frame(), "main-number"));
}

TEST_F(VelmoraScreenshot, TheProgressBox) {
    ASSERT_TRUE(Start(DirectLine()));
    app->ShowProgressDlg(1);
    ASSERT_NE(app->Progress(), nullptr);
    EXPECT_TRUE(app->Progress()->isVisible());
    EXPECT_EQ(S(app->Progress()->windowTitle()), "Printer Menu Settings");
    EXPECT_EQ(S(app->Progress()->Text()), Text("IDS_MSG_READDATA"));
    EXPECT_TRUE(SaveScreenshot(app->Progress(), "progress"));
    app->ShowProgressDlg(2);
    EXPECT_EQ(S(app->Progress()->Text()), Text("IDS_MSG_WRITEDATA"));
    app->HideProgressDlg();
    EXPECT_EQ(app->Progress(), nullptr);
}

} // namespace
} // namespace velmora::app::test
