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
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "engine-dialog.h"
#include "main-frame.h"
#include "main-list.h"
#include "platform/os/loader.h"
#include "shell.h"
#include "testsupport/desktop-fixture.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/menu-keys.h"
#include "testsupport/qt-application.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "windows.h"

namespace {

// The scale of the run on a desktop ("100" or "200"); empty in the run that starts them.
QString scale() {
    return QString::fromStdString(testsupport::desktopScale());
}

// Creates the folder on the way, so callers need no set-up. The scale in the name keeps the two
// runs from overwriting each other: "addrbook-email-main" at 200 becomes
// desktop-addrbook-email-main-200.png.
QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(ADDRBOOK_SCREENSHOT_DIR));
    return QStringLiteral(ADDRBOOK_SCREENSHOT_DIR "/desktop-%1-%2.png").arg(name, scale());
}

// A 40-character e-mail address, the typical longest the lists show.
const std::string kLongAddress = "margarethe.vandenberg@sales.example.com";

// Forty entries #01 to #40 and two groups.
std::string entries(bool fax) {
    // The name is picked by i % 8 and followed by i, which makes each name unique: 1 gives "Baker
    // 1", 7 gives "Hill 7", 8 gives "Adams 8" and 23 gives "Hill 23". The tests below search for
    // such names, so a change in this order changes what they must expect.
    const char* names[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Green", "Hill"};
    std::string csv;
    for (int i = 1; i <= 40; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "#%02d", i);
        // Fax values run from "0123 456-701" to "0123 456-740". In the e-mail book entry 2 alone
        // carries the long address, which the column width checks measure against.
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
    // The result is empty when each step was reached; otherwise it is text the tests show as the
    // failure. Only engine dialogs are abandoned here, so tests that use the shell's own message
    // boxes pass their own clean-up instead.
    return steps.run([] { shell::EngineDialog::abandonAll(); });
}

// The engine dialog of the page once it is shown, active and no longer moved by the window
// manager (its place on the screen is where clicks go).
shell::EngineDialog* topDialog(int pageId) {
    // Kept between calls, because a dialog counts as settled only after repeated polls. QPointer
    // turns null when its dialog is destroyed, so a new dialog at the same address is not taken
    // for the old one.
    static QPointer<QWidget> last;
    static QPoint place;
    static QElapsedTimer still;
    auto* dialog =
        dynamic_cast<shell::EngineDialog*>(shell::WindowRegistry::instance().topDialog());
    // A poll for another page returns here without touching the remembered place, so it does not
    // restart the wait.
    if (!dialog || !dialog->isVisible() || !dialog->isActiveWindow() || !dialog->page() ||
        dialog->page()->pageId() != pageId) {
        return nullptr;
    }
    const QPoint now = dialog->mapToGlobal(QPoint(0, 0));
    // The first sight of a dialog, and each move of it, restarts the clock and answers null. A
    // single call therefore never yields a newly opened dialog; the caller has to poll.
    if (last != dialog || now != place) {
        last = dialog;
        place = now;
        still.start();
        return nullptr;
    }
    // Once the dialog has stood still for 200 ms, later calls return it at once. That is why a
    // step's action can call topDialog() again after its condition held.
    return still.elapsed() >= 200 ? dialog : nullptr;
}

// Finds a control by its number and its Qt class together; the first match wins and null means
// none. A widget without the property reads as 0, so 0 is no usable number to search for.
template <class Widget> Widget* controlOf(QWidget* dialog, int controlId) {
    for (Widget* w : dialog->findChildren<Widget*>()) {
        if (w->property("ctrlId").toInt() == controlId) {
            return w;
        }
    }
    return nullptr;
}

bool save(QWidget* window, const QString& name) {
    // Pending layout and paint events run first, so the picture shows the current state. This can
    // also deliver timers, which matters to callers that are themselves timer handlers.
    QCoreApplication::processEvents();
    window->repaint();
    return window->grab().save(screenshotPath(name));
}

// Runs a whole shell inside the test process against the fake device library. The device is
// steered through functions looked up by name in that library, while the window gets its input as
// real keys and clicks, so effects arrive later and have to be polled for.
class AddrbookDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (scale().isEmpty()) {
            // The skip returns from SetUp before the device is loaded, so m_devora stays null and
            // TearDown has to allow for that.
            GTEST_SKIP() << "runs on a desktop, started by AddrbookDesktopRuns";
        }
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        // The fake has to be in the suite before the loader is asked for it on the next line.
        m_suite.addModule("enginefakedevora", "libdevora.so");
        m_devora = std::make_unique<platform::os::Module>("Devora.dll");
        ASSERT_TRUE(*m_devora);
        m_devora->symbol<void (*)()>("FakeDevora_Reset")();
    }
    void TearDown() override {
        // The shell, and the engine with it, goes first; only then is the device waited for and
        // reset, so nothing is still asking it.
        m_shell.reset();
        if (m_devora && *m_devora) {
            m_devora->symbol<void (*)()>("FakeDevora_WaitIdle")();
            m_devora->symbol<void (*)()>("FakeDevora_Reset")();
        }
    }

    // Starts Corvane with the engine on a book of forty entries, its window active; qtBoxes:
    // with the shell's own boxes and dialogs (answered with real keys), not the scripted ones.
    void startWith(const char* module, int book, bool qtBoxes = false) {
        // The book is set before the shell starts, because the engine reads it during the start.
        // G01 holds entries #01 and #02, and G02 holds #03 alone; the tests that enter groups rely
        // on this.
        m_devora->symbol<void (*)(int, const char*, const char*)>("FakeDevora_SetBook")(
            book, "G01,Sales,#01;#02\r\nG02,Support,#03\r\n", entries(book == 1).c_str());
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {std::string("Arvel MFP 4200,127.0.0.9,") + module};
        options.ui = qtBoxes ? nullptr : &m_ui;
        m_shell = std::make_unique<shell::Shell>(std::move(options));
        ASSERT_TRUE(m_shell->start());
        // Waits until 40 entries and 2 groups are listed and no dialog is left, so no progress
        // page can take the first keys. The bound is 3000 rounds of 10 ms, about 30 seconds, and
        // qWait keeps the event loop running meanwhile.
        for (int i = 0; i < 3000 && !(frame()->ready() && view()->topLevelItemCount() == 42 &&
                                      shell::WindowRegistry::instance().dialogCount() == 0);
             ++i) {
            QTest::qWait(10);
        }
        ASSERT_EQ(view()->topLevelItemCount(), 42);
        ASSERT_TRUE(testsupport::activate(frame()));
        view()->setFocus();
        // Forgets what the start recorded, so an empty lastQuestion() afterwards means that the
        // test itself has caused no box yet.
        m_ui.clear();
    }
    shell::MainFrame* frame() const { return m_shell->frame(); }
    QTreeWidget* view() const { return frame()->list()->reportView(); }
    // Gives -1 while no row is current, as an invalid model index does.
    int currentRow() const { return view()->currentIndex().row(); }
    // Number and name as the delete question shows them, for example "#17 Baker 17". The row must
    // exist, since topLevelItem() returns null outside the list.
    std::string rowName(int row) const {
        QTreeWidgetItem* item = view()->topLevelItem(row);
        return (item->text(0) + u' ' + item->text(1)).toStdString();
    }
    // Sees only boxes that went through the scripted UI; with qtBoxes set the tests read the real
    // box through shownBox() instead.
    std::string lastQuestion() const {
        auto boxes = m_ui.messageBoxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    testsupport::TempSuite m_suite;
    std::unique_ptr<platform::os::Module> m_devora;
    testsupport::ScriptedUi m_ui;
    // Declared last and so destroyed first: the shell holds a pointer to m_ui.
    std::unique_ptr<shell::Shell> m_shell;
};

