// The colour adjust program on a real desktop (Xvfb with a window manager) at 100 % and 200 %
// scale, driven by real clicks: Help opens the section of the suite's HTML help for the page
// shown. A screenshot of the dialog goes under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>

#include "main-dialog.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/menu-keys.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"
#include "tintora-test.h"

namespace {

using tintora::ui::MainDialog;

[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("tintora_desktop_test");

class TintoraDesktop : public tintora_test::TintoraTest {
protected:
    void SetUp() override {
        if (testsupport::desktopScale().empty()) {
            GTEST_SKIP() << "runs on a desktop, started by TintoraDesktopRuns";
        }
    }
    ~TintoraDesktop() override { delete dialog; }

    tintora_test::FakeDevice device;
    MainDialog* dialog = nullptr;
};

// Runs the event loop until pred holds (at most 20 s: a bound against a hang).
bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) {
        QTest::qWait(10);
    }
    return pred();
}

QAbstractButton* helpButton(QWidget* root) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // The dialog's own Help (the pages use the same control number for their own buttons).
        if (button->text() == QStringLiteral("&Help")) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(TintoraDesktop, HelpOpensTheSectionOfThePageShown) {
    dialog = MainDialog::create(device);
    ASSERT_NE(dialog, nullptr);
    dialog->start();
    ASSERT_TRUE(waitFor([&] { return dialog->pagesReady(); }));
    ASSERT_TRUE(testsupport::activate(dialog));
    QAbstractButton* help = helpButton(dialog);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(dialog->tabs()->count(), 2);

    // The colour page, then the density page (its tab clicked), each with a click on Help.
    ASSERT_TRUE(testsupport::clickAt(help, help->rect().center()));
    ASSERT_TRUE(testsupport::settled(dialog) &&
                waitFor([&] { return ui.helpPages().size() == 1; }));
    QTabBar* tabs = dialog->tabs()->tabBar();
    ASSERT_TRUE(testsupport::clickAt(tabs, tabs->tabRect(1).center()));
    ASSERT_TRUE(waitFor([&] { return dialog->tabs()->currentIndex() == 1; }));
    ASSERT_TRUE(testsupport::clickAt(help, help->rect().center()));
    ASSERT_TRUE(waitFor([&] { return ui.helpPages().size() == 2; }));
    EXPECT_EQ(ui.helpPages()[0], suiteFile("BrisoltENU.html") + "#1500");
    EXPECT_EQ(ui.helpPages()[1], suiteFile("BrisoltENU.html") + "#1600");

    QDir().mkpath(QStringLiteral(TINTORA_SCREENSHOT_DIR));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(
        QStringLiteral(TINTORA_SCREENSHOT_DIR "/tintora-desktop-density-page-%1.png")
            .arg(QString::fromStdString(testsupport::desktopScale()))));
}

QString screenshotPath(const std::string& name) {
    QDir().mkpath(QStringLiteral(TINTORA_SCREENSHOT_DIR));
    return QString::fromStdString(std::string(TINTORA_SCREENSHOT_DIR) + "/tintora-desktop-" + name +
                                  "-" + testsupport::desktopScale() + ".png");
}

