#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A search area holding one key per record.
SearchArea areaOf(const std::vector<std::string>& keys, int length) {
    SearchArea area;
    area.searchLength = length;
    allocSearchArea(area, static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string key = keys[i];
        key.resize(static_cast<size_t>(length), ' ');
        std::memcpy(area.key(static_cast<int>(i)), key.data(), key.size());
    }
    return area;
}

std::vector<int> identity(size_t n) {
    std::vector<int> index(n);
    for (size_t i = 0; i < n; ++i) index[i] = static_cast<int>(i);
    return index;
}

TEST(MergeSort, StableInBothDirections) {
    SearchArea area = areaOf({"B", "A", "B", "", "A", "", "C"}, 2);
    std::vector<int> index = identity(7);
    sortByKeyText(&area, index.data(), 7, false);
    EXPECT_EQ(index, (std::vector<int>{3, 5, 1, 4, 0, 2, 6}));
    index = identity(7);
    sortByKeyText(&area, index.data(), 7, true);
    EXPECT_EQ(index, (std::vector<int>{6, 0, 2, 1, 4, 3, 5}));
    index = identity(7);
    sortByTextBlanksLast(&area, index.data(), 7, true);
    EXPECT_EQ(index, (std::vector<int>{6, 0, 2, 1, 4, 3, 5}));
    index = identity(7);
    sortByTextBlanksLast(&area, index.data(), 7, false);
    EXPECT_EQ(index, (std::vector<int>{1, 4, 0, 2, 6, 3, 5}));

    int one[] = {7};
    sortInts(one, 1, false);
    sortInts(one, 0, false);
    EXPECT_EQ(one[0], 7);
}

// Sorting by key text gives, for every kind of key, the stable order of the collation
// compare, whichever way it sorts.
TEST(MergeSort, KeyTextSortFollowsTheCollationStably) {
    struct Case {
        const char* name;
        std::string_view alphabet;
        int length;
    };
    static const Case cases[] = {
        {"bibs of digits and blanks", " 0123456789", 5},
        {"bibs of one character", " 19", 1},
        {"short bibs, many alike", " 12", 3},
        {"capitals, digits and blanks", " 09AZMB", 6},
        {"longer than six", " 0189AZ", 7},
        {"lower case letters", " 0aAbB", 4},
        {"punctuation", " -'.09A", 6},
        {"accented and NUL bytes", std::string_view(" A\xC9\xE9\0", 5), 3},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string alphabet(c.alphabet);
        std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
        std::vector<std::string> keys;
        for (int i = 0; i < 3000; ++i) {
            std::string key;
            for (int j = 0; j < c.length; ++j) key += alphabet[pick(random)];
            keys.push_back(key);
        }
        SearchArea area = areaOf(keys, c.length);
        for (bool descending : {false, true}) {
            // Record numbers in a shuffled order: equal keys must keep it.
            std::vector<int> index = identity(keys.size());
            std::shuffle(index.begin(), index.end(), random);
            std::vector<int> expected = index;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                int r = compareKeyTexts(area.key(a), area.key(b), c.length);
                return descending ? r > 0 : r < 0;
            });
            sortByKeyText(&area, index.data(), static_cast<int>(index.size()), descending);
            EXPECT_EQ(index, expected) << (descending ? "descending" : "ascending");
            // Keys already in order stay as they are; one pair out of order is put back.
            sortByKeyText(&area, index.data(), static_cast<int>(index.size()), descending);
            EXPECT_EQ(index, expected) << "sorted again";
            for (size_t i = 0; i + 1 < index.size(); ++i) {
                if (compareKeyTexts(area.key(index[i]), area.key(index[i + 1]), c.length) == 0) continue;
                std::swap(index[i], index[i + 1]);
                break;
            }
            sortByKeyText(&area, index.data(), static_cast<int>(index.size()), descending);
            EXPECT_EQ(index, expected) << "one pair out of order";
        }
    }
}

