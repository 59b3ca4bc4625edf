// The menu-setting program on a real desktop (Xvfb with a window manager) at 100 % and 200 %
// scale, driven by real clicks: a selected item's value label shows the selection bar, not a box
// of its own, and the value column keeps its place a fixed gap after the longest label of the
// whole menu when a group opens. Screenshots go under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <QHeaderView>

#include "app-fixture.h"
#include "dialogs.h"
#include "item-widgets.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/menu-keys.h"

#include <QMenuBar>
#include <QTimer>
#include <QWindow>

namespace velmora::app::test {
namespace {

class VelmoraDesktop : public AppFixture {
protected:
    void SetUp() override {
        if (testsupport::desktopScale().empty()) {
            GTEST_SKIP() << "runs on a desktop, started by VelmoraDesktopRuns";
        }
    }
    // The rightmost end of a label text of the rows shown.
    int longestLabelEnd() const {
        const QFontMetrics metrics(view()->font());
        int end = 0;
        for (QTreeWidgetItemIterator it(view()); *it; ++it) {
            if (!(*it)->isHidden() && view()->visualItemRect(*it).isValid()) {
                end = std::max(end, view()->visualItemRect(*it).left() +
                                        metrics.horizontalAdvance((*it)->text(0)));
            }
        }
        return end;
    }
};

TEST_F(VelmoraDesktop, TheValueColumnStaysAndASelectedLabelTakesTheSelectionColours) {
    ASSERT_TRUE(start(directLine()));
    frame()->resize(560, 720);
    ASSERT_TRUE(testsupport::activate(frame()));
    QHeaderView* header = view()->header();
    const int valueColumn = header->sectionSize(0);

    // Open "Network" with a real click on its row and the Right key; the column stays.
    QTreeWidgetItem* network = view()->topLevelItem(1);
    ASSERT_EQ(network->text(0), "Network");
    ASSERT_TRUE(testsupport::clickAt(view()->viewport(), view()->visualItemRect(network).center()));
    ASSERT_TRUE(waitFor([&] { return view()->currentItem() == network; }));
    ASSERT_TRUE(testsupport::pressKeys({"Right"}));
    ASSERT_TRUE(waitFor([&] { return network->isExpanded(); }));
    EXPECT_EQ(header->sectionSize(0), valueColumn) << "the value column moved when a group opened";
    // The whole menu open: the longest label ends a fixed gap before the value column.
    view()->expandAll();
    QCoreApplication::processEvents();
    const int gap = valueColumn - longestLabelEnd();
    EXPECT_GE(gap, MenuView::kValueGap - 6);
    EXPECT_LE(gap, MenuView::kValueGap + 6);
    EXPECT_EQ(header->sectionSize(0), valueColumn);

    // A real click selects "Network mode", whose value is a label only: the selection bar shows
    // through the label.
    QTreeWidgetItem* mode = view()->itemOfRow(rowOf("Network mode"));
    ASSERT_NE(mode, nullptr);
    view()->scrollToItem(mode);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::clickAt(view()->viewport(), view()->visualItemRect(mode).center()));
    ASSERT_TRUE(waitFor([&] { return view()->currentItem() == mode; }));
    StaticTextEx* label = view()->labelOf(rowOf("Network mode"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->selected());
    QCoreApplication::processEvents();
    const QImage picture = view()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // A point of the label right of its text.
    const QPoint inLabel =
        label->mapTo(view(), QPoint(label->width() - 2, label->height() / 2)) * ratio;
    const QColor shown = picture.pixelColor(inLabel);
    const QColor bar = view()->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_LT(std::abs(shown.red() - bar.red()) + std::abs(shown.green() - bar.green()) +
                  std::abs(shown.blue() - bar.blue()),
              60)
        << shown.name().toStdString() << " against the bar's " << bar.name().toStdString();
    EXPECT_TRUE(saveScreenshot(frame(), "desktop-selected-label-" + testsupport::desktopScale()));
}

// Sees the progress box as it shows: the window must be on the screen, and the printer not yet
// asked.
class ProgressBoxWatch : public QObject {
public:
    explicit ProgressBoxWatch(testsupport::Devsim& printer) : m_printer(printer) {
        qApp->installEventFilter(this);
    }
    ~ProgressBoxWatch() override { qApp->removeEventFilter(this); }
    bool seen = false;
    bool askedBefore = true;
    bool boxOverWindow = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<ProgressBox*>(watched);
        if (!seen && box && event->type() == QEvent::Show) {
            seen = true;
            QWidget* window = box->parentWidget();
            const bool exposed =
                window && window->windowHandle() && window->windowHandle()->isExposed();
            askedBefore = !exposed || !m_printer.history().empty();
            boxOverWindow = window && window->geometry().contains(box->geometry().center());
            if (window) {
                saveScreenshot(window, "desktop-start-" + testsupport::desktopScale());
            }
        }
        return false;
    }

private:
    testsupport::Devsim& m_printer;
};

TEST_F(VelmoraDesktop, TheWindowShowsBeforeThePrinterIsAskedAndItsKeysWork) {
    ProgressBoxWatch watch(devsim());
    ASSERT_TRUE(start(directLine()));
    const bool seen = watch.seen;
    const bool askedBefore = watch.askedBefore;
    const bool boxOverWindow = watch.boxOverWindow;
    EXPECT_TRUE(seen) << "the window and the progress box were shown";
    EXPECT_FALSE(askedBefore) << "the printer was asked before the window showed";
    EXPECT_TRUE(boxOverWindow);
    EXPECT_EQ(testsupport::repeatedAccessKeys(frame()->menuBar()), std::vector<std::string>{});

    frame()->resize(560, 720);
    ASSERT_TRUE(testsupport::activate(frame()));
    // A read-only address stands over the selection bar in the text colour, not faint.
    QTreeWidgetItem* network = view()->topLevelItem(1);
    network->setExpanded(true);
    QTreeWidgetItem* address = view()->itemOfRow(rowOf("IP address"));
    ASSERT_NE(address, nullptr);
    view()->scrollToItem(address);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::clickAt(view()->viewport(), view()->visualItemRect(address).center()));
    ASSERT_TRUE(waitFor([&] { return view()->currentItem() == address; }));
    QWidget* editor = view()->editorOf(rowOf("IP address"));
    ASSERT_TRUE(waitFor([&] { return editor && editor->isVisible(); }));
    QCoreApplication::processEvents();
    const QImage shown = editor->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
        }
    }
    EXPECT_LT(darkest, 100) << "the address is drawn in a strong colour";
    EXPECT_TRUE(
        saveScreenshot(frame(), "desktop-read-only-address-" + testsupport::desktopScale()));

    // F1 opens the item help; Ctrl+Q (File > Exit) closes the window.
    ui.clear();
    ASSERT_TRUE(testsupport::pressKeys({"F1"}));
    ASSERT_TRUE(waitFor([&] { return ui.helpPages().size() == 1; }));
    ASSERT_TRUE(testsupport::pressKeys({"ctrl+q"}));
    EXPECT_TRUE(waitFor([&] { return !frame()->isVisible(); })) << "Ctrl+Q closes the window";
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(VelmoraDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("VelmoraDesktop.*");
}

} // namespace
} // namespace velmora::app::test
