/*
 * Runs findText over one fixed text from a table of start offsets, directions and flags, and
 * compares the offset it returns with the expected one, npos standing for no match.
 */
#include "listing/listing_editing.h"

#include <gtest/gtest.h>

namespace {

// The editor's search over one text: where each search lands.
TEST(ListingEditing, FindTextLandsOnTheNextOrPreviousPlace) {
    // Offsets: "Beta" 0, "beta" 5, the line break 9, "betamax" 10, "beta_x" 18, "x.beta" 25 with
    // its "beta" at 27; the size is 31.
    constexpr std::string_view kText = "Beta beta\nbetamax beta_x x.beta";
    constexpr size_t kNone = std::string_view::npos;
    struct Case {
        const char* name;
        const char* what;
        // Going down, a match may begin at from; going up, it must end by from. The "beta" at 5
        // ends at 9, so from 9 finds it and from 8 falls back to 0.
        size_t from;
        bool down, matchCase, wholeWord;
        size_t found;
    } const cases[] = {
        {"down from the start, any case", "beta", 0, true, false, false, 0},
        {"down from inside the first", "beta", 1, true, false, false, 5},
        {"down, case counts", "Beta", 1, true, true, false, kNone},
        {"down, inside a longer word", "beta", 6, true, false, false, 10},
        {"down, whole words skip betamax and beta_x", "beta", 6, true, false, true, 27},
        {"down from the end", "beta", kText.size(), true, false, false, kNone},
        {"up: a place that ends at from", "beta", 9, false, false, false, 5},
        {"up: one short of the end goes further back", "beta", 8, false, false, false, 0},
        {"up from before any place", "beta", 3, false, false, false, kNone},
        {"up from past the end", "x.beta", 1000, false, false, false, 25},
        {"longer than the text", "beta beta beta beta beta beta beta", 0, true, false, false, kNone},
        {"nothing to look for", "", 0, true, false, false, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findText(kText, c.what, c.from, c.down, c.matchCase, c.wholeWord), c.found);
    }
}

}  // namespace
