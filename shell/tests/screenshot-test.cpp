// Screenshots for review: the shell with its list filled and an engine dialog open, saved as PNG
// under the build folder. Run again with QT_SCALE_FACTOR=2 (shell_high_density), the same
// windows are drawn at twice the pixels.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "images.h"
#include "shell-fixture.h"

namespace shelltest {

namespace {

using shelltest::screenshotPath;

// Menus for the pictures: four items carry an image and so fill the toolbar, while E&xit stays in
// the menu only.
std::vector<Menu> reviewMenus() {
    MenuItem add{"&Add profile...", 30001};
    add.image = 4;
    add.tooltip = "Add a scan profile";
    MenuItem remove{"&Delete", 30002};
    remove.image = 6;
    remove.separatorAfter = true;
    MenuItem write{"&Write to device", 30003};
    write.image = 7;
    MenuItem separator;
    separator.separator = true;
    MenuItem exit{"E&xit", 30004};
    exit.systemClose = true;
    MenuItem help{"&Contents", 30005};
    help.image = 8;
    return {Menu{"&File", {add, remove, write, separator, exit}}, Menu{"&Help", {help}}};
}

} // namespace

class Screenshot : public ShellFixture {
protected:
    // Spreads the window's content over the start-up requests: caption and menus answer the first
    // one, the list waits for LIST_READY and the status text for FRAME_READY. The script must
    // exist before start(), which would otherwise make one without this handler.
    bool startReviewEngine() {
        script = std::make_unique<EngineScript>();
        script->onRequest = [this](const Request& r) {
            if (r.code == ENGINE_REQ_INIT) {
                script->reply(ENGINE_MSG_CAPTION,
                              script->caption("Scan profiles - Arvel MFP 4200"));
                script->reply(ENGINE_MSG_MENU_BAR, script->menuBar(reviewMenus(), false, 6));
            } else if (r.code == ENGINE_REQ_LIST_READY) {
                // Three columns with their widths, then four rows with one text for each column in
                // the same order.
                script->reply(ENGINE_MSG_LIST_REFRESH,
                              script->list({{"Name", 160}, {"Protocol", 90}, {"Target", 220}},
                                           {{{"Scans", "SMB", "\\\\files\\scans"}, 4},
                                            {{"Invoices", "FTP", "ftp://192.0.2.20/in"}, 4},
                                            {{"Reception", "SMB", "\\\\files\\desk"}, 4, true},
                                            {{"Archive", "FTP", "ftp://192.0.2.21/"}, 5}}));
            } else if (r.code == ENGINE_REQ_FRAME_READY) {
                script->reply(ENGINE_MSG_STATUS_TEXT, script->status(0, "4 profiles"));
            }
            return 1;
        };
        return start();
    }
};

TEST_F(Screenshot, TheShellWithItsListAndADialog) {
    ASSERT_TRUE(startReviewEngine());
    frame()->resize(720, 480);
    // Lets the resize and the layout that follows from it take effect before the window is drawn
    // into a pixmap.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
    frame()->repaint();
    QPixmap window = frame()->grab();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(screenshotPath("corvane-main")));

    bool saved = false;
    // Has to be set up before the dialog is asked for: deliverNow() below does not return until
    // the dialog has ended, so the picture is taken from inside the dialog's own event loop. The
    // flag shows afterwards that the callback really ran and that the file was written.
    whenDialogOpens(1, [&](shell::EngineDialog* dialog) {
        QCoreApplication::processEvents();
        saved = dialog->grab().save(screenshotPath("corvane-dialog"));
        // The picture of the whole screen is an extra. A platform may have no screen to give or
        // return a null pixmap, and neither fails the test.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QPixmap all = screen->grabWindow(0);
            if (!all.isNull()) {
                all.save(screenshotPath("corvane-screen"));
            }
        }
        // Escape reaches the engine as a control event with ENGINE_ID_CANCEL. The handler below
        // answers it with END_DIALOG, and that lets the delivery return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Replaces the start-up handler, whose work is done once the frame is ready. It must be in
    // place before the dialog opens, or nothing would answer the Escape.
    script->onRequest = [this](const Request& r) {
        if (r.code == ENGINE_REQ_UI_EVENT && r.event.kind == ENGINE_EVENT_CONTROL &&
            r.event.controlId == ENGINE_ID_CANCEL) {
            script->reply(ENGINE_MSG_END_DIALOG, script->endDialog(ENGINE_ID_CANCEL));
        }
        return 1;
    };
    // Fills the test page with one control of each of five kinds, so that a single picture shows
    // how they are drawn.
    deliverNow(ENGINE_MSG_OPEN_DIALOG, [this] {
        return script->dialog(
            dialogs(), kAllKindsPage,
            {{1001, ENGINE_CTRL_STATIC, script->textItem("&Name:")},
             {1002, ENGINE_CTRL_EDIT, script->edit("Reception")},
             {1004, ENGINE_CTRL_LISTVIEW,
              script->list({{"Address", 140}}, {{{"192.0.2.20"}}, {{"192.0.2.21"}}})},
             {1006, ENGINE_CTRL_COMBO, script->combo("SMB", {"FTP", "SMB"})},
             {1007, ENGINE_CTRL_CHECK, script->check("&Keep a copy", true)}},
            "Edit profile", 1002, ENGINE_CTRL_EDIT);
    });
    EXPECT_TRUE(saved);
}

TEST_F(Screenshot, HighDensityScreensDrawAtTheirPixelRatio) {
    const qreal ratio = qApp->devicePixelRatio();
    // At a ratio of 1 the checks below would hold even for images that do not scale, so the test
    // is skipped instead of passing for no reason.
    if (ratio <= 1.0) {
        GTEST_SKIP() << "runs as shell_high_density with QT_SCALE_FACTOR=2";
    }
    ASSERT_TRUE(startReviewEngine());
    QPixmap window = frame()->grab();
    EXPECT_EQ(window.devicePixelRatio(), ratio);
    // A grabbed pixmap counts device pixels while the frame counts logical ones: a frame 600 wide
    // gives 1200 at a ratio of 2.
    EXPECT_EQ(window.width(), qRound(frame()->width() * ratio));
    // The drawn images scale with the screen instead of being blown up.
    QPixmap icon = shell::images::toolbar(4).pixmap(shell::images::kToolbarSize, ratio);
    // With a ratio of 2 the 16-pixel image has to come back 32 pixels wide.
    EXPECT_EQ(icon.width(), qRound(16 * ratio));
    QPixmap row = shell::images::listIcon(4).pixmap(shell::images::kSmallSize, ratio);
    EXPECT_EQ(row.width(), qRound(16 * ratio));
    EXPECT_TRUE(window.save(screenshotPath("corvane-main")));
}

} // namespace shelltest