// The shown position and the engine's idea of the current row could drift apart, so each kind of
// input is followed by a Delete whose question must name the row on the screen. Afterwards Enter
// and a confirmed Delete must hit the same entry.
TEST_F(AddrbookDesktop, EveryKeyMovesTheRowTheEngineDeletesOrOpens) {
    startWith("MainProc_Jessent.dll", 0);
    // The default window fits the e-mail column of a 40-character address.
    const QFontMetrics metrics(view()->font());
    EXPECT_GE(view()->header()->sectionSize(2),
              metrics.horizontalAdvance(QString::fromStdString(kLongAddress)) + 8);
    ASSERT_TRUE(save(frame(), "addrbook-email-main"));

    // Each move, then Delete: the question names the row the move went to (Cancel keeps it).
    struct Move {
        // The moves build on one another and their order matters: End goes to 41, Home back to 0,
        // Page Down somewhere past 4, Page Up back to 0, and two Downs to 2. Page Down has only a
        // lower limit, because the height of a page depends on the window.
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
        // The count before the move tells a new question from the earlier ones, which stay in the
        // record.
        const size_t asked = m_ui.messageBoxes().size();
        ASSERT_TRUE(move.input());
        // Input reaches the window by way of the X server, so the row changes some time after the
        // call returns. The wait ends after about 20 seconds.
        for (int i = 0; i < 2000 && !move.where(currentRow()); ++i) {
            QTest::qWait(10);
        }
        ASSERT_TRUE(move.where(currentRow()))
            << currentRow() << " " << view()->currentItem()->text(0).toStdString();
        // The answer has to be waiting before the key is pressed, because the scripted box takes
        // it without any user input. Cancel keeps all 42 rows, so the row numbers of the later
        // moves stay valid.
        m_ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
        ASSERT_TRUE(keys({"Delete"}));
        for (int i = 0; i < 2000 && m_ui.messageBoxes().size() == asked; ++i) {
            QTest::qWait(10);
        }
        // After the type-ahead move, for example, this is: Delete "#17 Baker 17"?
        EXPECT_EQ(lastQuestion(), "Delete \"" + rowName(currentRow()) + "\"?");
    }

    // Enter opens the current entry: its page shows that entry; Esc ends it. Then Delete with OK
    // deletes exactly that entry.
    ASSERT_TRUE(keys({"End"}));
    std::string opened;
    // Remembered before the deletion. Names are unique in this book, so finding none like it
    // afterwards proves that this entry went.
    const std::string expected = view()->topLevelItem(41)->text(1).toStdString();
    testsupport::DesktopSteps steps;
    // A step is a label, a condition that is polled, and an action that runs once the condition
    // holds. Waiting for row 41 here keeps Enter from opening the row that was current before End
    // took effect.
    steps.add(
        "the list at its last row", [&] { return currentRow() == 41; }, [] { keys({"Return"}); });
    steps.add(
        "the entry page", [] { return topDialog(129) != nullptr; },
        [&] {
            auto* name = controlOf<QLineEdit>(topDialog(129), 1050);
            // A missing field leaves an empty name, which fails the comparison after the run
            // instead of crashing inside a step.
            opened = name ? name->text().toStdString() : std::string();
            save(topDialog(129), "addrbook-email-entry");
            keys({"Escape"});
        });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [this] {
            // Queued only now, when the page is closed, so that this OK answers the delete
            // question.
            m_ui.queueMessageBoxAnswer(platform::ui::kIdOk);
            keys({"Delete"});
        });
    // The last step has nothing to do; it is there so that the run waits for the deletion to show.
    steps.add(
        "the entry deleted", [this] { return view()->topLevelItemCount() == 41; }, [] {});
    EXPECT_EQ(run(steps), "");
    EXPECT_EQ(opened, expected);
    // The row count alone would not tell which entry was deleted, so the remaining rows are
    // searched for the name.
    for (int row = 0; row < view()->topLevelItemCount(); ++row) {
        EXPECT_NE(view()->topLevelItem(row)->text(1).toStdString(), expected);
    }
}

