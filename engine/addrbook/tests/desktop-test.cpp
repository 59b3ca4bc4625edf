// Corvane with the address-book engines on a real desktop (Xvfb with a window manager), driven by
// real keys and clicks at 100 % and 200 % scale: the row every key moves to is the row the
// engine deletes or opens, a fax number drops only the characters it does not take, the group
// page's columns fit a 40-character address and its Find ignores case and says when nothing
// matches. Screenshots of each window go under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "engine-dialog.h"
#include "main-frame.h"
#include "main-list.h"
#include "platform/os/loader.h"
#include "shell.h"
#include "testsupport/desktop-fixture.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/qt-application.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "windows.h"

namespace {

// The scale of the run on a desktop ("100" or "200"); empty in the run that starts them.
QString scale() {
    return QString::fromStdString(testsupport::desktopScale());
}

QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(ADDRBOOK_SCREENSHOT_DIR));
    return QStringLiteral(ADDRBOOK_SCREENSHOT_DIR "/desktop-%1-%2.png").arg(name, scale());
}

// A 40-character e-mail address, the typical longest the lists show.
const std::string kLongAddress = "margarethe.vandenberg@sales.example.com";

// Forty entries #01 to #40 and two groups.
std::string entries(bool fax) {
    const char* names[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Green", "Hill"};
    std::string csv;
    for (int i = 1; i <= 40; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "#%02d", i);
        std::string value =
            fax ? "0123 456-" + std::to_string(700 + i)
                : (i == 2 ? kLongAddress : "user" + std::to_string(i) + "@example.com");
        csv += std::string(number) + "," + names[i % 8] + " " + std::to_string(i) + "," + value +
               "\r\n";
    }
    return csv;
}

using testsupport::clickAt;
using testsupport::typeText;

bool keys(std::initializer_list<std::string> names) {
    return testsupport::pressKeys(names);
}

bool click(QWidget* widget, QPoint point) {
    return clickAt(widget, point);
}

// Runs the steps; whatever is open at the bound goes.
std::string run(testsupport::DesktopSteps& steps) {
    return steps.run([] { shell::EngineDialog::abandonAll(); });
}

// The engine dialog of the page once it is shown, active and no longer moved by the window
// manager (its place on the screen is where clicks go).
shell::EngineDialog* topDialog(int pageId) {
    static QPointer<QWidget> last;
    static QPoint place;
    static QElapsedTimer still;
    auto* dialog =
        dynamic_cast<shell::EngineDialog*>(shell::WindowRegistry::instance().topDialog());
    if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow() || !dialog->page() ||
        dialog->page()->pageId() != pageId) {
        return nullptr;
    }
    const QPoint now = dialog->mapToGlobal(QPoint(0, 0));
    if (last != dialog || now != place) {
        last = dialog;
        place = now;
        still.start();
        return nullptr;
    }
    return still.elapsed() >= 200 ? dialog : nullptr;
}

template <class Widget> Widget* controlOf(QWidget* dialog, int controlId) {
    for (Widget* w : dialog->findChildren<Widget*>()) {
        if (w->property("ctrlId").toInt() == controlId) {
            return w;
        }
    }
    return nullptr;
}

bool save(QWidget* window, const QString& name) {
    QCoreApplication::processEvents();
    window->repaint();
    return window->grab().save(screenshotPath(name));
}

class AddrbookDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (scale().isEmpty()) {
            GTEST_SKIP() << "runs on a desktop, started by AddrbookDesktopRuns";
        }
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite.addModule("enginefakedevora", "libdevora.so");
        m_devora = std::make_unique<platform::os::Module>("Devora.dll");
        ASSERT_TRUE(*m_devora);
        m_devora->symbol<void (*)()>("FakeDevora_Reset")();
    }
    void TearDown() override {
        m_shell.reset();
        if (m_devora && *m_devora) {
            m_devora->symbol<void (*)()>("FakeDevora_WaitIdle")();
            m_devora->symbol<void (*)()>("FakeDevora_Reset")();
        }
    }

    // Starts Corvane with the engine on a book of forty entries, its window active.
    void startWith(const char* module, int book) {
        m_devora->symbol<void (*)(int, const char*, const char*)>("FakeDevora_SetBook")(
            book, "G01,Sales,#01;#02\r\nG02,Support,#03\r\n", entries(book == 1).c_str());
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {std::string("Arvel MFP 4200,127.0.0.9,") + module};
        options.ui = &m_ui;
        m_shell = std::make_unique<shell::Shell>(std::move(options));
        ASSERT_TRUE(m_shell->start());
        for (int i = 0; i < 3000 && !(frame()->ready() && view()->topLevelItemCount() == 42 &&
                                      shell::WindowRegistry::instance().dialogCount() == 0);
             ++i) {
            QTest::qWait(10);
        }
        ASSERT_EQ(view()->topLevelItemCount(), 42);
        ASSERT_TRUE(testsupport::activate(frame()));
        view()->setFocus();
        m_ui.clear();
    }
    shell::MainFrame* frame() const { return m_shell->frame(); }
    QTreeWidget* view() const { return frame()->list()->reportView(); }
    int currentRow() const { return view()->currentIndex().row(); }
    std::string rowName(int row) const {
        QTreeWidgetItem* item = view()->topLevelItem(row);
        return (item->text(0) + u' ' + item->text(1)).toStdString();
    }
    std::string lastQuestion() const {
        auto boxes = m_ui.messageBoxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    testsupport::TempSuite m_suite;
    std::unique_ptr<platform::os::Module> m_devora;
    testsupport::ScriptedUi m_ui;
    std::unique_ptr<shell::Shell> m_shell;
};

