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
        const QFontMetrics metrics(View()->font());
        int end = 0;
        for (QTreeWidgetItemIterator it(View()); *it; ++it) {
            if (!(*it)->isHidden() && View()->visualItemRect(*it).isValid()) {
                end = std::max(end, View()->visualItemRect(*it).left() +
                                        metrics.horizontalAdvance((*it)->text(0)));
            }
        }
        return end;
    }
};

TEST_F(VelmoraDesktop, TheValueColumnStaysAndASelectedLabelTakesTheSelectionColours) {
    ASSERT_TRUE(Start(DirectLine()));
    Frame()->resize(560, 720);
    ASSERT_TRUE(testsupport::activate(Frame()));
    QHeaderView* header = View()->header();
    const int valueColumn = header->sectionSize(0);

    // Open "Network" with a real click on its row and the Right key; the column stays.
    QTreeWidgetItem* network = View()->topLevelItem(1);
    ASSERT_EQ(network->text(0), "Network");
    ASSERT_TRUE(testsupport::clickAt(View()->viewport(), View()->visualItemRect(network).center()));
    ASSERT_TRUE(WaitFor([&] { return View()->currentItem() == network; }));
    ASSERT_TRUE(testsupport::pressKeys({"Right"}));
    ASSERT_TRUE(WaitFor([&] { return network->isExpanded(); }));
    EXPECT_EQ(header->sectionSize(0), valueColumn) << "the value column moved when a group opened";
    // The whole menu open: the longest label ends a fixed gap before the value column.
    View()->expandAll();
    QCoreApplication::processEvents();
    const int gap = valueColumn - longestLabelEnd();
    EXPECT_GE(gap, MenuView::kValueGap - 6);
    EXPECT_LE(gap, MenuView::kValueGap + 6);
    EXPECT_EQ(header->sectionSize(0), valueColumn);

    // A real click selects "Network mode", whose value is a label only: the selection bar shows
    // through the label.
    QTreeWidgetItem* mode = View()->ItemOfRow(RowOf("Network mode"));
    ASSERT_NE(mode, nullptr);
    View()->scrollToItem(mode);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::clickAt(View()->viewport(), View()->visualItemRect(mode).center()));
    ASSERT_TRUE(WaitFor([&] { return View()->currentItem() == mode; }));
    StaticTextEx* label = View()->LabelOf(RowOf("Network mode"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->Selected());
    QCoreApplication::processEvents();
    const QImage view = View()->grab().toImage();
    const qreal ratio = view.devicePixelRatio();
    // A point of the label right of its text.
    const QPoint inLabel =
        label->mapTo(View(), QPoint(label->width() - 2, label->height() / 2)) * ratio;
    const QColor shown = view.pixelColor(inLabel);
    const QColor bar = View()->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_LT(std::abs(shown.red() - bar.red()) + std::abs(shown.green() - bar.green()) +
                  std::abs(shown.blue() - bar.blue()),
              60)
        << shown.name().toStdString() << " against the bar's " << bar.name().toStdString();
    EXPECT_TRUE(SaveScreenshot(Frame(), "desktop-selected-label-" + testsupport::desktopScale()));
}

// Runs the tests above on a desktop of their own, at each scale.
TEST(VelmoraDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("VelmoraDesktop.*");
}

} // namespace
} // namespace velmora::app::test
