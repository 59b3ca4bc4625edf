// The main list tells the engine every change of its current row, whatever made it (a key of any
// kind, type-ahead, the view itself), before the next key is handled; Enter opens and Delete
// deletes the current item through the engine; the sort column shows the sort indicator.
#include <QHeaderView>
#include <QTest>

#include "shell-fixture.h"

namespace shelltest {

namespace {

// Forty names, one row each, shown in this order from the top.
QStringList names() {
    QStringList list;
    const char* first[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Foster", "Green", "Hill"};
    for (int i = 0; i < 40; ++i) {
        list << QStringLiteral("%1 %2").arg(QLatin1String(first[i % 8])).arg(i, 2, 10, QChar('0'));
    }
    list.sort();
    return list;
}

class MainListKeysTest : public ShellFixture {
protected:
    bool startWithNames() {
        script = std::make_unique<EngineScript>();
        script->onRequest = [this](const Request& r) {
            if (r.code == ENGINE_REQ_LIST_READY) {
                std::vector<Row> rows;
                const QStringList shown = names();
                // The shell shows the definition's rows last first.
                for (qsizetype i = shown.size() - 1; i >= 0; --i) {
                    rows.push_back({{shown.at(i).toStdString(), "x"}});
                }
                script->reply(ENGINE_MSG_LIST_DEFINE,
                              script->list({{"Name", 160}, {"Value", 90}}, rows,
                                           ENGINE_LVS_REPORT | ENGINE_LVS_SINGLESEL));
            }
            return 1;
        };
        if (!start()) {
            return false;
        }
        frame()->resize(420, 300);
        frame()->show();
        view()->setFocus();
        script->clearLog();
        return true;
    }
    QTreeWidget* view() const { return list()->reportView(); }
    int currentRow() const { return view()->currentIndex().row(); }
    // The row of the last click event the engine got (-2: none).
    int engineRow() const {
        std::vector<ENGINE_UI_EVENT> clicks = script->events({ENGINE_EVENT_LIST_CLICK});
        return clicks.empty() ? -2 : clicks.back().data.row;
    }
};

} // namespace

TEST_F(MainListKeysTest, EveryKeyThatMovesTheRowTellsTheEngineAtOnce) {
    ASSERT_TRUE(startWithNames());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                      view()->visualItemRect(view()->topLevelItem(3)).center());
    ASSERT_EQ(engineRow(), 3);
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row; // -1: a row below the first page
    } steps[] = {
        {"End", Qt::Key_End, {}, 39},
        {"Home", Qt::Key_Home, {}, 0},
        {"Page Down", Qt::Key_PageDown, {}, -1},
        {"Page Up", Qt::Key_PageUp, {}, 0},
        {"Down", Qt::Key_Down, {}, 1},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 39},
        {"type-ahead", Qt::Key_G, {}, int(names().indexOf("Green 06"))},
    };
    for (const Step& s : steps) {
        script->clearLog();
        QTest::keyClick(view(), s.key, s.modifiers);
        // No event loop ran in between: the engine heard of the row within the key's handling.
        EXPECT_EQ(engineRow(), currentRow()) << s.name;
        if (s.row >= 0) {
            EXPECT_EQ(currentRow(), s.row) << s.name;
        } else {
            EXPECT_GT(currentRow(), 3) << s.name;
        }
        EXPECT_TRUE(view()->topLevelItem(currentRow())->isSelected())
            << s.name << ": the row the engine acts on is the highlighted one";
        EXPECT_EQ(list()->state().selectedRow(), currentRow()) << s.name;
    }

    // A current row set by the program is told as well.
    script->clearLog();
    view()->setCurrentItem(view()->topLevelItem(17));
    EXPECT_EQ(engineRow(), 17);

    // Enter opens the current row (as a double click on it), Delete asks the engine to delete.
    script->clearLog();
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClick(view(), Qt::Key_Delete);
    std::vector<ENGINE_UI_EVENT> events = script->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ENGINE_EVENT_LIST_DBLCLK);
    EXPECT_EQ(events[0].data.row, 17);
    EXPECT_EQ(events[1].kind, ENGINE_EVENT_SHORTCUT_KEY);
    EXPECT_EQ(events[1].dialogId, ENGINE_KEY_DELETE);
}

TEST_F(MainListKeysTest, ADefinitionsSelectionIsTheEnginesOwnAndIsNotEchoed) {
    ASSERT_TRUE(startWithNames());
    deliverNow(ENGINE_MSG_LIST_DEFINE, [this] {
        return script->list({{"Name", 160}}, {{{"C"}}, {{"B"}, ENGINE_IMAGE_ENTRY, true}, {{"A"}}});
    });
    EXPECT_EQ(currentRow(), 1);
    EXPECT_EQ(list()->state().selectedRow(), 1);
    EXPECT_TRUE(script->events().empty());
}

TEST_F(MainListKeysTest, TheSortColumnShowsTheIndicatorInTheShownDirection) {
    ASSERT_TRUE(startWithNames());
    QHeaderView* header = view()->header();
    EXPECT_FALSE(header->isSortIndicatorShown());
    // The engine answers each column click with the rows sorted one way, then the other.
    struct Case {
        std::vector<std::string> shown; // top to bottom
        Qt::SortOrder order;
    } cases[] = {
        {{"Adams", "baker", "Clark", "Davis"}, Qt::AscendingOrder},
        {{"Davis", "Clark", "baker", "Adams"}, Qt::DescendingOrder},
        // Groups sort apart from entries: the list turns once where the kinds meet.
        {{"G01", "G02", "#01", "#02", "#03"}, Qt::AscendingOrder},
    };
    for (const Case& c : cases) {
        script->onRequest = [this, &c](const Request& r) {
            if (r.code == ENGINE_REQ_UI_EVENT && r.event.kind == ENGINE_EVENT_COLUMN_CLICK) {
                std::vector<Row> rows;
                for (auto it = c.shown.rbegin(); it != c.shown.rend(); ++it) {
                    rows.push_back({{*it, "x"}});
                }
                script->reply(ENGINE_MSG_LIST_DEFINE,
                              script->list({{"Name", 160}, {"Value", 90}}, rows));
            }
            return 1;
        };
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, 5));
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), 0);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order) << c.shown.front();
    }
    // Other columns: the indicator goes with the columns.
    deliverNow(ENGINE_MSG_LIST_DEFINE, [this] { return script->list({{"Other", 100}}, {}); });
    EXPECT_FALSE(header->isSortIndicatorShown());
}

} // namespace shelltest
