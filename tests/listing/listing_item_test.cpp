/*
 * Checks how a listing's file name breaks up into a display name, a sort digit and a colour, and
 * how compare orders listings by those parts. A table of names goes through the constructor and
 * the getters; a mixed list then goes through a sort. Names with a digit come first, and case and
 * colour play no part in the order.
 */
#include "listing/listing_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ListingItem, NamePartsGiveDisplayNameDigitAndColour) {
    struct Case {
        const char* file;
        const char* name;
        char digit;
        char color;
    } cases[] = {
        {"Results.lst", "Results", ' ', ' '},
        {"Results.G.lst", "Results", ' ', 'G'},
        {"Results.3.G.lst", "Results", '3', 'G'},
        {"Overall.12.Red.lst", "Overall", '1', 'R'},
        {"Results.0.R.lst", "Results", '0', 'R'},
        {"Awards.4.lst", "Awards", '4', ' '},
        {"Awards.l.lst", "Awards", ' ', ' '},
        {"Awards..x.LST", "Awards", ' ', 'x'},
        {"Plain", "Plain", ' ', ' '},
    };
    // A middle part counts by its first character: Overall.12.Red.lst gives digit 1 and colour R.
    // The l of Awards.l.lst gives neither.
    for (const Case& c : cases) {
        ListingItem item(c.file);
        EXPECT_EQ(item.getFileName(), c.file);
        EXPECT_EQ(item.getName(), c.name) << c.file;
        EXPECT_EQ(item.getSortDigit(), c.digit) << c.file;
        EXPECT_EQ(item.getColor(), c.color) << c.file;
        EXPECT_FALSE(item.isHighlighted());
    }
}

TEST(ListingItem, DigitsFirstThenNamesWithoutCase) {
    std::vector<ListingItem> items{ListingItem("b.lst"), ListingItem("A.2.lst"), ListingItem("c.1.lst"),
                                   ListingItem("a.lst"), ListingItem("z.0.lst")};
    std::stable_sort(items.begin(), items.end(),
                     [](const ListingItem& x, const ListingItem& y) { return x.compare(y) < 0; });
    std::vector<std::string> order;
    for (const ListingItem& item : items) order.push_back(item.getName());
    EXPECT_EQ(order, (std::vector<std::string>{"z", "c", "A", "a", "b"}));
    EXPECT_EQ(ListingItem("Ann.lst").compare(ListingItem("ANN.R.lst")), 0);
}

}  // namespace
