// The main list: rows last first, events by shown row, keys per build, layout events.
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "shell-fixture.h"

namespace shelltest {

namespace {

// The texts of the first column from the top.
QStringList shownRows(const QTreeWidget* view) {
    QStringList rows;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        rows << view->topLevelItem(i)->text(0);
    }
    return rows;
}

// The point is in viewport coordinates, so clicks on it must go to view->viewport(), not to the
// view. The row must exist and be scrolled into sight.
QPoint rowPoint(QTreeWidget* view, int row) {
    return view->visualItemRect(view->topLevelItem(row)).center();
}

} // namespace

class MainListTest : public ShellFixture {
protected:
    // Starts a shell whose engine defines two columns at initialisation and answers request 5
    // with rows A, B, C.
    bool startWithRows(const shell::Variant& variant = shell::kCorvane) {
        // The script and its answers must be in place before start(), because the shell sends its
        // first requests while starting.
        script = std::make_unique<EngineScript>();
        script->onRequest = [this](const Request& r) {
            if (r.code == ENGINE_REQ_INIT) {
                // This definition has one column and no rows. The later refresh redefines the
                // columns, so "Dropped" must be gone when a test looks; the first test checks that
                // the header reads "Name".
                script->reply(ENGINE_MSG_LIST_DEFINE, script->list({{"Dropped"}}, {}));
            } else if (r.code == ENGINE_REQ_LIST_READY) {
                script->reply(ENGINE_MSG_LIST_REFRESH,
                              script->list({{"Name", 120}, {"Address", 90}},
                                           {{{"A", "a1"}}, {{"B", "b1"}}, {{"C", "c1"}}}));
            }
            return 1;
        };
        if (!start(variant)) {
            return false;
        }
        // A fixed size leaves room below the three rows, which the click on empty space relies on.
        view()->resize(400, 300);
        list()->resize(400, 300);
        // Drops the requests of the start, so that each test counts just the events it causes
        // itself.
        script->clearLog();
        return true;
    }
    QTreeWidget* view() const { return list()->reportView(); }
};

TEST_F(MainListTest, RowsShowLastFirstAndARefreshAddsOnTop) {
    ASSERT_TRUE(startWithRows());
    EXPECT_EQ(view()->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(shownRows(view()), (QStringList{"C", "B", "A"}));
    EXPECT_EQ(view()->topLevelItem(0)->text(1), QStringLiteral("c1"));
    EXPECT_EQ(view()->header()->sectionSize(0), 120);

    // With redefine false and no columns given, the header and the rows already there stay, and
    // the new row goes above them: three rows and one make four.
    deliverNow(ENGINE_MSG_LIST_REFRESH, [this] {
        return script->list({}, {{{"D", "d1"}}}, ENGINE_LVS_REPORT, false);
    });
    EXPECT_EQ(shownRows(view()), (QStringList{"D", "C", "B", "A"}));
    EXPECT_EQ(view()->topLevelItem(0)->text(1), QStringLiteral("d1"));
    EXPECT_EQ(list()->state().rowCount(), 4);
}

TEST_F(MainListTest, OneModelInEveryViewType) {
    ASSERT_TRUE(startWithRows());
    struct Case {
        int style;
        bool report;
        QListView::ViewMode mode;
        QSize icons;
    } cases[] = {
        {ENGINE_LVS_ICON, false, QListView::IconMode, {32, 32}},
        {ENGINE_LVS_SMALLICON, false, QListView::ListMode, {16, 16}},
        {ENGINE_LVS_LIST, false, QListView::ListMode, {16, 16}},
        {ENGINE_LVS_REPORT, true, QListView::ListMode, {16, 16}},
    };
    // All four styles run on one shell, so each step also tests the switch from the view before
    // it. The report view is current just for ENGINE_LVS_REPORT; the other styles share one icon
    // view that changes its mode and icon size.
    for (const Case& c : cases) {
        deliverNow(ENGINE_MSG_LIST_REFRESH, [&] {
            return script->list({{"Name"}}, {{{"X"}}, {{"Y"}}}, c.style);
        });
        EXPECT_EQ(list()->currentView() == view(), c.report) << c.style;
        if (!c.report) {
            EXPECT_EQ(list()->iconView()->viewMode(), c.mode);
            EXPECT_EQ(list()->iconView()->iconSize(), c.icons);
            // Both views must hold the very same model object, not equal copies. Its row 0 is "Y"
            // because the rows X, Y are shown last first.
            EXPECT_EQ(list()->iconView()->model(), view()->model());
            EXPECT_EQ(list()->iconView()->model()->index(0, 0).data().toString(),
                      QStringLiteral("Y"));
        }
    }
}

TEST_F(MainListTest, MouseEventsReportTheShownRow) {
    ASSERT_TRUE(startWithRows());
    QWidget* viewport = view()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(view(), 1));
    QTest::mouseClick(viewport, Qt::RightButton, {}, rowPoint(view(), 2));
    // Three pixels above the bottom edge lies below row 2, so this click hits no row and is
    // expected as row -1.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 3));
    // A double click: the first click, then the double click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(view(), 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowPoint(view(), 0));
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 5u);
    struct Expected {
        int kind;
        int row;
    } expected[] = {{ENGINE_EVENT_LIST_CLICK, 1},
                    {ENGINE_EVENT_LIST_RCLICK, 2},
                    {ENGINE_EVENT_LIST_CLICK, -1},
                    {ENGINE_EVENT_LIST_CLICK, 0},
                    {ENGINE_EVENT_LIST_DBLCLK, 0}};
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].dialogId, -1);
        EXPECT_EQ(events[i].controlId, -1);
        EXPECT_EQ(events[i].data.row, expected[i].row) << i;
    }
    // The events must name the list widget as owner, although the mouse events went to the
    // viewport inside it.
    for (const Request& r : script->requests()) {
        if (r.code == ENGINE_REQ_UI_EVENT) {
            EXPECT_EQ(r.owner, shell::handleOf(list()));
        }
    }
}

