// Corvane with the e-mail engine on the device simulator, through the real Devora and port stack:
// a write to a slow device shows the progress page while the window keeps painting, and the
// status line says when the write is done and how many changes it wrote. Screenshots taken
// mid-write go to build/screenshots (with the suffix SHELL_SCREENSHOT_SUFFIX names).
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "shell-fixture.h"
#include "testsupport/devsim-fixture.h"
#include "windows.h"

namespace {

using shelltest::screenshotPath;
using shelltest::waitFor;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

QAction* commandAction(QWidget* frame, int commandId) {
    for (QAction* action : frame->findChildren<QAction*>()) {
        if (action->data().toInt() == commandId && !action->isSeparator()) {
            return action;
        }
    }
    return nullptr;
}

class AddrbookWriteProgress : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        shelltest::useBuiltIniFiles(*m_suite);
    }
};

TEST_F(AddrbookWriteProgress, AWriteToASlowDeviceShowsTheProgressPageAndTheWindowPaints) {
    testsupport::Devsim device;
    ASSERT_TRUE(
        start(shell::kCorvane, {"Arvel MFP 4200," + device.address() + ",MainProc_Jessent.dll"}));
    shell::MainFrame* frame = this->frame();
    QTreeWidget* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        view = frame->ready() ? frame->list()->reportView() : nullptr;
        return view && view->topLevelItemCount() == 6 &&
               shell::WindowRegistry::instance().dialogCount() == 0;
    }));
    frame->resize(760, 440);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_TRUE(waitFor([&] { return frame->size() == QSize(760, 440); }));

    // Delete the last entry (the question is answered OK).
    const QRect row = view->visualItemRect(view->topLevelItem(5));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QAction* remove = commandAction(frame, 30004);
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(waitFor([&] { return remove->isEnabled(); }));
    remove->trigger();
    ASSERT_TRUE(waitFor([&] { return view->topLevelItemCount() == 5; }));
    ui.clear();

    // The device reads its list back slowly: the write's read-back takes three seconds.
    device.setFaults(R"([{"kind": "delay", "ms": 3000, "match": "QORRESOURCEREAD", "times": 1}])");
    PaintCounter counter;
    frame->installEventFilter(&counter);
    bool seen = false;
    int pageId = -1;
    QString pageText;
    int paintsDuring = 0;
    whenDialogOpens(1, [&](shell::EngineDialog* dialog) {
        seen = true;
        pageId = dialog->page()->pageId();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            pageText += label->text();
        }
        // The window behind the page repaints while the device works.
        const int before = counter.paints;
        frame->update();
        waitFor([&] { return counter.paints > before; });
        paintsDuring = counter.paints - before;
        EXPECT_TRUE(dialog->isVisible()) << "the write is still under way";
        QCoreApplication::processEvents();
        dialog->repaint();
        // On a real X server the whole screen shows the page over the window; offscreen the
        // window and the page are kept side by side.
        QPixmap shot;
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                shot = screen->grabWindow(0);
            }
        }
        if (shot.isNull()) {
            const QPixmap window = frame->grab();
            const QPixmap page = dialog->grab();
            shot = QPixmap(window.width() + page.width(), std::max(window.height(), page.height()));
            shot.fill(Qt::white);
            QPainter painter(&shot);
            painter.drawPixmap(0, 0, window);
            painter.drawPixmap(window.width(), 0, page);
        }
        EXPECT_TRUE(shot.save(screenshotPath("addrbook-write-progress")));
    });

    // The write, from the toolbar with the mouse.
    QAction* write = commandAction(frame, 30007);
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled());
    QWidget* button = frame->toolbar()->widgetForAction(write);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return seen; }));
    EXPECT_EQ(pageId, 112);
    EXPECT_EQ(pageText, QStringLiteral("Communicating with the device..."));
    EXPECT_GT(paintsDuring, 0);
    ASSERT_TRUE(waitFor([&] {
        return shell::WindowRegistry::instance().dialogCount() == 0 &&
               frame->statusPane(0)->text().startsWith(QStringLiteral("Changes written"));
    }));
    EXPECT_EQ(frame->statusPane(0)->text(),
              QStringLiteral("Changes written to the device: 2.  3 of 99 e-mail addresses, 2 of "
                             "20 groups"));
    EXPECT_EQ(device.state()["email"]["entries"].size(), 3u);
    for (const auto& box : ui.messageBoxes()) {
        ADD_FAILURE() << box.caption.c_str() << ": " << box.text.c_str();
    }
    frame->removeEventFilter(&counter);
}

} // namespace