TEST_F(TintoraDesktop, F1OpensTheHelpOfThePageShownAndEscCloses) {
    dialog = MainDialog::create(device);
    dialog->start();
    ASSERT_TRUE(waitFor([&] { return dialog->pagesReady(); }));
    ASSERT_TRUE(testsupport::activate(dialog));
    testsupport::DesktopSteps steps;
    steps.add(
        "the colour page", [] { return true; }, [] { testsupport::pressKeys({"F1"}); });
    steps.add(
        "its help", [&] { return ui.helpPages().size() == 1; },
        [] { testsupport::pressKeys({"ctrl+Tab"}); });
    steps.add(
        "the density page", [&] { return dialog->tabs()->currentIndex() == 1; },
        [] { testsupport::pressKeys({"F1"}); });
    // Its one menu (the window's context menu) has an access key for each item.
    std::vector<std::string> repeated = {"not seen"};
    steps.add(
        "its help", [&] { return ui.helpPages().size() == 2; },
        [&] {
            const QPoint corner = dialog->rect().bottomLeft() + QPoint(6, -6);
            testsupport::clickAt(dialog, corner, 1, 3);
        });
    steps.add(
        "the context menu",
        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
        [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            repeated = testsupport::repeatedAccessKeys(menu->actions(), "the context menu");
            testsupport::pressKeys({"Escape"});
        });
    steps.add(
        "the menu closed", [] { return QApplication::activePopupWidget() == nullptr; },
        [] { testsupport::pressKeys({"Escape"}); });
    steps.add(
        "the window closed", [&] { return !dialog->isVisible(); }, [] {});
    EXPECT_EQ(steps.run([&] { dialog->done(QDialog::Rejected); }), "");
    EXPECT_EQ(repeated, std::vector<std::string>{});
    ASSERT_EQ(ui.helpPages().size(), 2u);
    EXPECT_EQ(ui.helpPages()[0], suiteFile("BrisoltENU.html") + "#1500");
    EXPECT_EQ(ui.helpPages()[1], suiteFile("BrisoltENU.html") + "#1600");
}

// A device whose firmware query waits until the test lets it answer.
class HeldDevice : public tintora_test::FakeDevice {
public:
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    bool readRevision(const std::string& address) override {
        asked = true;
        for (int i = 0; i < 1000 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return FakeDevice::readRevision(address);
    }
};

TEST_F(TintoraDesktop, TheWindowShowsBeforeTheFirmwareQueryWithItsWaitBoxOverIt) {
    HeldDevice held;
    dialog = MainDialog::create(held);
    bool windowShown = false;
    bool boxOverIt = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!held.asked || !box || box == dialog || !box->isVisible()) {
            return;
        }
        watch.stop();
        windowShown =
            dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
        boxOverIt = dialog->frameGeometry().contains(box->frameGeometry().center());
        QCoreApplication::processEvents();
        dialog->grab().save(screenshotPath("before-firmware"));
        box->grab().save(screenshotPath("firmware-wait-box"));
        held.release = true;
    });
    watch.start(10);
    dialog->start();
    EXPECT_TRUE(waitFor([&] { return dialog->pagesReady(); }));
    held.release = true;
    EXPECT_TRUE(windowShown) << "the window is on the screen while the firmware is asked";
    EXPECT_TRUE(boxOverIt) << "the wait box stands over the window";
    EXPECT_EQ(dialog->tabs()->count(), 2);
}

TEST_F(TintoraDesktop, StartedWithoutAPrinterItSaysWhatItNeeds) {
    // The program itself, with its standard error kept in a file.
    const std::string errors = suiteFile("errors.txt");
    testsupport::ChildProcess program(
        {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", suiteFile("Tintora"), errors},
        {{"QT_QPA_PLATFORM", "xcb"}});
    const std::vector<unsigned long> windows = testsupport::windowsOfProcess(program.pid());
    ASSERT_EQ(windows.size(), 1u) << "one box";
    QTest::qWait(300); // the box painted (it is another program's: nothing to wait on)
    QGuiApplication::primaryScreen()->grabWindow(windows.front()).save(screenshotPath("usage-box"));
    ASSERT_TRUE(
        testsupport::realInput({"windowactivate", "--sync", std::to_string(windows.front())}));
    ASSERT_TRUE(testsupport::realInput({"key", "Return"}));
    EXPECT_EQ(testsupport::runToEnd(program, std::chrono::seconds(30)), 2);
    EXPECT_EQ(testsupport::readFile(errors).find("usage: Tintora <model>,<address>"), 0u)
        << testsupport::readFile(errors);
}

TEST(TintoraDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("TintoraDesktop.*");
}

} // namespace