TEST_F(AddrbookDesktop, EveryKeyMovesTheRowTheEngineDeletesOrOpens) {
    startWith("MainProc_Jessent.dll", 0);
    // The default window fits the e-mail column of a 40-character address.
    const QFontMetrics metrics(view()->font());
    EXPECT_GE(view()->header()->sectionSize(2),
              metrics.horizontalAdvance(QString::fromStdString(kLongAddress)) + 8);
    ASSERT_TRUE(save(frame(), "addrbook-email-main"));

    // Each move, then Delete: the question names the row the move went to (Cancel keeps it).
    struct Move {
        const char* name;
        std::function<bool()> input;
        std::function<bool(int)> where; // the row the move must reach
    } moves[] = {
        {"click",
         [&] {
             return click(view()->viewport(),
                          view()->visualItemRect(view()->topLevelItem(4)).center());
         },
         [](int row) { return row == 4; }},
        {"End", [] { return keys({"End"}); }, [](int row) { return row == 41; }},
        {"Home", [] { return keys({"Home"}); }, [](int row) { return row == 0; }},
        {"Page Down", [] { return keys({"Next"}); }, [](int row) { return row > 4; }},
        {"Page Up", [] { return keys({"Prior"}); }, [](int row) { return row == 0; }},
        {"Down",
         [] {
             return keys({"Down", "Down"});
         },
         [](int row) { return row == 2; }},
        {"type-ahead", [] { return typeText("#17"); },
         [this](int row) { return view()->topLevelItem(row)->text(0) == "#17"; }},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        const size_t asked = m_ui.messageBoxes().size();
        ASSERT_TRUE(move.input());
        for (int i = 0; i < 2000 && !move.where(currentRow()); ++i) {
            QTest::qWait(10);
        }
        ASSERT_TRUE(move.where(currentRow()))
            << currentRow() << " " << view()->currentItem()->text(0).toStdString();
        m_ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
        ASSERT_TRUE(keys({"Delete"}));
        for (int i = 0; i < 2000 && m_ui.messageBoxes().size() == asked; ++i) {
            QTest::qWait(10);
        }
        EXPECT_EQ(lastQuestion(), "Delete \"" + rowName(currentRow()) + "\"?");
    }

    // Enter opens the current entry: its page shows that entry; Esc ends it. Then Delete with OK
    // deletes exactly that entry.
    ASSERT_TRUE(keys({"End"}));
    std::string opened;
    const std::string expected = view()->topLevelItem(41)->text(1).toStdString();
    testsupport::DesktopSteps steps;
    steps.add(
        "the list at its last row", [&] { return currentRow() == 41; }, [] { keys({"Return"}); });
    steps.add(
        "the entry page", [] { return topDialog(129) != nullptr; },
        [&] {
            auto* name = controlOf<QLineEdit>(topDialog(129), 1050);
            opened = name ? name->text().toStdString() : std::string();
            save(topDialog(129), "addrbook-email-entry");
            keys({"Escape"});
        });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [this] {
            m_ui.queueMessageBoxAnswer(platform::ui::kIdOk);
            keys({"Delete"});
        });
    steps.add(
        "the entry deleted", [this] { return view()->topLevelItemCount() == 41; }, [] {});
    EXPECT_EQ(run(steps), "");
    EXPECT_EQ(opened, expected);
    for (int row = 0; row < view()->topLevelItemCount(); ++row) {
        EXPECT_NE(view()->topLevelItem(row)->text(1).toStdString(), expected);
    }
}

