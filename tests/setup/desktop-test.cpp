// The setup tool on a real desktop (Xvfb with a window manager) at 100 % and 200 % scale, driven
// by real keys: every access key of its menus reaches one command, a menu whose commands wait
// for a running tool says why in the status line, and F1 opens the help. Screenshots go under
// build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdlib>
#include <string>

#include "engine-dialog.h"
#include "main-frame.h"
#include "main-list.h"
#include "setup-fixture.h"
#include "setup-tool.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/menu-keys.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"
#include "tools/semaphore.h"
#include "windows.h"

namespace {

[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("setup_desktop_test");

QString screenshotPath(const std::string& name) {
    QDir().mkpath(QStringLiteral(SETUP_SCREENSHOT_DIR));
    return QString::fromStdString(std::string(SETUP_SCREENSHOT_DIR) + "/setup-desktop-" + name +
                                  "-" + testsupport::desktopScale() + ".png");
}

// The engine dialog of the page once it is shown and holds the keyboard.
shell::EngineDialog* topDialog(int pageId) {
    auto* dialog =
        dynamic_cast<shell::EngineDialog*>(shell::WindowRegistry::instance().topDialog());
    return dialog && dialog->isVisible() && dialog->isActiveWindow() && dialog->page() &&
                   dialog->page()->pageId() == pageId
               ? dialog
               : nullptr;
}

QMessageBox* shownBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->isActiveWindow() ? box : nullptr;
}

// The open menu of that title, with an item highlighted when highlighted is set.
QMenu* openMenu(const QString& title, bool highlighted = false) {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->title() == title && (!highlighted || menu->activeAction()) ? menu
                                                                                    : nullptr;
}

// The command of the menu bar whose text is that.
QAction* commandOf(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

bool saveScreen(const std::string& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(screenshotPath(name));
}

class SetupDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::desktopScale().empty()) {
            GTEST_SKIP() << "runs on a desktop, started by SetupDesktopRuns";
        }
    }
};

TEST_F(SetupDesktop, EveryAccessKeyReachesItsCommandAndAWaitingMenuSaysWhy) {
    SemaphoreControlBegin();
    {
        setuptest::SetupSuite devices;
        // The menu-setting program is a stub that stays until the test ends it.
        devices.suite().link("Velmora", SETUP_STUB_TOOL);
        const std::string record = (devices.suite().runtime() / "stub-record.txt").string();
        ::setenv("SETUP_STUB_RECORD", record.c_str(), 1);
        // No browser: the help box names the page it cannot show.
        QTemporaryDir nothing;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", nothing.path().toLocal8Bit());

        setuptest::SetupTool tool;
        ASSERT_TRUE(tool.started());
        ASSERT_TRUE(tool.waitForDevices(2));
        shell::MainFrame* frame = tool.frame();
        QTreeWidget* view = frame->list()->reportView();
        QMenuBar* bar = frame->menuBar();
        ASSERT_TRUE(testsupport::activate(frame));
        EXPECT_EQ(testsupport::repeatedAccessKeys(bar), std::vector<std::string>{});
        // The menus are built anew with every change of their states: a command is looked up
        // each time.
        auto enabled = [bar](const char* text) {
            QAction* action = commandOf(bar, QString::fromUtf8(text));
            return action != nullptr && action->isEnabled();
        };
        ASSERT_NE(commandOf(bar, QStringLiteral("&Menu Settings...")), nullptr);
        ASSERT_NE(commandOf(bar, QStringLiteral("Change &Device Password...")), nullptr);

        std::string toolsWhy;
        std::string deviceWhy;
        std::string help;
        testsupport::DesktopSteps steps;
        steps.add(
            "the device list", [] { return true; },
            [&] {
                QTreeWidgetItem* a = view->findItems(QString::fromStdString(devices.a().address()),
                                                     Qt::MatchExactly, 1)
                                         .value(0);
                testsupport::clickAt(view->viewport(), view->visualItemRect(a).center());
            });
        // Alt+T, D: the password change, the only D of the Tools menu.
        steps.add(
            "the device chosen", [&] { return enabled("Change &Device Password..."); },
            [] {
                testsupport::pressKeys({"alt+t", "d"});
            });
        steps.add(
            "the password change page", [] { return topDialog(116) != nullptr; },
            [] { testsupport::pressKeys({"Escape"}); });
        steps.add(
            "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
            [] {
                testsupport::pressKeys({"alt+t", "m"});
            });
        // While the tool started runs, the Tools menu opens, its commands greyed, and the status
        // line says why for the one highlighted; so does the Device menu.
        steps.add(
            "the menu-setting program started",
            [&] {
                return setuptest::recordedStarts(record).size() == 1 &&
                       !enabled("&Menu Settings...");
            },
            [] { testsupport::pressKeys({"alt+t"}); });
        steps.add(
            "the Tools menu", [] { return openMenu(QStringLiteral("&Tools")) != nullptr; },
            [] { testsupport::pressKeys({"Down"}); });
        steps.add(
            "a Tools command highlighted",
            [&] {
                return openMenu(QStringLiteral("&Tools"), true) &&
                       !frame->statusBar()->currentMessage().isEmpty();
            },
            [&] {
                toolsWhy = frame->statusBar()->currentMessage().toStdString();
                saveScreen("tools-menu-waiting");
                testsupport::pressKeys({"Escape", "Escape"});
            });
        steps.add(
            "the menu closed", [] { return QApplication::activePopupWidget() == nullptr; },
            [] {
                testsupport::pressKeys({"alt+d", "Down"});
            });
        steps.add(
            "a Device command highlighted",
            [&] {
                return openMenu(QStringLiteral("&Device"), true) &&
                       !frame->statusBar()->currentMessage().isEmpty();
            },
            [&] {
                deviceWhy = frame->statusBar()->currentMessage().toStdString();
                testsupport::pressKeys({"Escape", "Escape"});
                testsupport::writeFile(record + ".end", "");
            });
        steps.add(
            "the program ended",
            [&] {
                return QApplication::activePopupWidget() == nullptr && enabled("&Menu Settings...");
            },
            [] { testsupport::pressKeys({"F1"}); });
        steps.add(
            "the help box", [] { return shownBox() != nullptr; },
            [&] {
                help = shownBox()->text().toStdString();
                testsupport::pressKeys({"Return"});
            });
        steps.add(
            "the box closed", [] { return shownBox() == nullptr; }, [] {});
        EXPECT_EQ(steps.run([&] {
            testsupport::writeFile(record + ".end", "");
            shell::EngineDialog::abandonAll();
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        }),
                  "");
        qputenv("PATH", path);
        ::unsetenv("SETUP_STUB_RECORD");
        const std::string why =
            "Not available while a tool started from here is open: close that tool first.";
        EXPECT_EQ(toolsWhy, why);
        EXPECT_EQ(deviceWhy, why);
        EXPECT_NE(help.find((devices.suite().path() / "BrisoltENU.html").string()),
                  std::string::npos)
            << help;
        EXPECT_TRUE(tool.saveWindow(screenshotPath("window")));
    }
    SemaphoreControlEnd();
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(SetupDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("SetupDesktop.*");
}

} // namespace
