// Engine dialogs: descriptors applied to the template's controls, every control kind's events,
// updates, the end of a dialog, and keyboard reach.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <thread>

#include "shell-fixture.h"
#include "windows.h"

namespace shelltest {

namespace {

// The command that openDialog() sends and that the handler set in startEngine() answers with an
// open-dialog message. A test puts its descriptor in `open`, then works on the dialog in the
// callback it gives to openDialog(), and has to bring the dialog to an end there, or openDialog()
// does not return. What the shell reported is read back from the script's log, mostly after a
// clearLog() that drops earlier traffic.
constexpr int kOpenCommand = 30001;

// Looks the control up on the dialog's main page. The cast gives null when the widget is not a T,
// and callers use the result at once, so T has to be the class the template gives that id.
// Controls on tab pages are reached through childPages() instead.
template <class T> T* control(shell::EngineDialog* dialog, int id) {
    return qobject_cast<T*>(dialog->page()->control(id));
}

// The event's kind decides which part of data was filled: edit for an edit change, control for the
// other kinds the tests pass in.
std::string eventText(const ENGINE_UI_EVENT& e) {
    return e.kind == ENGINE_EVENT_EDIT_CHANGE ? std::string(e.data.edit.text)
                                              : std::string(e.data.control.text);
}

// The length is reported apart from the text and need not be its byte count: the same nine-byte
// text is expected as 3 with the default variant and as 9 with kBrisolt.
int eventLength(const ENGINE_UI_EVENT& e) {
    return e.kind == ENGINE_EVENT_EDIT_CHANGE ? e.data.edit.length : e.data.control.length;
}

} // namespace

// The engine's handler reads open, onEvent and endOnButtons when a request arrives, so a test may
// set them after startEngine() and change them while a dialog is open.
class DialogTest : public ShellFixture {
protected:
    // Starts a shell whose engine opens the page that open() describes on command 30001 and
    // ends the top dialog with OK or Cancel when controls 1 or 2 report a click (unless
    // endOnButtons is false).
    bool startEngine(const shell::Variant& variant = shell::kCorvane) {
        // The script and its handler are in place before start() runs, so what the shell asks
        // while it starts is answered here too.
        script = std::make_unique<EngineScript>();
        script->onRequest = [this](const Request& r) {
            // Any answer but 0 accepts the request; a 0 would make the script drop the replies it
            // had gathered.
            if (r.code != ENGINE_REQ_UI_EVENT) {
                return 1;
            }
            const ENGINE_UI_EVENT& e = r.event;
            // For a command event, dialogId carries the command's id. While `open` is empty the
            // command falls through to onEvent.
            if (e.kind == ENGINE_EVENT_COMMAND && e.dialogId == kOpenCommand && open) {
                // open() has to run here, inside the request: the blocks it builds belong to the
                // request's frame, and building them outside one throws.
                script->reply(ENGINE_MSG_OPEN_DIALOG, open());
            } else if (e.kind == ENGINE_EVENT_CONTROL && endOnButtons &&
                       (e.controlId == ENGINE_ID_OK || e.controlId == ENGINE_ID_CANCEL)) {
                // The control id doubles as the result, so Esc, reported as control 2, is answered
                // with result 2.
                script->reply(ENGINE_MSG_END_DIALOG, script->endDialog(e.controlId));
            } else if (onEvent) {
                // Gets what the branches above did not take. With endOnButtons true, clicks on OK
                // and Cancel do not arrive here.
                onEvent(e);
            }
            return 1;
        };
        return start(variant);
    }
    // Sends command 30001, as the menu does; returns once the dialog it opened has ended.
    void openDialog(std::function<void(shell::EngineDialog*)> inDialog) {
        // The callback is set up before the command is sent, because the call below returns only
        // after the dialog's loop has ended. The number is the nesting depth: 1 for this dialog, 2
        // for one opened from it.
        whenDialogOpens(1, std::move(inDialog));
        script->clearLog();
        ENGINE_UI_EVENT event{};
        event.kind = ENGINE_EVENT_COMMAND;
        event.dialogId = kOpenCommand;
        m_shell->link()->call(nullptr, ENGINE_REQ_UI_EVENT, &event);
    }

