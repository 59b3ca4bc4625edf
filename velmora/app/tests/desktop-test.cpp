// The menu-setting program on a real desktop (Xvfb with a window manager) at 100 % and 200 %
// scale, driven by real clicks: a selected item's value label shows the selection bar, not a box
// of its own, and the value column keeps its place a fixed gap after the longest label of the
// whole menu when a group opens. Screenshots go under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <QHeaderView>

#include "app-fixture.h"
#include "item-widgets.h"
#include "testsupport/desktop-steps.h"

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

// Runs the tests above on a desktop of their own, at each scale.
TEST(VelmoraDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("VelmoraDesktop.*");
}

} // namespace
} // namespace velmora::app::test
