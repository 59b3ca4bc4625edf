// Screenshots for review: the main window with the sample's tree open and an editor shown, and
// the progress box in both modes (the other dialogs are saved by the tests that open them).
#include "app-fixture.h"
#include "dialogs.h"

namespace velmora::app::test {
namespace {

using VelmoraScreenshot = AppFixture;

TEST_F(VelmoraScreenshot, TheMainWindowWithItsTree) {
    ASSERT_TRUE(start(directLine()));
    view()->expandAll();
    select("Paper size");
    frame()->resize(560, 720);
    EXPECT_TRUE(saveScreenshot(frame(), "main"));
    select("Sleep after (minutes)");
    EXPECT_TRUE(saveScreenshot(frame(), "main-number"));
}

TEST_F(VelmoraScreenshot, TheProgressBox) {
    ASSERT_TRUE(start(directLine()));
    app->showProgressDlg(1);
    ASSERT_NE(app->progress(), nullptr);
    EXPECT_TRUE(app->progress()->isVisible());
    EXPECT_EQ(S(app->progress()->windowTitle()), "Printer Menu Settings");
    EXPECT_EQ(S(app->progress()->text()), text("IDS_MSG_READDATA"));
    EXPECT_TRUE(saveScreenshot(app->progress(), "progress"));
    app->showProgressDlg(2);
    EXPECT_EQ(S(app->progress()->text()), text("IDS_MSG_WRITEDATA"));
    app->hideProgressDlg();
    EXPECT_EQ(app->progress(), nullptr);
}

} // namespace
} // namespace velmora::app::test