    // The page with one control of every kind.
    ENGINE_DIALOG* allKinds() {
        // Must be called inside a request or an Immediate batch. The two tab pages are built first
        // because the tab control's block points at them.
        ENGINE_DIALOG* pageA =
            script->dialog(dialogs(), kTabPageA,
                           {{1101, ENGINE_CTRL_EDIT, script->edit("on page A")},
                            {1102, ENGINE_CTRL_STATIC, script->textItem("Page label")}},
                           "First tab");
        ENGINE_DIALOG* pageB =
            script->dialog(dialogs(), kTabPageB,
                           {{1201, ENGINE_CTRL_CHECK, script->check("", true)}}, "Second tab");
        // Tests depend on several of these values: 1003 starts disabled, 1005 hidden, 1002 takes
        // the focus, and the combo's text "be" equals none of its items. The list's rows are sent
        // in the order A, B, C but are expected on screen as C, B, A.
        return script->dialog(
            dialogs(), kAllKindsPage,
            {{1001, ENGINE_CTRL_STATIC, script->textItem("&Name:")},
             {1002, ENGINE_CTRL_EDIT, script->edit("K\xC3\xB6ln", 20)},
             {1003, ENGINE_CTRL_BUTTON, script->textItem("&Test"), ENGINE_CTRL_STATE_DISABLED},
             {1004, ENGINE_CTRL_LISTVIEW,
              script->list({{"Name", 80}, {"Kind", 60}},
                           {{{"A", "1"}}, {{"B", "2"}}, {{"C", "3"}}})},
             {1005, ENGINE_CTRL_TEXT, script->textItem("hidden text"), ENGINE_CTRL_STATE_HIDDEN},
             {1006, ENGINE_CTRL_COMBO, script->combo("be", {"Alpha", "Beta", "Gamma"})},
             {1007, ENGINE_CTRL_CHECK, script->check("&Keep", true)},
             {1008, ENGINE_CTRL_RADIO, script->check("", false)},
             {1009, ENGINE_CTRL_RADIO, script->check("", true)},
             {1010, ENGINE_CTRL_IPADDRESS, script->textItem("192.0.2.7")},
             {1011, ENGINE_CTRL_TAB, script->tabs({pageA, pageB})},
             {1014, ENGINE_CTRL_LISTBOX, script->listBox({"One", "Two", "Three"}, 1)},
             {1, ENGINE_CTRL_BUTTON, script->textItem("OK")},
             {2, ENGINE_CTRL_BUTTON, script->textItem("Cancel")}},
            "Profile", 1002, ENGINE_CTRL_EDIT);
    }

