// Corvane with each address-book engine and the fake device library: the first read fills the
// list, an entry's page opens from the list, and screenshots show both for review.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "engine-dialog.h"
#include "main-frame.h"
#include "main-list.h"
#include "platform/os/loader.h"
#include "shell-test-helpers.h"
#include "shell.h"
#include "testsupport/qt-application.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "windows.h"

namespace {

using shelltest::screenshotPath;
using shelltest::waitFor;

// One parameter set: the name goes into the test's suffix and the screenshot file names, and book
// must be the one the engine in module reads.
struct Case {
    const char* name;
    const char* module;
    int book;
    const char* entries;
};

class AddrbookShell : public ::testing::TestWithParam<Case> {};

TEST_P(AddrbookShell, CorvaneShowsTheBookAndAnEntryPage) {
    const Case& c = GetParam();
    ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    // The fake has to be in the suite as libdevora.so before Devora.dll is loaded. The suite is
    // declared first, so it outlives the module.
    testsupport::TempSuite suite;
    suite.addModule("enginefakedevora", "libdevora.so");
    platform::os::Module devora("Devora.dll");
    ASSERT_TRUE(devora);
    // Symbols are looked up by name only, so the pointer types written here must match the fake's
    // functions.
    devora.symbol<void (*)()>("FakeDevora_Reset")();
    devora.symbol<void (*)(int, const char*, const char*)>("FakeDevora_SetBook")(
        c.book, "G01,Sales,#01;#02\r\nG02,Support,#03\r\n", c.entries);
    testsupport::ScriptedUi ui;
    {
        // The inner scope destroys the shell before the fake is waited for and reset below; ui is
        // declared outside it because the shell is given a pointer to it.
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {std::string("Arvel MFP 4200,127.0.0.9,") + c.module};
        options.ui = &ui;
        shell::Shell sh(std::move(options));
        ASSERT_TRUE(sh.start());
        QTreeWidget* view = nullptr;
        ASSERT_TRUE(waitFor([&] {
            view = sh.frame()->ready() ? sh.frame()->list()->reportView() : nullptr;
            // Five rows are the two groups plus the three entries of each case. No dialog may be
            // left open either, or it would get in the way of the clicks below.
            return view && view->topLevelItemCount() == 5 &&
                   shell::WindowRegistry::instance().dialogCount() == 0;
        }));
        EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("G01"));
        EXPECT_TRUE(ui.messageBoxes().empty());
        sh.frame()->resize(720, 420);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sh.frame()));
        sh.frame()->repaint();
        EXPECT_TRUE(
            sh.frame()->grab().save(screenshotPath(QString("addrbook-%1-main").arg(c.name))));

        // A double click on an entry opens its page, filled from the entry; Esc ends it.
        bool shown = false;
        // The page is handled from a timer, so this works even if the double click does not return
        // until the page closes.
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* dialog =
                dynamic_cast<shell::EngineDialog*>(shell::WindowRegistry::instance().topDialog());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            // Stopped before processEvents below, which could otherwise deliver another tick and
            // run this handler again.
            timer->stop();
            timer->deleteLater();
            shown = dialog->page()->pageId() == 129;
            QCoreApplication::processEvents();
            dialog->repaint();
            dialog->grab().save(screenshotPath(QString("addrbook-%1-entry").arg(c.name)));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        timer->start();
        // If no page has shown after 20 seconds, the open dialogs are abandoned so the test cannot
        // hang. The timer is the context object, so its deletion cancels this call.
        QTimer::singleShot(20000, timer, [] { shell::EngineDialog::abandonAll(); });
        // The groups take rows 0 and 1, so row 2 is the first entry.
        const QRect row = view->visualItemRect(view->topLevelItem(2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
        EXPECT_TRUE(waitFor([&] { return shown; }));
        EXPECT_TRUE(waitFor([] { return shell::WindowRegistry::instance().dialogCount() == 0; }));
    }
    devora.symbol<void (*)()>("FakeDevora_WaitIdle")();
    devora.symbol<void (*)()>("FakeDevora_Reset")();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, AddrbookShell,
    ::testing::Values(Case{"email", "MainProc_Jessent.dll", 0,
                           "#01,\"Smith, Ann\",smith@example.com\r\n#02,Jones,jones@example.com\r\n"
                           "#03,Brown,brown@example.com\r\n"},
                      Case{"fax", "MainProc_Quentor.dll", 1,
                           "#01,\"Smith, Ann\",0123 456-789\r\n#02,Jones,0987 654-321\r\n"
                           "#03,Brown,+41 22 123\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Built during static initialisation, before the tests run; QApplication because the shell uses
// widgets.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("addrbook_shell_test");