// Types a number with brackets and then a letter, and checks that the field filters character by
// character instead of refusing the whole input, and that no message box interrupts the typing.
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
            // The click puts the keyboard in the number field, and select-all with BackSpace
            // empties it. Of the text typed, only the two brackets are refused, which leaves "+49
            // 30 1234567".
            click(controlOf<QLineEdit>(topDialog(129), 1051), QPoint(10, 5));
            keys({"ctrl+a", "BackSpace"});
            typeText("+49 (30) 1234567");
        });
    // Typing goes on where the caret is: a refused letter at the start drops, a digit stays.
    std::string seen;
    steps.add(
        "the number typed",
        [&] {
            // The condition is polled, possibly while the page is not settled, so the dialog is
            // checked before its field is looked up. The last text read stays in seen for the
            // failure message.
            auto* edit = topDialog(129) ? controlOf<QLineEdit>(topDialog(129), 1051) : nullptr;
            seen = edit ? edit->text().toStdString() : seen;
            return edit && edit->text() == "+49 30 1234567";
        },
        [] {
            // With the caret at the start, "x" is dropped and "0" goes in before the plus sign,
            // giving "0+49 30 1234567". A caret moved to the end by the refusal would put the 0
            // there.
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
            // Both texts are read while the page is still open, because Escape destroys the chance
            // to look at its controls.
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
    // The hint names every character dropped since the page opened.
    EXPECT_EQ(hint, "Not taken: ( ) x. A fax number takes the digits 0 to 9 and * # - + space P.");
    EXPECT_TRUE(m_ui.messageBoxes().empty()) << "no box took the keys typed after the refusal";
}

// Opens a group by mouse alone, measures the page, sorts its list, and then searches twice: once
// in the wrong case for an address that exists, once for text that no row holds.
TEST_F(AddrbookDesktop, TheGroupPageFitsItsColumnsAndFindsWithoutCase) {
    startWith("MainProc_Jessent.dll", 0);
    // The group G01 (row 0) opens with the Edit command of the File menu, chosen by mouse.
    QMenuBar* bar = frame()->menuBar();
    QAction* file = bar->actions().front();
    // Stays -1 when the step that measures was never reached, so a failure shows whether the check
    // ran (0) or not.
    int shownColumn = -1;
    bool pageFits = false;
    std::string actions;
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
                // The action's text includes the ampersand of its access key. Comparing only the
                // beginning lets further text follow the command name.
                if (action->text().startsWith("&Edit")) {
                    click(menu, menu->actionGeometry(action).center());
                }
            }
        });
    steps.add(
        "the group page", [] { return topDialog(130) != nullptr; },
        [&] {
            // The measurements are stored instead of checked on the spot, so the steps go on to
            // close the page and the failures are reported after the run.
            QWidget* page = topDialog(130);
            auto* all = controlOf<QTreeWidget>(page, 1070);
            const QFontMetrics metrics(all->font());
            const int address = metrics.horizontalAdvance(QString::fromStdString(kLongAddress));
            // Each column is as wide as its content, and all of them are in view.
            QHeaderView* header = all->header();
            const int title = metrics.horizontalAdvance(all->headerItem()->text(0));
            // Three demands: the address column holds the long address with 8 pixels to spare, the
            // first column holds its title with the same margin, and the right edge of the address
            // column lies inside the viewport, so no sideways scrolling is needed.
            shownColumn = header->sectionSize(2) >= address + 8 &&
                                  header->sectionSize(0) >= title + 8 &&
                                  header->sectionViewportPosition(2) + header->sectionSize(2) <=
                                      all->viewport()->width()
                              ? 1
                              : 0;
            // The page leaves the screen room on both sides, and offers no maximise.
            const QRect area = page->screen()->availableGeometry();
            // Nine tenths of the usable width plus 16 pixels: on an area 1280 wide the frame may
            // take 1152 + 16 = 1168.
            pageFits = page->frameGeometry().width() <= area.width() * 9 / 10 + 16;
            // The window manager writes this property to list what it lets the user do with the
            // window. It is the manager's own view, not merely the flags Qt asked for, and it
            // exists only where such a manager runs.
            actions = testsupport::windowProperty(page->winId(), "_NET_WM_ALLOWED_ACTIONS");
            // The name column sorts; its header shows the indicator.
            click(all->header()->viewport(), QPoint(all->header()->sectionViewportPosition(1) + 10,
                                                    all->header()->height() / 2));
        });
    steps.add(
        "the list sorted",
        [] {
            // Any sort indicator is enough to go on; whether it sits on the name column is
            // recorded in the action, so a wrong column fails with its own message and not as a
            // step that was never reached.
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            return all->header()->isSortIndicatorShown();
        },
        [&] {
            auto* all = controlOf<QTreeWidget>(topDialog(130), 1070);
            sorted = all->header()->sortIndicatorSection() == 1;
            // The capitals are deliberate: the address in the list is in lower case, so only a
            // search that ignores case selects it.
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
            // Selecting everything makes the next typing replace the first search text instead of
            // adding to it.
            keys({"ctrl+a"});
            typeText("zzz");
            click(controlOf<QPushButton>(topDialog(130), 1002), QPoint(10, 5));
        });
    // The scripted UI records the message, and startWith() cleared the record, so the first text
    // to appear belongs to this search.
    steps.add(
        "nothing found", [this] { return !lastQuestion().empty(); },
        [&] {
            notFound = lastQuestion();
            keys({"Escape"});
        });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [] {});
    // Comes first among the checks: a step that was not reached leaves the values below at their
    // starting state, and this message names the cause.
    EXPECT_EQ(run(steps), "");
    EXPECT_EQ(shownColumn, 1) << "the number and address columns fit their content";
    EXPECT_TRUE(pageFits) << "the group page is not the whole screen wide";
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    EXPECT_TRUE(sorted);
    EXPECT_EQ(found, 1) << "found without regard to case";
    EXPECT_EQ(notFound, "Nothing in the list holds \"zzz\".");
}