    // A function rather than a stored descriptor, because the blocks are freed when the request is
    // released and each opening needs new ones.
    std::function<ENGINE_DIALOG*()> open;
    std::function<void(const ENGINE_UI_EVENT&)> onEvent;
    // Set to false to watch Esc, Enter or the close box report without ending the dialog. It has
    // to be true again before the closing Esc, or the dialog's loop goes on.
    bool endOnButtons = true;
};

TEST_F(DialogTest, TheDescriptorFillsEveryKindOfControl) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    // Shows that the callback ran; without it the test would pass with nothing compared if no
    // dialog opened.
    bool checked = false;
    openDialog([&](shell::EngineDialog* d) {
        checked = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Profile"));
        EXPECT_EQ(control<QLabel>(d, 1001)->text(), QStringLiteral("&Name:"));
        // The buddy is what the label's mnemonic acts on: Alt+N moves the focus to the edit.
        EXPECT_EQ(control<QLabel>(d, 1001)->buddy(), d->page()->control(1002));
        EXPECT_EQ(control<QLineEdit>(d, 1002)->text(), QString::fromUtf8("K\xC3\xB6ln"));
        EXPECT_EQ(control<QLineEdit>(d, 1002)->maxLength(), 20);
        // The descriptor names 1002 as the focus control of kind edit, and such a control is
        // expected with its whole text selected.
        EXPECT_EQ(control<QLineEdit>(d, 1002)->selectedText(), QString::fromUtf8("K\xC3\xB6ln"));
        EXPECT_FALSE(control<QPushButton>(d, 1003)->isEnabled());
        EXPECT_EQ(control<QPushButton>(d, 1003)->text(), QStringLiteral("&Test"));
        auto* view = control<QTreeWidget>(d, 1004);
        ASSERT_EQ(view->topLevelItemCount(), 3);
        // The row sent last stands on top: of A, B, C, item 0 is C and item 2 is A.
        EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("C"));
        EXPECT_EQ(view->headerItem()->text(1), QStringLiteral("Kind"));
        // isHidden() tells that the label itself was hidden, whatever the state of its parents; a
        // test on isVisible() would also be false inside a hidden parent.
        EXPECT_TRUE(control<QLabel>(d, 1005)->isHidden());
        auto* combo = control<QComboBox>(d, 1006);
        EXPECT_EQ(combo->count(), 3);
        // "be" selects the item that begins with it, whatever the case.
        EXPECT_EQ(combo->currentText(), QStringLiteral("Beta"));
        EXPECT_TRUE(control<QCheckBox>(d, 1007)->isChecked());
        EXPECT_EQ(control<QCheckBox>(d, 1007)->text(), QStringLiteral("&Keep"));
        EXPECT_FALSE(control<QRadioButton>(d, 1008)->isChecked());
        EXPECT_TRUE(control<QRadioButton>(d, 1009)->isChecked());
        EXPECT_EQ(control<QLineEdit>(d, 1010)->text(), QStringLiteral("192.0.2.7"));
        auto* tabs = control<QTabWidget>(d, 1011);
        ASSERT_EQ(tabs->count(), 2); // the template's placeholder is gone
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("First tab"));
        EXPECT_EQ(tabs->currentIndex(), 0);
        ASSERT_EQ(d->page()->childPages().size(), 2u);
        EXPECT_EQ(qobject_cast<QLineEdit*>(d->page()->childPages()[0]->control(1101))->text(),
                  QStringLiteral("on page A"));
        // Child pages stand in the order of the tab block, so index 1 is page B, and its controls
        // are looked up on that page and not on the main one.
        EXPECT_TRUE(
            qobject_cast<QCheckBox*>(d->page()->childPages()[1]->control(1201))->isChecked());
        auto* entries = control<QListWidget>(d, 1014);
        EXPECT_EQ(entries->count(), 3);
        EXPECT_EQ(entries->currentRow(), 1);
        // Nothing the shell set was reported.
        EXPECT_TRUE(script->events({ENGINE_EVENT_CONTROL, ENGINE_EVENT_EDIT_CHANGE}).empty());
        // Esc is reported as Cancel, the script answers with the end of the dialog, and
        // openDialog() can return.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
}

TEST_F(DialogTest, ListsTabsAndTheDialogKeysReport) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    endOnButtons = false;
    std::vector<ENGINE_UI_EVENT> seen;
    bool stillOpen = false;
    openDialog([&](shell::EngineDialog* d) {
        auto* view = control<QTreeWidget>(d, 1004);
        // The selection is emptied before the log is, so a report caused by this step is not
        // counted.
        view->clearSelection();
        script->clearLog();
        // Every selection change reports the full selection as index and first cell: first "0;C;",
        // then "0;C;2;A;". The index is the position on screen, not that of the row as sent.
        view->topLevelItem(0)->setSelected(true);
        view->topLevelItem(2)->setSelected(true);
        qobject_cast<QLineEdit*>(d->page()->childPages()[0]->control(1101))->setText("x");
        QTest::keyClick(d, Qt::Key_Escape);
        // Closing the window is turned into a Cancel report, and the dialog stays, since the
        // script gives no answer to it here.
        d->close();
        // Enter is sent to the edit to show that it passes through to the default button even with
        // the focus in a text field.
        control<QLineEdit>(d, 1002)->setFocus();
        QTest::keyClick(control<QLineEdit>(d, 1002), Qt::Key_Return);
        stillOpen = d->isVisible();
        // Copied before the last Esc, so that the closing Cancel is not among the compared events.
        seen = script->events();
        endOnButtons = true;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpen); // only the engine ends a dialog
    // The dialog column holds the page the control lies on: the edit on the first tab reports
    // kTabPageA, though it is shown inside kAllKindsPage.
    struct Expected {
        int kind;
        int dialog;
        int control;
        std::string text;
    } expected[] = {
        {ENGINE_EVENT_CONTROL, kAllKindsPage, 1004, "0;C;"},
        {ENGINE_EVENT_CONTROL, kAllKindsPage, 1004, "0;C;2;A;"},
        {ENGINE_EVENT_EDIT_CHANGE, kTabPageA, 1101, "x"},
        {ENGINE_EVENT_CONTROL, kAllKindsPage, ENGINE_ID_CANCEL, ""}, // Esc
        {ENGINE_EVENT_CONTROL, kAllKindsPage, ENGINE_ID_CANCEL, ""}, // the close box
        {ENGINE_EVENT_CONTROL, kAllKindsPage, ENGINE_ID_OK, ""},     // Enter: the default button
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].dialogId, expected[i].dialog) << i;
        EXPECT_EQ(seen[i].controlId, expected[i].control) << i;
        EXPECT_EQ(eventText(seen[i]), expected[i].text) << i;
        // The text's byte count serves as the length here because these texts are plain ASCII.
        EXPECT_EQ(eventLength(seen[i]), int(expected[i].text.size())) << i;
    }
}