// Keys whose bytes are in order although the collation orders them the other way: the sort
// does not take them as sorted already.
TEST(MergeSort, KeysInByteOrderAreSortedByTheCollation) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // in byte order, the second collating first
        int length;
    };
    const Case cases[] = {
        {"a small letter after a capital", {"B", "a"}, 1},
        {"a hyphen counts last", {"A-B", "AA"}, 3},
        {"an accented capital", {"F", "\xC9"}, 1},
        {"a small letter in a long key", {"RUNNER NUMBER B", "RUNNER NUMBER a"}, 15},
        {"a hyphen in a long key", {"12345-7890", "123456789 "}, 10},
        {"a small letter in the eighth place", {"1234567B", "1234567a"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchArea area = areaOf(c.keys, c.length);
        std::vector<int> index{0, 1};
        sortByKeyText(&area, index.data(), 2, false);
        EXPECT_EQ(index, (std::vector<int>{1, 0}));
    }
    // Plain keys out of order by their first bytes, in order by their last ones.
    for (int length : {2, 5, 8}) {
        SCOPED_TRACE(length);
        std::string later(static_cast<size_t>(length), '1'), earlier = later;
        later.front() = '2';
        earlier.back() = '2';
        SearchArea area = areaOf({later, earlier}, length);
        std::vector<int> index{0, 1};
        sortByKeyText(&area, index.data(), 2, false);
        EXPECT_EQ(index, (std::vector<int>{1, 0}));
    }
    // Keys longer than eight plain characters in order are left so, and put in order.
    SearchArea area = areaOf({"RUNNER 0010", "RUNNER 0002", "RUNNER 0100"}, 11);
    std::vector<int> index{1, 0, 2};
    sortByKeyText(&area, index.data(), 3, false);
    EXPECT_EQ(index, (std::vector<int>{1, 0, 2}));
    index = {0, 1, 2};
    sortByKeyText(&area, index.data(), 3, false);
    EXPECT_EQ(index, (std::vector<int>{1, 0, 2}));
}

TEST(MergeSort, SortKeyLists) {
    SearchArea first = areaOf({"B", "", "A", "", "B"}, 1);
    SearchArea second = areaOf({"2", "1", "9", "3", "1"}, 1);
    SortKey key{nullptr, &first, nullptr, 1, true, true};
    std::vector<int> index = identity(5);
    // One descending blanks-last key alone sorts ascending, blanks last.
    sortByKeys(&key, index.data(), 5, nullptr, false);
    EXPECT_EQ(index, (std::vector<int>{2, 0, 4, 1, 3}));
    // Followed by a second key: descending, blanks first.
    SortKey next{nullptr, &second, nullptr, 1, false, false};
    key.next = &next;
    index = identity(5);
    sortByKeys(&key, index.data(), 5, nullptr, false);
    EXPECT_EQ(index, (std::vector<int>{1, 3, 4, 0, 2}));
    // Every key blanks-last: descending only between non-blank keys.
    index = identity(5);
    sortByKeysBlanksLast(&key, index.data(), 5, nullptr, false);
    EXPECT_EQ(index, (std::vector<int>{4, 0, 2, 1, 3}));
    // Tie keys decide among equal keys.
    SortKey only{nullptr, &first, nullptr, 1, false, false};
    int ties[] = {5, 0, 0, 0, 1};
    index = identity(5);
    sortByKeys(&only, index.data(), 5, ties, false);
    EXPECT_EQ(index, (std::vector<int>{1, 3, 2, 4, 0}));
    // Keys of their own, not an area's.
    const char own[] = "zyx";
    SortKey ownKey{nullptr, nullptr, own, 1, false, false};
    index = identity(3);
    sortByKeys(&ownKey, index.data(), 3, nullptr, false);
    EXPECT_EQ(index, (std::vector<int>{2, 1, 0}));
}

TEST(MergeSort, Numbers) {
    double values[] = {0.3, 0.1 + 0.2, 0.2, 0.3};
    sortDoubles(values, 4, false);
    EXPECT_EQ(values[0], 0.2);
    EXPECT_EQ(values[1], 0.3);  // equal within the epsilon: input order kept
    EXPECT_EQ(values[2], 0.1 + 0.2);
    int keys[] = {30, 10, 20, 10};
    int index[] = {0, 1, 2, 3};
    sortByIntKeys(keys, index, 4, true);
    EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{0, 2, 1, 3}));
    double doubles[] = {2.5, -1.0, 2.5};
    int order[] = {0, 1, 2};
    sortByDoubleKeys(doubles, order, 3);
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 0, 2}));
}

TEST(MergeSort, KeyTextCollation) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"abe", "Zoe", -1},     // letters before case
        {"ab", "AB", -1},       // lower case first when all else is equal
        {"coop", "co-op", -1},  // the hyphen counts last
        {"co-op", "cop", -1},
        {"O'NEIL", "ONEAL", 1},     // the apostrophe is ignored at first
        {"  17", " 101", -1},       // blanks before digits
        {"9", "A", -1},             // digits before letters
        {"\xE9tienne", "Eva", -1},  // an accented letter sorts with its letter
        {"Etienne", "\xC9tienne", -1},
        {"same", "same", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        int length = static_cast<int>(std::max(std::strlen(c.a), std::strlen(c.b)));
        std::string a(c.a), b(c.b);
        a.resize(static_cast<size_t>(length), '\0');
        b.resize(static_cast<size_t>(length), '\0');
        EXPECT_EQ(compareKeyTexts(a.data(), b.data(), length), c.want);
        EXPECT_EQ(compareKeyTexts(b.data(), a.data(), length), -c.want);
    }
}

}  // namespace