TEST_F(AddrbookDesktop, AFaxNumberDropsOnlyTheCharactersItDoesNotTake) {
    startWith("MainProc_Quentor.dll", 1);
    // With no current row the first key makes the first row current; End then goes to the last.
    ASSERT_TRUE(keys({"Home", "End"}));
    std::string number;
    std::string hint;
    testsupport::DesktopSteps steps;
    steps.add(
        "the last row", [&] { return currentRow() == 41; }, [] { keys({"Return"}); });
    steps.add(
        "the entry page", [] { return topDialog(129) != nullptr; },
        [] {
            click(controlOf<QLineEdit>(topDialog(129), 1051), QPoint(10, 5));
            keys({"ctrl+a", "BackSpace"});
            typeText("+49 (30) 1234567");
        });
    // Typing goes on where the caret is: a refused letter at the start drops, a digit stays.
    std::string seen;
    steps.add(
        "the number typed",
        [&] {
            auto* edit = topDialog(129) ? controlOf<QLineEdit>(topDialog(129), 1051) : nullptr;
            seen = edit ? edit->text().toStdString() : seen;
            return edit && edit->text() == "+49 30 1234567";
        },
        [] {
            keys({"Home"});
            typeText("x0");
        });
    steps.add(
        "the number corrected",
        [&] {
            auto* edit = topDialog(129) ? controlOf<QLineEdit>(topDialog(129), 1051) : nullptr;
            seen = edit ? edit->text().toStdString() : seen;
            return edit && edit->text() == "0+49 30 1234567";
        },
        [&] {
            number = controlOf<QLineEdit>(topDialog(129), 1051)->text().toStdString();
            hint = controlOf<QLabel>(topDialog(129), 1033)->text().toStdString();
            save(topDialog(129), "addrbook-fax-entry");
            keys({"Escape"});
        });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [] {});
    EXPECT_EQ(run(steps), "") << "the field showed \"" << seen << "\"";
    EXPECT_EQ(number, "0+49 30 1234567");
    EXPECT_EQ(hint, "Not taken: x. A fax number takes the digits 0 to 9 and * # - + space P.");
    EXPECT_TRUE(m_ui.messageBoxes().empty()) << "no box took the keys typed after the refusal";
}

TEST_F(AddrbookDesktop, TheGroupPageFitsItsColumnsAndFindsWithoutCase) {
    startWith("MainProc_Jessent.dll", 0);
    // The group G01 (row 0) opens with the Edit command of the File menu, chosen by mouse.
    QMenuBar* bar = frame()->menuBar();
    QAction* file = bar->actions().front();
    int shownColumn = -1;
    bool sorted = false;
    int found = -1;
    std::string notFound;
    testsupport::DesktopSteps steps;
    steps.add(
        "the first row", [] { return true; },
        [&] {
            click(view()->viewport(), view()->visualItemRect(view()->topLevelItem(0)).center());
        });
    steps.add(
        "the group selected", [&] { return currentRow() == 0; },
        [&] { click(bar, bar->actionGeometry(file).center()); });
    steps.add(
        "the File menu", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
        [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* action : menu->actions()) {
                if (action->text().startsWith("&Edit")) {
                    click(menu, menu->actionGeometry(action).center());
                }
            }
        });
    steps.add(
        "the group page", [] { return topDialog(130) != nullptr; },
        [&] {
            QWidget* page = topDialog(130);
            auto* all = controlOf<QTreeWidget>(page, 1070);
            const QFontMetrics metrics(all->font());
            const int address = metrics.horizontalAdvance(QString::fromStdString(kLongAddress));
            // Each column is as wide as its content, and all of them are in view.
            QHeaderView* header = all->header();
            const int title = metrics.horizontalAdvance(all->headerItem()->text(0));
            shownColumn = header->sectionSize(2) >= address + 8 &&
                                  header->sectionSize(0) >= title + 8 &&
                                  header->sectionViewportPosition(2) + header->sectionSize(2) <=
                                      all->viewport()->width()
                              ? 1
                              : 0;
            // The name column sorts; its header shows the indicator.
            click(all->header()->viewport(), QPoint(all->header()->sectionViewportPosition(1) + 10,
                                                    all->header()->height() / 2));
        });
    steps.add(
        "the list sorted",
        [] {
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            return all->header()->isSortIndicatorShown();
        },
        [&] {
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            sorted = all->header()->sortIndicatorSection() == 1;
            click(controlOf<QLineEdit>(topDialog(130), 1051), QPoint(10, 5));
            typeText("MARGARETHE");
            click(controlOf<QPushButton>(topDialog(130), 1002), QPoint(10, 5));
        });
    steps.add(
        "the entry found",
        [] {
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            return !all->selectedItems().isEmpty();
        },
        [&] {
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            found = all->selectedItems().front()->text(2) == QString::fromStdString(kLongAddress);
            save(topDialog(130), "addrbook-email-group");
            auto* find = controlOf<QLineEdit>(topDialog(130), 1051);
            click(find, QPoint(10, 5));
            keys({"ctrl+a"});
            typeText("zzz");
            click(controlOf<QPushButton>(topDialog(130), 1002), QPoint(10, 5));
        });
    steps.add(
        "nothing found", [this] { return !lastQuestion().empty(); },
        [&] {
            notFound = lastQuestion();
            keys({"Escape"});
        });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [] {});
    EXPECT_EQ(run(steps), "");
    EXPECT_EQ(shownColumn, 1) << "the number and address columns fit their content";
    EXPECT_TRUE(sorted);
    EXPECT_EQ(found, 1) << "found without regard to case";
    EXPECT_EQ(notFound, "Nothing in the list holds \"zzz\".");
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(AddrbookDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("AddrbookDesktop.*");
}

} // namespace

[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("addrbook_desktop_test");