// The shell's own box in front, shown and holding the keyboard; null when there is none.
QMessageBox* shownBox() {
    // A modal engine dialog is no QMessageBox and gives null here. The active-window test matters
    // because real keys go to whichever window holds the keyboard.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->isActiveWindow() ? box : nullptr;
}

// Whether the rows follow their names (the second column) from the top, as the sort compares
// them (ASCII letters without case).
bool namesAscend(const QTreeWidget* view) {
    // Compares each row with the one above it, so equal names pass, and so does a list of one row
    // or none.
    for (int row = 1; row < view->topLevelItemCount(); ++row) {
        if (QString::compare(view->topLevelItem(row - 1)->text(1), view->topLevelItem(row)->text(1),
                             Qt::CaseInsensitive) > 0) {
            return false;
        }
    }
    return true;
}

// Unlike most tests here it uses the shell's real boxes, since a real box takes the keyboard away
// and has to give it back. The list's state is captured right after the write and judged once the
// steps are over.
TEST_F(AddrbookDesktop, AWriteKeepsTheSortTheEntryInViewAndTheKeyboard) {
    startWith("MainProc_Jessent.dll", 0, true);
    QHeaderView* header = view()->header();
    // A snapshot taken before the closing key presses move the current row; reading the list after
    // the run would show the later state.
    struct Seen {
        bool sorted = false, ascending = false, namesInOrder = false;
        std::string current;
        bool inView = false, focused = false;
    } after;
    std::string renamedAbove;
    std::string question;
    testsupport::DesktopSteps steps;
    // The user's steps of the report: a name sort, a Find, a Delete answered OK, an entry near
    // the end renamed; then the write.
    steps.add(
        "the window", [] { return true; },
        [&] { click(header->viewport(), QPoint(header->sectionViewportPosition(1) + 10, 5)); });
    steps.add(
        "the list sorted by name",
        [&] { return header->isSortIndicatorShown() && header->sortIndicatorSection() == 1; },
        [] { keys({"ctrl+f"}); });
    // Nothing is clicked before the typing, so the step also depends on the page opening with the
    // keyboard in its search field.
    steps.add(
        "the find page", [] { return topDialog(135) != nullptr; },
        [] {
            typeText("Hill 23");
            keys({"Return"});
        });
    // "Hill 23" is entry #23, as 23 % 8 is 7 and the eighth name is Hill.
    steps.add(
        "the entry found",
        [this] { return view()->currentItem() && view()->currentItem()->text(1) == "Hill 23"; },
        [] { keys({"Escape"}); });
    steps.add(
        "the find page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [] { keys({"Delete"}); });
    // Return presses the box's default button, which must be the one that confirms, or the next
    // step never sees 41 rows.
    steps.add(
        "the question", [] { return shownBox() != nullptr; }, [] { keys({"Return"}); });
    steps.add(
        "the entry deleted", [this] { return !shownBox() && view()->topLevelItemCount() == 41; },
        [] {
            // By name the groups "Sales" and "Support" come after all the entries, so End lands on
            // Support and two Ups lead to the last entry. That is "Hill 7", because as text it
            // sorts after "Hill 31" and "Hill 39".
            keys({"End", "Up", "Up"});
        });
    steps.add(
        "the last entry", [this] { return view()->currentItem()->text(1) == "Hill 7"; },
        [] { keys({"Return"}); });
    steps.add(
        "the entry page", [] { return topDialog(129) != nullptr; },
        [] {
            // Typing replaces the name. "Rose 99" sorts after the Hills and before "Sales", so the
            // renamed entry still belongs near the end of the list.
            keys({"ctrl+a"});
            typeText("Rose 99");
            keys({"Return"});
        });
    steps.add(
        "the entry renamed",
        [this] {
            // The rename counts as done only when the page has gone and a row carries exactly this
            // text in the name column.
            return shell::WindowRegistry::instance().dialogCount() == 0 &&
                   !view()->findItems("Rose 99", Qt::MatchExactly, 1).isEmpty();
        },
        [] {
            // Alt+A opens a menu of the menu bar, and W picks the write command in it by its
            // access key.
            keys({"alt+a", "w"});
        });
    steps.add(
        "the list written",
        [this] {
            // The status text marks the end of the write. Boxes and dialogs must be gone as well,
            // or the focus measured next would be that of a passing window.
            return !shownBox() && shell::WindowRegistry::instance().dialogCount() == 0 &&
                   frame()->statusPane(0)->text().startsWith("Changes written");
        },
        [&] {
            QTreeWidgetItem* current = view()->currentItem();
            after.sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == 1;
            after.ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
            after.namesInOrder = namesAscend(view());
            after.current = current ? current->text(1).toStdString() : std::string();
            // The whole rectangle of the row has to lie in the viewport; a row cut off at the edge
            // does not count as in view.
            after.inView =
                current && view()->viewport()->rect().contains(view()->visualItemRect(current));
            after.focused = view()->hasFocus();
            // The name of the row above is noted before Up is pressed, to be compared with the
            // question afterwards. It stays empty if the current row is the first one or there is
            // none.
            const int row = current ? view()->indexOfTopLevelItem(current) : 0;
            renamedAbove = row > 0 ? rowName(row - 1) : std::string();
            save(frame(), "addrbook-email-after-write");
            // The keys act on the list at once: Up, then Delete asks about the row above.
            keys({"Up", "Delete"});
        });
    steps.add(
        "the question about the row above", [] { return shownBox() != nullptr; },
        [&] {
            question = shownBox()->text().toStdString();
            keys({"Escape"});
        });
    steps.add(
        "the question closed", [] { return !shownBox(); }, [] {});
    // The real message box is not an engine dialog, so abandoning those would leave it open with
    // its modal loop running; it is closed separately.
    EXPECT_EQ(steps.run([] {
        shell::EngineDialog::abandonAll();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    }),
              "");
    EXPECT_TRUE(after.sorted) << "the arrow stays on the name column";
    EXPECT_TRUE(after.ascending);
    EXPECT_TRUE(after.namesInOrder) << "the rows stay in name order";
    EXPECT_EQ(after.current, "Rose 99");
    EXPECT_TRUE(after.inView) << "the current row is scrolled into view";
    EXPECT_TRUE(after.focused);
    EXPECT_EQ(question, "Delete \"" + renamedAbove + "\"?");
}

// Follows the current row through type-ahead, into a group and out again, and then checks which
// column type-ahead prefers once the list is sorted by address.
TEST_F(AddrbookDesktop, GroupsKeepARowCurrentAndTypeAheadFindsNames) {
    startWith("MainProc_Jessent.dll", 0);
    auto currentName = [this] {
        return view()->currentItem() ? view()->currentItem()->text(1).toStdString() : std::string();
    };
    int insideCurrent = -1;
    std::string insideFirst;
    bool memberTitleWhole = false;
    int afterLeaving = -1;
    int afterEnd = -1;
    testsupport::DesktopSteps steps;
    // Type-ahead on the names (no number begins so).
    steps.add(
        "the window", [] { return true; }, [] { typeText("dav"); });
    steps.add(
        "a Davis found", [&] { return currentName().rfind("Davis", 0) == 0; },
        [] {
            // Home and one Down lead to the second row, the group G02, and Return enters it.
            keys({"Home", "Down", "Return"});
        });
    // Into G02 and out again with the keys alone.
    steps.add(
        "inside the group",
        [this] {
            // Two rows are the ".." row and #03, the only member of G02. The window title is
            // checked too, so the step cannot mistake another short list for this group.
            return frame()->windowTitle().contains("G02") && view()->topLevelItemCount() == 2;
        },
        [&] {
            insideCurrent = currentRow();
            insideFirst = view()->topLevelItem(0)->text(0).toStdString();
            QHeaderView* header = view()->header();
            // The size hint is the width the header needs for its own title, so a narrower section
            // would cut the text.
            memberTitleWhole = header->sectionSize(0) >= header->sectionSizeHint(0);
            save(frame(), "addrbook-email-inside-group");
            // The ".." row is current on entering, so Return alone leads back out. If another row
            // were current, the next step would not be reached.
            keys({"Return"});
        });
    steps.add(
        "back at the top", [this] { return view()->topLevelItemCount() == 42; },
        [&] {
            afterLeaving = currentRow();
            keys({"End"});
        });
    // Leaving put row 1 in front, so anything past it shows that End has worked; the exact row is
    // checked after the run.
    steps.add(
        "at the end", [this] { return currentRow() > 1; }, [&] { afterEnd = currentRow(); });
    EXPECT_EQ(run(steps), "");
    EXPECT_EQ(insideFirst, "..");
    EXPECT_EQ(insideCurrent, 0) << "inside a group the \"..\" row is current";
    EXPECT_TRUE(memberTitleWhole) << "the \"Member No.\" title is not cut";
    EXPECT_EQ(afterLeaving, 1) << "the group just left is current";
    EXPECT_EQ(afterEnd, 41) << "End goes from the group to the last row";

    // Sorted by the e-mail column, type-ahead matches it first, then the names.
    QHeaderView* header = view()->header();
    // A second sequence on the same running shell; it starts in the list as the first one left it.
    testsupport::DesktopSteps sorted;
    sorted.add(
        "the list", [] { return true; },
        [&] { click(header->viewport(), QPoint(header->sectionViewportPosition(2) + 10, 5)); });
    sorted.add(
        "sorted by address",
        [&] { return header->isSortIndicatorShown() && header->sortIndicatorSection() == 2; },
        [] { typeText("user3"); });
    std::string byAddress;
    sorted.add(
        "an address found",
        [this] {
            // Any address that begins so will do: user3 as well as user30 to user39.
            return view()->currentItem() && view()->currentItem()->text(2).startsWith("user3");
        },
        [&] {
            byAddress = view()->currentItem()->text(2).toStdString();
            // Type-ahead joins keys that follow one another within this interval. Waiting longer
            // makes "green" a new search; without the pause it would continue as "user3green" and
            // match nothing.
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
            // No address begins with "green", so a hit can only come from the fallback to the
            // names, such as "Green 6".
            typeText("green");
        });
    sorted.add(
        "a name found", [&] { return currentName().rfind("Green", 0) == 0; }, [] {});
    EXPECT_EQ(run(sorted), "");
    EXPECT_EQ(byAddress.rfind("user3", 0), 0u);
}

// Asks for help from the main window and again from a page, and checks that both requests name the
// same help file and that the page is usable once the box is closed.
TEST_F(AddrbookDesktop, F1OpensTheHelpFromTheWindowAndFromItsPages) {
    // No browser: the desktop finds no program to open the page with, and the box says so.
    QTemporaryDir nothing;
    // The environment belongs to the whole process, so the old value is kept to be put back for
    // the tests that follow.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", nothing.path().toLocal8Bit());
    startWith("MainProc_Quentor.dll", 1, true);
    std::vector<std::string> told;
    testsupport::DesktopSteps steps;
    steps.add(
        "the window", [] { return true; }, [] { keys({"F1"}); });
    steps.add(
        "the box of the window's help", [] { return shownBox() != nullptr; },
        [&] {
            told.push_back(shownBox()->text().toStdString());
            keys({"Return"});
        });
    steps.add(
        "the box closed", [] { return !shownBox(); }, [] { keys({"ctrl+f"}); });
    steps.add(
        "the find page", [] { return topDialog(135) != nullptr; }, [] { keys({"F1"}); });
    steps.add(
        "the box of the page's help", [] { return shownBox() != nullptr; },
        [&] {
            told.push_back(shownBox()->text().toStdString());
            save(shownBox(), "addrbook-fax-help-from-page");
            keys({"Return"});
        });
    // Closing the box must give the keyboard back to the page; topDialog() demands an active
    // window, so Escape is sent only then.
    steps.add(
        "back on the page", [] { return !shownBox() && topDialog(135) != nullptr; },
        [] { keys({"Escape"}); });
    steps.add(
        "the page closed", [] { return shell::WindowRegistry::instance().dialogCount() == 0; },
        [] {});
    const std::string missing = steps.run([] {
        shell::EngineDialog::abandonAll();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    // Restored before the first check, because a failing ASSERT leaves the function at once and
    // would skip it.
    qputenv("PATH", path);
    EXPECT_EQ(missing, "");
    ASSERT_EQ(told.size(), 2u);
    for (const std::string& text : told) {
        // The message has to hold the full path of the page inside this test's own suite folder,
        // not just its file name.
        EXPECT_NE(text.find((m_suite.path() / "BrisoltENU.html").string()), std::string::npos)
            << text;
    }
}

// The window shows before the engine's first device exchange, and the exchange's progress page
// stands over it; the test holds the exchange until it has seen both.
std::atomic<bool> g_exchangeSeen{false};
std::atomic<bool> g_exchangeHeld{false};
std::atomic<bool> g_releaseExchange{false};

void holdFirstExchange(const char*) {
    // exchange() returns the previous value, so the first call gets false and stays to wait, while
    // later calls return at once.
    if (g_exchangeSeen.exchange(true)) {
        return;
    }
    g_exchangeHeld = true;
    // Gives up after 1000 rounds of 10 ms, about 10 seconds, so a test that never releases the
    // exchange fails instead of hanging.
    for (int i = 0; i < 1000 && !g_releaseExchange; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g_exchangeHeld = false;
}

TEST_F(AddrbookDesktop, TheWindowShowsBeforeTheFirstExchangeWithItsProgressOverIt) {
    // The flags are globals and would otherwise keep their values from an earlier run in the same
    // process.
    g_exchangeSeen = false;
    g_releaseExchange = false;
    // Set before the shell starts, since the exchange to be caught takes place during the start.
    m_devora->symbol<void (*)(void (*)(const char*))>("FakeDevora_SetExchangeHook")(
        holdFirstExchange);
    bool windowShown = false;
    bool progressOverIt = false;
    // Polled from whatever event loop runs: the progress page's while the exchange is held.
    QTimer watch;
    // startWith() does not return until the book has been read, so the look at the windows has to
    // come from a timer inside its event loop. Repeated ticks also give topDialog() the polls it
    // needs before it reports the page as settled.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* main = shell::WindowRegistry::instance().mainWindow();
        QWidget* page = topDialog(112);
        if (!g_exchangeHeld || !main || !page) {
            return;
        }
        // Stopped before the screenshots, because save() processes events and another tick could
        // enter this handler again.
        watch.stop();
        // Exposed means that the window system is really showing the window; isVisible() alone
        // only says that Qt was told to show it.
        windowShown =
            main->isVisible() && main->windowHandle() && main->windowHandle()->isExposed();
        // The centre of the page is enough to show that it stands over the window; its edges may
        // reach beyond.
        progressOverIt = main->frameGeometry().contains(page->frameGeometry().center());
        save(main, "addrbook-start-window");
        save(page, "addrbook-start-progress");
        g_releaseExchange = true;
    });
    watch.start(10);
    startWith("MainProc_Jessent.dll", 0);
    // Covers the case where the timer never saw both windows, so that no exchange stays held. The
    // hook is then taken out for the next test.
    g_releaseExchange = true;
    m_devora->symbol<void (*)(void (*)(const char*))>("FakeDevora_SetExchangeHook")(nullptr);
    EXPECT_TRUE(windowShown) << "the window is on the screen while the device is first asked";
    EXPECT_TRUE(progressOverIt) << "the exchange's progress page stands over the window";
}

TEST_F(AddrbookDesktop, EveryMenuOfEveryListEngineHasOneItemPerAccessKey) {
    for (const char* module : {"MainProc_Jessent.dll", "MainProc_Quentor.dll",
                               "MainProc_Faldor.dll", "MainProc_Durnell.dll"}) {
        SCOPED_TRACE(module);
        // The fixture reset the device only once, while this test goes through several engines, so
        // each gets a fresh device and a small book of its own.
        m_devora->symbol<void (*)()>("FakeDevora_Reset")();
        m_devora->symbol<void (*)(int, const char*, const char*)>("FakeDevora_SetBook")(
            std::strstr(module, "Quentor") ? 1 : 0, "G01,Sales,#01\r\n", "#01,Adams,x@y.z\r\n");
        // Does not use startWith(), which insists on 42 rows; here the shell being ready with no
        // dialog left is enough.
        shell::Shell::Options options;
        options.variant = &shell::kCorvane;
        options.arguments = {std::string("Arvel MFP 4200,127.0.0.9,") + module};
        options.ui = &m_ui;
        m_shell = std::make_unique<shell::Shell>(std::move(options));
        ASSERT_TRUE(m_shell->start());
        for (int i = 0; i < 3000 &&
                        !(frame()->ready() && shell::WindowRegistry::instance().dialogCount() == 0);
             ++i) {
            QTest::qWait(10);
        }
        ASSERT_TRUE(testsupport::activate(frame()));
        EXPECT_EQ(testsupport::repeatedAccessKeys(frame()->menuBar()), std::vector<std::string>{});
        // The context menu, for the first row and for no row (a real right click each).
        std::vector<std::string> repeated;
        for (bool onRow : {true, false}) {
            QTreeWidget* list = view();
            // The first point is the middle of the first row. The second lies 4 pixels above the
            // lower edge, which is below the rows because the book holds only one group and one
            // entry. An empty list gives that lower point both times.
            const QPoint at =
                onRow && list->topLevelItemCount() > 0
                    ? list->visualItemRect(list->topLevelItem(0)).center()
                    : QPoint(list->viewport()->width() / 2, list->viewport()->height() - 4);
            testsupport::DesktopSteps steps;
            steps.add(
                "the list", [] { return true; }, [&] { clickAt(list->viewport(), at, 1, 3); });
            steps.add(
                "the context menu",
                [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                [&] {
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    for (std::string& line :
                         testsupport::repeatedAccessKeys(menu->actions(), "the context menu")) {
                        // The findings of both clicks are gathered and compared once, so a failure
                        // lists all the repeated keys of this engine together.
                        repeated.push_back(std::move(line));
                    }
                    keys({"Escape"});
                });
            // The next right click must find no open menu, or it would go to the popup instead of
            // the list.
            steps.add(
                "the menu closed", [] { return QApplication::activePopupWidget() == nullptr; },
                [] {});
            EXPECT_EQ(run(steps), "") << (onRow ? "on a row" : "below the rows");
        }
        EXPECT_EQ(repeated, std::vector<std::string>{});
        // The old shell goes before the next one is built. Assigning over it would construct the
        // new shell while the old one still exists.
        m_shell.reset();
        m_devora->symbol<void (*)()>("FakeDevora_WaitIdle")();
    }
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(AddrbookDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    // The dot in the filter matters: it matches the tests of the fixture above but not this suite,
    // whose name only begins the same way, so the inner runs do not start further ones.
    testsupport::runTestsOnDesktops("AddrbookDesktop.*");
}

} // namespace

// The call runs during static initialisation, before main; the variable exists only to make that
// happen and is not read afterwards.
[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("addrbook_desktop_test");