TEST_F(DialogTest, EditsButtonsCombosAndListBoxesReport) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    std::vector<ENGINE_UI_EVENT> seen;
    openDialog([&](shell::EngineDialog* d) {
        auto* edit = control<QLineEdit>(d, 1002);
        // The edit starts with the descriptor's text; emptying it before clearLog() makes the
        // first key report "a" alone.
        edit->clear();
        script->clearLog();
        // Typing reports once per key, "a" and then "ab", while setText() below replaces the text
        // in one step and reports once.
        QTest::keyClicks(edit, "ab");
        edit->setText(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
        // The descriptor disabled this button, and Qt ignores clicks on a disabled widget.
        control<QPushButton>(d, 1003)->setEnabled(true);
        QTest::mouseClick(control<QPushButton>(d, 1003), Qt::LeftButton);
        control<QComboBox>(d, 1006)->setCurrentIndex(2);
        auto* check = control<QCheckBox>(d, 1007);
        // Clicks near the left edge, on the box: a check box toggles only when its box or label is
        // hit, and the default click in the middle may miss both if the widget is wider than its
        // content.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        control<QListWidget>(d, 1014)->setCurrentRow(2);
        seen = script->events();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // The length stands apart from the text because the default variant counts characters: the
    // three-character text takes nine bytes but reports 3. The button and the check box report no
    // text, so the new check state is not in the event.
    struct Expected {
        int kind;
        int control;
        std::string text;
        int length;
    } expected[] = {
        {ENGINE_EVENT_EDIT_CHANGE, 1002, "a", 1},
        {ENGINE_EVENT_EDIT_CHANGE, 1002, "ab", 2},
        {ENGINE_EVENT_EDIT_CHANGE, 1002, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3},
        {ENGINE_EVENT_CONTROL, 1003, "", 0},
        {ENGINE_EVENT_CONTROL, 1006, "Gamma", 5},
        {ENGINE_EVENT_CONTROL, 1007, "", 0},
        {ENGINE_EVENT_CONTROL, 1014, "Three", 5},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen[i].dialogId, kAllKindsPage) << i;
        EXPECT_EQ(seen[i].controlId, expected[i].control) << i;
        EXPECT_EQ(eventText(seen[i]), expected[i].text) << i;
        EXPECT_EQ(eventLength(seen[i]), expected[i].length) << i;
    }
}

TEST_F(DialogTest, BrisoltCountsBytes) {
    ASSERT_TRUE(startEngine(shell::kBrisolt));
    open = [this] { return allKinds(); };
    std::vector<ENGINE_UI_EVENT> seen;
    openDialog([&](shell::EngineDialog* d) {
        script->clearLog();
        control<QLineEdit>(d, 1002)->setText(
            QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
        seen = script->events();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    ASSERT_EQ(seen.size(), 1u);
    // Three characters of three UTF-8 bytes each: 9 where the default variant reports 3.
    EXPECT_EQ(seen[0].data.edit.length, 9);
}

TEST_F(DialogTest, UpdatesChangeTheirPageOnlyAndNeverEcho) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    openDialog([&](shell::EngineDialog* d) {
        script->clearLog();
        // The descriptor is passed as a function because its blocks can be built only while a
        // frame is current.
        deliverNow(ENGINE_MSG_UPDATE_DIALOG, [this] {
            return script->dialog(dialogs(), kTabPageA,
                                  {{1101, ENGINE_CTRL_EDIT, script->edit("changed")}});
        });
        auto* pageEdit = qobject_cast<QLineEdit*>(d->page()->childPages()[0]->control(1101));
        EXPECT_EQ(pageEdit->text(), QStringLiteral("changed"));
        // The outer page is open too, but the update named the tab page's id and leaves it alone.
        EXPECT_EQ(control<QLineEdit>(d, 1002)->text(), QString::fromUtf8("K\xC3\xB6ln"));
        deliverNow(ENGINE_MSG_UPDATE_DIALOG, [this] {
            return script->dialog(dialogs(), kAllKindsPage,
                                  {{1002, ENGINE_CTRL_EDIT, script->edit("new")},
                                   {1007, ENGINE_CTRL_CHECK, script->check("", false)}});
        });
        EXPECT_EQ(control<QLineEdit>(d, 1002)->text(), QStringLiteral("new"));
        EXPECT_FALSE(control<QCheckBox>(d, 1007)->isChecked());
        // A page that is not open here changes nothing.
        deliverNow(ENGINE_MSG_UPDATE_DIALOG, [this] {
            // Control 1002 does exist in the open dialog; the page id has to match as well before
            // a control is touched.
            return script->dialog(dialogs(), kListOnlyPage,
                                  {{1002, ENGINE_CTRL_EDIT, script->edit("elsewhere")}});
        });
        EXPECT_EQ(control<QLineEdit>(d, 1002)->text(), QStringLiteral("new"));
        // The same kinds of change report when a test makes them on the widgets. Changes that come
        // from the engine must stay silent, or it would be told of its own updates.
        EXPECT_TRUE(script->events().empty());
        QTest::keyClick(d, Qt::Key_Escape);
    });
}

TEST_F(DialogTest, EndDialogPopsTheDialogAndReportsItBeforeTheLoopReturns) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    openDialog([&](shell::EngineDialog* d) {
        // Another result than OK or Cancel ends nothing.
        deliverNow(ENGINE_MSG_END_DIALOG, [this] { return script->endDialog(5); });
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 1);
        // Starts the log at the Esc below, so that the first code left after filtering is its
        // event.
        script->clearLog();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Esc (request 7) was answered by END_DIALOG {2}: request 10 came before request 7's release.
    std::vector<int> codes;
    for (int code : script->codes()) {
        // Activation requests come with window focus changes and can fall between the others, so
        // they are left out of the order being checked.
        if (code != ENGINE_REQ_ACTIVATE) {
            codes.push_back(code);
        }
    }
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(codes[0], ENGINE_REQ_UI_EVENT);
    // The closed report directly follows the event: it is sent while the replies to that event are
    // still being handled, before they are released.
    EXPECT_EQ(codes[1], ENGINE_REQ_DIALOG_CLOSED);
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);

    // With no dialog open, updates and ends are dropped.
    deliverNow(ENGINE_MSG_END_DIALOG, [this] { return script->endDialog(1); });
    // A complete descriptor is sent on purpose: an update does not open a dialog, even when it
    // describes every control.
    deliverNow(ENGINE_MSG_UPDATE_DIALOG, [this] { return allKinds(); });
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
}

TEST_F(DialogTest, AWorkerThreadEndsAModalDialog) {
    ASSERT_TRUE(startEngine());
    open = [this] {
        return script->dialog(dialogs(), kListOnlyPage,
                              {{1004, ENGINE_CTRL_LISTVIEW, script->list({{"Progress"}}, {})}});
    };
    // Declared outside the callback because the thread goes on after the callback returns; it is
    // joined below.
    std::thread worker;
    // Atomic because the worker writes it while the UI thread polls it.
    std::atomic<bool> delivered{false};
    openDialog([&](shell::EngineDialog*) {
        worker = std::thread([&] {
            // The batch is made on the worker itself, since the current frame is kept per thread.
            // Its blocks live until the end of this scope, past the third deliver().
            EngineScript::Immediate batch(*script);
            batch.deliver(ENGINE_MSG_STATUS_TEXT, script->status(0, "Read 12 entries"));
            batch.deliver(ENGINE_MSG_END_DIALOG, script->endDialog(ENGINE_ID_OK));
            batch.deliver(ENGINE_MSG_LIST_REFRESH,
                          script->list({{"Name"}}, {{{"first"}}, {{"second"}}}));
            delivered = true;
        });
    });
    // The worker's last message is handled after the dialog's loop: the UI thread never waits
    // for it without handling what it delivers.
    EXPECT_TRUE(waitFor([&] { return delivered.load(); }));
    // Joined only after `delivered` is set. Joining earlier would stop the UI thread from handling
    // the messages the worker is still delivering, and both could wait for each other.
    worker.join();
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
    EXPECT_EQ(frame()->statusPane(0)->text(), QStringLiteral("Read 12 entries"));
    EXPECT_EQ(list()->reportView()->topLevelItemCount(), 2);
    std::vector<int> codes = script->codes();
    // Searched for instead of expected at an index, because the requests' order depends on how the
    // two threads interleave.
    EXPECT_NE(std::find(codes.begin(), codes.end(), ENGINE_REQ_DIALOG_CLOSED), codes.end());
}

TEST_F(DialogTest, EachDialogKeepsItsOwnListState) {
    ASSERT_TRUE(startEngine());
    int opened = 0;
    open = [this, &opened] {
        ++opened;
        return script->dialog(
            dialogs(), kListOnlyPage,
            {{1004, ENGINE_CTRL_LISTVIEW, script->list({{"Name", 50}}, {{{"x"}}, {{"y"}}})}});
    };
    // The nested button's id is neither OK nor Cancel, so its click gets here. Calling open()
    // again opens the same page a second time and raises `opened` to 2.
    onEvent = [this](const ENGINE_UI_EVENT& e) {
        if (e.kind == ENGINE_EVENT_CONTROL && e.controlId == 1003) {
            script->reply(ENGINE_MSG_OPEN_DIALOG, open());
        }
    };
    std::vector<ENGINE_UI_EVENT> seen;
    openDialog([&](shell::EngineDialog* outer) {
        auto* view = control<QTreeWidget>(outer, 1004);
        // Widens the column from the descriptor's 50. The log is cleared after this, yet the new
        // width is expected in it: the layout goes out ahead of this list's next selection report.
        view->header()->resizeSection(0, 120);
        // A nested dialog with a list of the same control id opens and ends.
        whenDialogOpens(2, [](shell::EngineDialog* inner) {
            control<QTreeWidget>(inner, 1004)->topLevelItem(0)->setSelected(true);
            QTest::keyClick(inner, Qt::Key_Escape);
        });
        // Returns only when the nested dialog has ended, because its loop runs inside the handling
        // of this click.
        QTest::mouseClick(control<QPushButton>(outer, 1003), Qt::LeftButton);
        script->clearLog();
        // Rows x and y are shown as y, x, so item 1 is x and the report reads "1;x;".
        view->topLevelItem(1)->setSelected(true);
        seen = script->events();
        QTest::keyClick(outer, Qt::Key_Escape);
    });
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, ENGINE_EVENT_COLUMN_LAYOUT);
    EXPECT_EQ(seen[0].dialogId, kListOnlyPage);
    EXPECT_EQ(seen[0].controlId, 1004);
    // 120 is the outer list's own width; the nested list, with the same page and control ids, had
    // started from 50.
    EXPECT_EQ(seen[0].data.layout.width[0], 120);
    EXPECT_EQ(seen[1].kind, ENGINE_EVENT_CONTROL);
    EXPECT_EQ(std::string(seen[1].data.control.text), "1;x;");
}

TEST_F(DialogTest, ControlsAreReachedInTemplateOrder) {
    ASSERT_TRUE(startEngine());
    // Describes the list alone; the label and the buttons reached below come from the template.
    open = [this] {
        return script->dialog(dialogs(), kListOnlyPage,
                              {{1004, ENGINE_CTRL_LISTVIEW, script->list({{"Name"}}, {{{"x"}}})}},
                              nullptr, 1004, ENGINE_CTRL_LISTVIEW);
    };
    QStringList order;
    openDialog([&](shell::EngineDialog* d) {
        EXPECT_EQ(control<QLabel>(d, 1020)->buddy(), d->page()->control(1004));
        QWidget* focus = d->page()->control(1004);
        d->activateWindow();
        // Waits for the window to become active, so that the focus has settled before the Tab keys
        // are sent.
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        ASSERT_EQ(d->focusWidget(), focus);
        // Notes the name first and then presses Tab, so the starting control counts as the first
        // of the four. The null check ends the loop if the focus is lost.
        for (int i = 0; i < 4 && d->focusWidget() != nullptr; ++i) {
            order << d->focusWidget()->objectName();
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(order, (QStringList{"itemList", "nestedButton", "okButton", "cancelButton"}));
}

TEST_F(DialogTest, AMissingTemplateShowsNothing) {
    ASSERT_TRUE(startEngine());
    open = [this] { return script->dialog(dialogs(), 4321, {{1, ENGINE_CTRL_BUTTON, nullptr}}); };
    // Sends the command without openDialog(), which would set up a callback for a dialog that does
    // not come. The request itself still succeeds with the script's answer 1.
    ENGINE_UI_EVENT event{};
    event.kind = ENGINE_EVENT_COMMAND;
    event.dialogId = kOpenCommand;
    EXPECT_EQ(m_shell->link()->call(nullptr, ENGINE_REQ_UI_EVENT, &event), 1);
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
}

TEST_F(DialogTest, TheEnginesCloseEndsAnOpenDialog) {
    ASSERT_TRUE(startEngine());
    open = [this] { return allKinds(); };
    onEvent = [this](const ENGINE_UI_EVENT& e) {
        if (e.kind == ENGINE_EVENT_CONTROL && e.controlId == 1003) {
            script->reply(ENGINE_MSG_CLOSE, nullptr);
        }
    };
    // The callback sends no Esc: openDialog() can return only because the close message ends the
    // dialog's loop.
    openDialog([&](shell::EngineDialog* d) {
        control<QPushButton>(d, 1003)->setEnabled(true);
        QTest::mouseClick(control<QPushButton>(d, 1003), Qt::LeftButton);
    });
    // Waited for, since the shell may finish closing after the dialog's loop has returned.
    EXPECT_TRUE(waitFor([this] { return m_shell->closed(); }));
}

// A control kind added as one row of the shell's table: the shell copies its block, applies it and
// connects its widget through that row alone; a kind without a row leaves its control as the
// template made it.
TEST_F(DialogTest, AKindAddedAsOneRowIsCopiedAndApplied) {
    constexpr int kStepper = 90;
    // Static so that the row's functions can reach it without a capture. It outlives the test, so
    // it is emptied before use in case the test is run again in one process.
    static std::vector<std::pair<int, QWidget*>> connected;
    connected.clear();
    // The functions act in turn: the first takes the text out of the engine's block into the spec,
    // the second applies the spec to the widget, the last notes the widget it was asked to
    // connect. The added " retries" shows that this row did the work: "4" becomes "4 retries".
    shell::registerShellControlKind(
        kStepper,
        {[](const shell::Variant&, const void* block, shell::ControlSpec& control) {
             control.text.set = true;
             control.text.text =
                 QString::fromUtf8(static_cast<const ENGINE_TEXT_ITEM*>(block)->text);
         },
         [](shell::EnginePage&, QWidget* widget, const shell::ControlSpec& control) {
             if (auto* label = qobject_cast<QLabel*>(widget)) {
                 label->setText(control.text.text + QStringLiteral(" retries"));
             }
         },
         nullptr,
         [](shell::EnginePage&, int id, QWidget* widget) { connected.emplace_back(id, widget); }});
    // The row is the shell's for this test alone.
    struct Unregister {
        // A destructor does this so that the row is also removed when an ASSERT leaves the test
        // early.
        ~Unregister() { shell::unregisterShellControlKind(kStepper); }
    } unregister;
    ASSERT_TRUE(startEngine());
    open = [this] {
        // Both ids are labels in the template. 1001 has the new kind, while 91 has no row, so the
        // text sent for 1005 is not shown and its widget is not connected.
        return script->dialog(
            dialogs(), kAllKindsPage,
            {{1001, kStepper, script->textItem("4")}, {1005, 91, script->textItem("not applied")}});
    };
    openDialog([&](shell::EngineDialog* d) {
        EXPECT_EQ(control<QLabel>(d, 1001)->text(), QStringLiteral("4 retries"));
        EXPECT_EQ(control<QLabel>(d, 1005)->text(), QString());
        EXPECT_EQ(connected,
                  (std::vector<std::pair<int, QWidget*>>{{1001, control<QLabel>(d, 1001)}}));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
}

} // namespace shelltest
