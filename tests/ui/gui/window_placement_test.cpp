/*
 * Checks how a saved window rectangle is pulled onto the screen and how a placement and its
 * maximized flag survive being stored. A table of rectangles is run through correctWindowPlacement
 * in memory, while the second test writes through the settings and reads back. That second test
 * needs a store without a saved flag at its start.
 */
#include "ui/base/window_placement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* name;
    int left, top, width, height;
    // On a 1920 wide screen, left 1500 with width 800 ends at 2300, so left becomes 1920 - 800 =
    // 1120 and the size stays. A size is cut only when it exceeds the screen, and that edge then
    // starts at 0.
    int wantLeft, wantTop, wantWidth, wantHeight;
};

// Screen 1920 x 1080.
const PlacementCase kPlacements[] = {
    {"inside stays", 100, 50, 800, 600, 100, 50, 800, 600},
    {"left edge below 0", -50, 10, 800, 600, 0, 10, 800, 600},
    {"right edge past the screen", 1500, 10, 800, 600, 1120, 10, 800, 600},
    {"top below 0 whatever the left", -300, -20, 800, 600, 0, 0, 800, 600},
    {"taller than the screen", 10, 200, 800, 2000, 10, 0, 800, 1080},
    {"wider than the screen", 10, 10, 3000, 600, 0, 10, 1920, 600},
};

TEST(WindowPlacement, SavedPlacementIsPulledOntoTheScreen) {
    for (const auto& c : kPlacements) {
        WindowAttr a;
        a.left() = c.left;
        a.top() = c.top;
        a.width() = c.width;
        a.height() = c.height;
        correctWindowPlacement(a, 1920, 1080);
        EXPECT_EQ(a.left(), c.wantLeft) << c.name;
        EXPECT_EQ(a.top(), c.wantTop) << c.name;
        EXPECT_EQ(a.width(), c.wantWidth) << c.name;
        EXPECT_EQ(a.height(), c.wantHeight) << c.name;
    }
}

TEST(WindowPlacement, MaximizedUnlessSavedAsZero) {
    EXPECT_TRUE(readStartMaximized());
    WindowAttr a;
    a.left() = 5;
    a.width() = 640;
    writeWindowPlacement(a, false);
    EXPECT_FALSE(readStartMaximized());
    WindowAttr back;
    ASSERT_TRUE(readWindowAttr(back));
    EXPECT_EQ(back.left(), 5);
    EXPECT_EQ(back.width(), 640);
}

}  // namespace
