/*
 * Spot-checks nine entries of the color table, comparing red, green and blue separately and naming
 * the entry's number on a mismatch.
 */
#include "ui/base/color_table.h"

#include <gtest/gtest.h>

namespace {

TEST(NameTables, ColorTableEntries) {
    // Stops the test before any lookup if the size differs, since the cases index up to 19.
    ASSERT_EQ(colorTableSize, 20);
    struct Case {
        int number;
        int red, green, blue;
    };
    static const Case cases[] = {
        {0, 0, 0, 0},       {1, 0, 0, 255},     {3, 0, 255, 255}, {4, 255, 0, 0},   {7, 255, 255, 255},
        {9, 128, 128, 128}, {16, 255, 128, 51}, {18, 2, 3, 125},  {19, 102, 51, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorTable[c.number].red, c.red) << c.number;
        EXPECT_EQ(colorTable[c.number].green, c.green) << c.number;
        EXPECT_EQ(colorTable[c.number].blue, c.blue) << c.number;
    }
}

}  // namespace
