/*
 * Checks that two key positions count as equal only when their keys match in every linked search
 * area, case included, and that an empty list of areas counts as equal.
 */
#include "racedb/field_placement.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SameSearchKeys, ComparesEveryAreaExactly) {
    SearchArea first, second;
    first.searchLength = 3;
    second.searchLength = 2;
    allocSearchArea(first, 3);
    allocSearchArea(second, 3);
    first.next = &second;
    std::memcpy(first.keys.data(), "ABCABCabc", 9);
    // Keys lie end to end, searchLength bytes each: xx, xx, yy.
    std::memcpy(second.keys.data(), "xxxxyy", 6);
    EXPECT_TRUE(sameSearchKeys(&first, 0, 1));
    EXPECT_FALSE(sameSearchKeys(&first, 0, 2));  // case differs
    EXPECT_FALSE(sameSearchKeys(&second, 0, 2));
    EXPECT_TRUE(sameSearchKeys(nullptr, 0, 2));
}

}  // namespace
