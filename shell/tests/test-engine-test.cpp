// Both programs' shell with the framework's test engine (MainProc_TestEngine) and the fake
// device library: the first read fills the list through a progress page ended from the device
// worker, commands open the engine's pages, and screenshots show it for review.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "images.h"
#include "shell-fixture.h"

namespace shelltest {

namespace {

using shelltest::findCommand;
using shelltest::screenshotPath;

const std::string kTestEngineLine =
    "Arvel MFP 4200,127.0.0.9,MainProc_TestEngine.dll,DiscoveryPrinterInfo.txt";

// Only the first four fields vary. Nothing is quoted or escaped, so a comma in an argument would
// shift every field after it. The closing CRLF lets rows be joined by plain concatenation.
std::string profileRow(const std::string& number, const std::string& name,
                       const std::string& protocol, const std::string& url) {
    return number + "," + name + "," + protocol + "," + url +
           ",21,1,scanner,secret,0,0,0,scan,1,PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,,300,3,A4,0\r\n";
}

} // namespace

// Each case gets a fresh suite folder, a reset fake device library holding three rows, and a shell
// that start() creates for the wanted variant.
class TestEngineShell : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        m_suite->addModule("mainproc_testengine", "libmainproc_testengine.so");
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_devora = platform::os::Module("Devora.dll");
        ASSERT_TRUE(m_devora);
        // The reset comes before the rows are handed over, so nothing an earlier case left in the
        // library mixes with them.
        m_devora.symbol<void (*)()>("FakeDevora_Reset")();
        std::string rows = profileRow("#01", "Archive", "FTP", "ftp://192.0.2.1/in") +
                           profileRow("#02", "Team", "CIFS", "\\\\fs\\team") +
                           profileRow("#03", "Reception", "FTP", "ftp://192.0.2.3/desk");
        m_devora.symbol<void (*)(const char*)>("FakeDevora_SetProfileRows")(rows.c_str());
    }
    // The shell goes first because its engine uses the device library; the worker is then waited
    // for before the library's state is reset, and the library is released before its suite
    // folder. The check covers a SetUp that stopped at its assertion, after which TearDown still
    // runs.
    void TearDown() override {
        m_shell.reset();
        if (m_devora) {
            m_devora.symbol<void (*)()>("FakeDevora_WaitIdle")();
            m_devora.symbol<void (*)()>("FakeDevora_Reset")();
        }
        m_devora.reset();
        m_suite.reset();
    }

    // Starts the build with the test engine and waits for the first read's rows.
    bool start(const shell::Variant& variant) {
        shell::Shell::Options options;
        // Only the address is kept here, so the variant has to outlive the shell.
        options.variant = &variant;
        options.arguments = {kTestEngineLine};
        options.ui = &ui;
        m_shell = std::make_unique<shell::Shell>(std::move(options));
        if (!m_shell->start()) {
            return false;
        }
        // The read has ended when its worker has returned: the menu states come after the rows.
        const auto workerRuns = m_devora.symbol<BOOL (*)()>("Devora_WorkerIsRunning");
        // The count of 3 matches the rows set in SetUp, and no open dialog means the progress page
        // is gone. Rows alone would not do: they can be there while the worker still runs.
        return waitFor([&] {
            return m_shell->frame()->ready() &&
                   m_shell->frame()->list()->reportView()->topLevelItemCount() == 3 &&
                   shell::WindowRegistry::instance().dialogCount() == 0 && !workerRuns();
        });
    }
    // Valid only after start() has created the shell.
    shell::MainFrame* frame() const { return m_shell->frame(); }

    std::unique_ptr<testsupport::TempSuite> m_suite;
    platform::os::Module m_devora;
    testsupport::ScriptedUi ui;
    std::unique_ptr<shell::Shell> m_shell;
};

TEST_F(TestEngineShell, CorvaneShowsTheEnginesWindowListAndPages) {
    ASSERT_TRUE(start(shell::kCorvane));
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Scan Profiles Arvel MFP 4200 (127.0.0.9)"));
    QStringList titles;
    for (QAction* menu : frame()->menuBar()->actions()) {
        titles << menu->text();
    }
    // Only the first three menus are compared; more may follow.
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"&File", "&Data", "&Help"}));
    EXPECT_FALSE(frame()->toolbar()->actions().isEmpty());
    EXPECT_EQ(frame()->statusPane(0)->text(), QStringLiteral("3 of 20 entries"));
    QTreeWidget* view = frame()->list()->reportView();
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_TRUE(ui.messageBoxes().empty());

    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
    frame()->repaint();
    EXPECT_TRUE(frame()->grab().save(screenshotPath("test-engine-main")));

    // The Add command opens the engine's profile page; Esc reaches its Cancel button, and the
    // engine ends the page.
    QAction* add = findCommand(frame()->menuBar(), 30001);
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isEnabled());
    bool shown = false;
    // trigger() below returns only once the page has ended, so the page has to be driven from a
    // timer that polls until a visible dialog is on top.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto* dialog =
            dynamic_cast<shell::EngineDialog*>(shell::WindowRegistry::instance().topDialog());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before processEvents() below, which could otherwise deliver another tick and
        // enter this handler again.
        timer->stop();
        timer->deleteLater();
        // Stays false when no page appears or another one opens; checked after trigger() returns.
        shown = dialog->page()->pageId() == 141;
        QCoreApplication::processEvents();
        dialog->repaint();
        dialog->grab().save(screenshotPath("test-engine-dialog"));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QPixmap all = screen->grabWindow(0);
            if (!all.isNull()) {
                all.save(screenshotPath("test-engine-screen"));
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    timer->start();
    // Ends the wait if no page becomes visible within 20 seconds, so the case fails instead of
    // hanging. With the timer as context, this call is dropped once the timer is deleted.
    QTimer::singleShot(20000, timer, [] { shell::EngineDialog::abandonAll(); });
    add->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);

    // A click on a row lets the engine enable its entry commands.
    QAction* remove = findCommand(frame()->menuBar(), 30003);
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // A fixed size gives the first row a visible area to be clicked in; the row's rectangle is in
    // viewport coordinates, hence the click on the viewport.
    view->resize(500, 300);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->topLevelItem(0)).center());
    EXPECT_TRUE(remove->isEnabled());
}

TEST_F(TestEngineShell, BrisoltHostsAnEngineNamedOnItsCommandLine) {
    ASSERT_TRUE(start(shell::kBrisolt));
    EXPECT_EQ(frame()->list()->reportView()->topLevelItemCount(), 3);
    EXPECT_TRUE(ui.messageBoxes().empty());
    frame()->close();
    // Closing may finish only after further events, so the shell's state is waited for rather than
    // read at once.
    EXPECT_TRUE(waitFor([this] { return m_shell->closed(); }));
}

} // namespace shelltest
