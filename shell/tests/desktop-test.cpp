// The device manager on a real desktop (Xvfb with a window manager) at 100 % and 200 % scale,
// driven by real clicks: Help that no browser can show says so in a box naming the page; the
// printer images of the lists tell a ready printer from one that is not at a glance. Screenshots
// go under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "images.h"
#include "main-frame.h"
#include "main-list.h"
#include "shell-test-helpers.h"
#include "shell.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"
#include "testsupport/temp-suite.h"
#include "windows.h"

namespace {

[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("shell_desktop_test");

QString scale() {
    return QString::fromStdString(testsupport::desktopScale());
}

QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(SHELL_SCREENSHOT_DIR));
    return QStringLiteral(SHELL_SCREENSHOT_DIR "/desktop-%1-%2.png").arg(name, scale());
}

class ShellDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (scale().isEmpty()) {
            GTEST_SKIP() << "runs on a desktop, started by ShellDesktopRuns";
        }
    }
};

TEST_F(ShellDesktop, HelpThatNoBrowserCanShowSaysSoNamingThePage) {
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    testsupport::TempSuite suite;
    suite.addModule("mainproc_testengine", "libmainproc_testengine.so");
    suite.addModule("enginefakedevora", "libdevora.so");
    // No browser: the desktop finds no program to open the page with.
    QTemporaryDir nothing;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", nothing.path().toLocal8Bit());
    std::string told;
    {
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {
            "Arvel MFP 4200,127.0.0.9,MainProc_TestEngine.dll,DiscoveryPrinterInfo.txt"};
        shell::Shell sh(std::move(options)); // the shell's own Qt UI services
        ASSERT_TRUE(sh.start());
        shell::MainFrame* frame = sh.frame();
        ASSERT_TRUE(shelltest::waitFor([&] {
            return frame->ready() && shell::WindowRegistry::instance().dialogCount() == 0;
        }));
        ASSERT_TRUE(testsupport::activate(frame));
        QMenuBar* bar = frame->menuBar();
        QAction* help = bar->actions().value(2);
        ASSERT_NE(help, nullptr);
        testsupport::DesktopSteps steps;
        steps.add(
            "the window", [] { return true; },
            [&] { testsupport::clickAt(bar, bar->actionGeometry(help).center()); });
        steps.add(
            "the Help menu", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QAction* first = menu->actions().front();
                testsupport::clickAt(menu, menu->actionGeometry(first).center());
            });
        steps.add(
            "the box",
            [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && box->isVisible() && box->isActiveWindow();
            },
            [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                told = box->text().toStdString();
                QCoreApplication::processEvents();
                box->grab().save(screenshotPath("help-not-shown"));
                testsupport::pressKeys({"Return"});
            });
        steps.add(
            "the box closed", [] { return QApplication::activeModalWidget() == nullptr; }, [] {});
        EXPECT_EQ(steps.run([] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        }),
                  "");
    }
    qputenv("PATH", path);
    EXPECT_NE(told.find((suite.path() / "BrisoltENU.html").string()), std::string::npos) << told;
    EXPECT_NE(told.find("No web browser could be started."), std::string::npos) << told;
}

TEST_F(ShellDesktop, StartedWithoutAPrinterTheDeviceManagerSaysWhatItNeeds) {
    testsupport::TempSuite suite;
    const std::string errors = (suite.path() / "errors.txt").string();
    // The program itself, as a user starts it by hand, its standard error kept in a file.
    testsupport::ChildProcess program(
        {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", (suite.path() / "Corvane").string(), errors},
        {{"QT_QPA_PLATFORM", "xcb"}});
    const std::vector<unsigned long> windows = testsupport::windowsOfProcess(program.pid());
    ASSERT_EQ(windows.size(), 1u) << "one box and no window";
    QTest::qWait(300); // the box painted (it is another program's: nothing to wait on)
    // The screen as the user sees it: a grab of the box's own window leaves out its warning
    // image, which stands in the screen's picture.
    QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotPath("usage-box"));
    ASSERT_TRUE(
        testsupport::realInput({"windowactivate", "--sync", std::to_string(windows.front())}));
    ASSERT_TRUE(testsupport::realInput({"key", "Return"}));
    EXPECT_EQ(testsupport::runToEnd(program, std::chrono::seconds(30)), 2);
    EXPECT_EQ(testsupport::readFile(errors).find(
                  "usage: Corvane <model>,<address>,<list library>[,<device-list file>]"),
              0u)
        << testsupport::readFile(errors);
}

// Share of the pixels at which two images differ clearly (a channel by more than 64).
double differingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 64 || std::abs(p.green() - q.green()) > 64 ||
                std::abs(p.blue() - q.blue()) > 64 || std::abs(p.alpha() - q.alpha()) > 64) {
                ++differing;
            }
        }
    }
    return double(differing) / (a.width() * a.height());
}

TEST_F(ShellDesktop, TheReadyAndNotReadyImagesAreToldApartAtAGlance) {
    const qreal ratio = qApp->devicePixelRatio();
    // The four printer states of the small and the large list, drawn at the screen's scale.
    const QSize cell(40, 40);
    QImage sheet(QSize(cell.width() * 4, cell.height() * 2) * ratio, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int state = 0; state < 4; ++state) {
        painter.drawPixmap(QPoint(state * cell.width() + 12, 12),
                           shell::images::small(state).pixmap(shell::images::kSmallSize, ratio));
        painter.drawPixmap(QPoint(state * cell.width() + 4, cell.height() + 4),
                           shell::images::large(state).pixmap(shell::images::kLargeSize, ratio));
    }
    painter.end();
    EXPECT_TRUE(sheet.save(screenshotPath("printer-states")));

    for (const QSize size : {shell::images::kSmallSize, shell::images::kLargeSize}) {
        const bool small = size == shell::images::kSmallSize;
        auto image = [&](int state) {
            return (small ? shell::images::small(state) : shell::images::large(state))
                .pixmap(size, ratio)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        };
        // The state mark covers a fair part of the image: ready and not ready differ on more
        // than a tenth of it (a lamp two pixels wide is a fiftieth).
        EXPECT_GT(differingShare(image(0), image(1)), 0.10) << size.width();
        for (int other = 2; other < 4; ++other) {
            EXPECT_GT(differingShare(image(0), image(other)), 0.10) << other;
        }
    }
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(ShellDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("ShellDesktop.*");
}

} // namespace