TEST_F(MainListTest, AResizedColumnIsReportedBeforeTheNextEvent) {
    ASSERT_TRUE(startWithRows());
    view()->header()->resizeSection(1, 150);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(view(), 0));
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ENGINE_EVENT_COLUMN_LAYOUT);
    // Just the changed column carries its width: section 1 was set to 150, and the untouched
    // section 0 is reported as 0.
    EXPECT_EQ(events[0].data.layout.width[0], 0);
    EXPECT_EQ(events[0].data.layout.width[1], 150);
    EXPECT_EQ(events[1].kind, ENGINE_EVENT_LIST_CLICK);

    // A column click after another resize: the layout first, then the column's sub-item.
    view()->header()->resizeSection(0, 60);
    // Clearing after the resize shows that a layout is held back until the next event: it still
    // turns up in the log below, ahead of the column click.
    script->clearLog();
    // The position is read after the resize, since section 1 now starts further left. Ten pixels
    // in keeps the click off the section's edge, where the header would take it for the start of a
    // resize.
    QTest::mouseClick(view()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(view()->header()->sectionViewportPosition(1) + 10, 5));
    events = script->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data.layout.width[0], 60);
    EXPECT_EQ(events[1].kind, ENGINE_EVENT_COLUMN_CLICK);
    EXPECT_EQ(events[1].data.column, 1);
}

TEST_F(MainListTest, CorvaneReportsUpDownAndCtrlLetters) {
    ASSERT_TRUE(startWithRows());
    view()->setFocus();
    // No current row (the focus may have made the first row current, which the engine heard of).
    view()->selectionModel()->clear();
    list()->reportView()->clearSelection();
    script->clearLog();
    QTest::keyClick(view(), Qt::Key_Down);
    // Up can't leave row 0, so the current row does not change here, yet a click event is still
    // expected. Reporting changes alone would give two events instead of three.
    QTest::keyClick(view(), Qt::Key_Up);
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 3u);
    // Each key reaches the engine before the next is handled: Down from no row gives row 0, Up on
    // row 0 gives row 0 again, then Ctrl+A.
    EXPECT_EQ(events[0].kind, ENGINE_EVENT_LIST_CLICK);
    EXPECT_EQ(events[0].data.row, 0);
    EXPECT_EQ(events[1].kind, ENGINE_EVENT_LIST_CLICK);
    EXPECT_EQ(events[1].data.row, 0);
    EXPECT_EQ(events[2].kind, ENGINE_EVENT_SHORTCUT_KEY);
    // 65 is the code of the letter A, the same value as Qt::Key_A.
    EXPECT_EQ(events[2].dialogId, 65);
}

TEST_F(MainListTest, BrisoltsListTakesNoKeysAndCarriesThreeColumns) {
    ASSERT_TRUE(startWithRows(shell::kBrisolt));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Down);
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    // Lets queued work run first, so an event sent late would also be caught by the check for an
    // empty log.
    QCoreApplication::processEvents();
    EXPECT_TRUE(script->events().empty());

    view()->header()->resizeSection(1, 77);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(view(), 0));
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ENGINE_EVENT_COLUMN_LAYOUT);
    // This variant's widths are read from layoutAnsi instead of layout; again the untouched column
    // is 0.
    EXPECT_EQ(events[0].data.layoutAnsi.width[1], 77);
    EXPECT_EQ(events[0].data.layoutAnsi.width[0], 0);
}

TEST_F(MainListTest, TheContextMenuFollowsTheRequestAndSendsItsCommand) {
    ASSERT_TRUE(startWithRows());
    deliverNow(ENGINE_MSG_POPUP_MENU, [this] {
        MenuItem open{"&Open group", 30012};
        MenuItem separator;
        separator.separator = true;
        MenuItem greyed{"&Delete", 30003};
        greyed.enabled = false;
        MenuItem empty{"", 30099};
        return script->popup({open, separator, greyed, empty});
    });
    // The menu runs its own loop; it is answered from inside it.
    struct Shown {
        bool separator;
        bool enabled;
    };
    std::vector<Shown> shownItems;
    // The timer polls every 2 ms until a menu is the active popup. It has to be started before the
    // wait, because the menu's own loop then holds up the code after it. Once the menu is found,
    // the timer stops first, so it can't fire again while the key is being handled, and deletes
    // itself later.
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &shownItems] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (shown == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        // The states are copied while the menu is open and checked after it has closed, so no
        // action is touched once the menu may be gone.
        for (QAction* action : shown->actions()) {
            shownItems.push_back({action->isSeparator(), action->isEnabled()});
        }
        // The front action is "&Open group", so Return on it must send command 30012.
        shown->setActiveAction(shown->actions().front());
        QTest::keyClick(shown, Qt::Key_Return);
    });
    timer->start();
    ASSERT_TRUE(waitFor([this] { return !script->events().empty(); }));
    ASSERT_EQ(shownItems.size(), 3u); // the item without a text is left out
    // Four items went in and three are shown, so index 1 is the separator and index 2 the disabled
    // "&Delete".
    EXPECT_TRUE(shownItems[1].separator);
    EXPECT_FALSE(shownItems[2].enabled);
    std::vector<ENGINE_UI_EVENT> events = script->events();
    EXPECT_EQ(events.back().kind, ENGINE_EVENT_COMMAND);
    EXPECT_EQ(events.back().dialogId, 30012);
}

} // namespace shelltest
