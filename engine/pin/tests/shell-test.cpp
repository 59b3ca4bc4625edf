// The PIN engine in the real shell: Corvane starts it on the fake device library, the first read
// fills the list, the new and edit commands open the entry page; screenshots show it for review
// (build/screenshots, with the suffix SHELL_SCREENSHOT_SUFFIX names).
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include "pin-fixture.h"
#include "shell-fixture.h"

namespace {

using shelltest::findCommand;
using shelltest::findControl;
using shelltest::screenshotPath;

class PinShell : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        shelltest::useBuiltIniFiles(*m_suite);
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_devora = std::make_unique<enginetest::FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_devora->setAccounts(pintest::kDevice);
    }
    void TearDown() override {
        m_shell.reset();
        if (m_devora) {
            m_devora->waitIdle();
            m_devora->reset();
        }
        m_devora.reset();
        ShellFixture::TearDown();
    }

    // Starts Corvane with the PIN engine and waits for the first read's rows.
    bool startCorvane() {
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {pintest::kPinCommandLine};
        options.ui = &ui;
        m_shell = std::make_unique<shell::Shell>(std::move(options));
        if (!m_shell->start()) {
            return false;
        }
        // The read has ended when its worker has returned: its last messages (the menu states)
        // come after the rows and the end of the progress page.
        return shelltest::waitFor([this] {
            return frame()->ready() && frame()->list()->reportView()->topLevelItemCount() == 3 &&
                   shell::WindowRegistry::instance().dialogCount() == 0 && !m_devora->running();
        });
    }

    // Runs a command that opens a page; inspect sees the page (shown), then Esc ends it.
    void openPage(int commandId, const std::function<void(shell::EngineDialog*)>& inspect) {
        QAction* action = findCommand(frame()->menuBar(), commandId);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        bool seen = false;
        whenDialogOpens(1, [&](shell::EngineDialog* dialog) {
            seen = true;
            QCoreApplication::processEvents();
            inspect(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        action->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
    }

    std::unique_ptr<enginetest::FakeDevora> m_devora;
};

} // namespace

TEST_F(PinShell, CorvaneShowsTheAccountsAndTheEntryPage) {
    ASSERT_TRUE(startCorvane());
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("PIN List Arvel MFP 4200 (127.0.0.9)"));
    QStringList titles;
    for (QAction* menu : frame()->menuBar()->actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles.mid(0, 3), (QStringList{"&File", "&Data", "&Help"}));
    EXPECT_EQ(frame()->statusPane(0)->text(), QStringLiteral("3 of 100 PIN entries"));
    QTreeWidget* view = frame()->list()->reportView();
    ASSERT_EQ(view->columnCount(), 7);
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("PIN Number"));
    EXPECT_EQ(view->headerItem()->text(6), QStringLiteral("Scan to USB Memory"));
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("0"));
    EXPECT_EQ(view->topLevelItem(1)->text(2), QStringLiteral("Disable"));
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
    // In the first window the shipped settings give, every column shows its whole title.
    EXPECT_TRUE(shelltest::waitFor([&] { return frame()->size() == QSize(800, 560); }))
        << frame()->width() << "x" << frame()->height();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(view->header()->font());
    int columns = 0;
    for (int j = 0; j < view->columnCount(); ++j) {
        EXPECT_GE(view->header()->sectionSize(j),
                  metrics.horizontalAdvance(view->headerItem()->text(j)) + 8)
            << view->headerItem()->text(j).toStdString();
        for (int row = 0; j > 0 && row < view->topLevelItemCount(); ++row) {
            EXPECT_GE(view->header()->sectionSize(j),
                      metrics.horizontalAdvance(view->topLevelItem(row)->text(j)) + 8)
                << view->headerItem()->text(j).toStdString();
        }
        columns += view->header()->sectionSize(j);
    }
    EXPECT_LE(columns, view->viewport()->width());
    frame()->repaint();
    EXPECT_TRUE(frame()->grab().save(screenshotPath("pin-main-first-window")));
    frame()->resize(900, 420);
    // A real X server applies the size later: the clicks below go where the rows then are.
    EXPECT_TRUE(shelltest::waitFor([&] { return frame()->size() == QSize(900, 420); }));
    QCoreApplication::processEvents();
    frame()->repaint();
    EXPECT_TRUE(frame()->grab().save(screenshotPath("pin-main")));

    // A new entry: an empty number, every function with its default.
    openPage(30001, [](shell::EngineDialog* dialog) {
        EXPECT_EQ(dialog->page()->pageId(), 134);
        auto* number = findControl<QLineEdit>(dialog, 1050);
        ASSERT_NE(number, nullptr);
        EXPECT_TRUE(number->isEnabled());
        EXPECT_TRUE(number->text().isEmpty());
        auto* print = findControl<QComboBox>(dialog, 1080);
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(print->currentText(), QStringLiteral("Enable"));
        EXPECT_EQ(print->count(), 2);
        dialog->repaint();
        dialog->grab().save(screenshotPath("pin-entry-new"));
        // The whole screen: the page over the main window (on a real X server).
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QPixmap all = screen->grabWindow(0);
            if (!all.isNull()) {
                all.save(screenshotPath("pin-screen"));
            }
        }
    });

    // The selected entry for editing: its number fixed, its values shown.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->topLevelItem(1)).center());
    EXPECT_TRUE(shelltest::waitFor([&] {
        QAction* edit = findCommand(frame()->menuBar(), 30002);
        return edit && edit->isEnabled();
    }));
    openPage(30002, [](shell::EngineDialog* dialog) {
        auto* number = findControl<QLineEdit>(dialog, 1050);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text(), QStringLiteral("1234"));
        EXPECT_FALSE(number->isEnabled());
        EXPECT_EQ(findControl<QComboBox>(dialog, 1081)->currentText(), QStringLiteral("Disable"));
        dialog->repaint();
        dialog->grab().save(screenshotPath("pin-entry-edit"));
    });
    EXPECT_TRUE(ui.messageBoxes().empty());
}
