// The main window's saved placement: where it opens and when it is written.
#include <gtest/gtest.h>

#include "placement.h"

namespace shelltest {

using shell::StoredPlacement;

TEST(ShellPlacement, WhereTheWindowOpens) {
    struct Case {
        StoredPlacement stored;
        QSize display;
        QRect expected;
    } cases[] = {
        // No file: centred, 600 x 600.
        {{}, {1024, 768}, {212, 84, 600, 600}},
        // Moved to the left edge: centred horizontally, the top kept.
        {{0, 50, 600, 600}, {1024, 768}, {212, 50, 600, 600}},
        // Wider than the display: centred (0 after the negative result) and shrunk.
        {{30, 40, 1200, 500}, {800, 600}, {0, 40, 800, 500}},
        // A saved place that fits is kept.
        {{20, 30, 640, 480}, {1024, 768}, {20, 30, 640, 480}},
        // Past the bottom edge: centred vertically.
        {{20, 500, 640, 480}, {1024, 768}, {20, 144, 640, 480}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::placeWindow(c.stored, c.display), c.expected)
            << c.stored.left << "," << c.stored.top;
    }
}

TEST(ShellPlacement, AnUnchangedCentredWindowWritesNothing) {
    StoredPlacement stored;
    QSize display(1024, 768);
    QRect shown = shell::placeWindow(stored, display);
    EXPECT_FALSE(shell::placementToSave(stored, shown, display).has_value());

    auto moved = shell::placementToSave(stored, shown.translated(10, 0), display);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->left, 222);
    EXPECT_EQ(moved->top, 84);

    auto empty = shell::placementToSave(stored, QRect(5, 6, 0, 0), display);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->width, 600);
    EXPECT_EQ(empty->height, 600);
}

} // namespace shelltest
