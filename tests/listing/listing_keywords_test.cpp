/*
 * Checks the fixed table of listing keywords and the lookup in it. The tests pin the table's size,
 * its value flags, the form of its names and the position of chosen entries, since
 * findListingKeyword answers with a position, or with -1 for an unknown keyword. Two helpers
 * compare names without case on their own, apart from the lookup under test.
 */
#include "listing/listing_keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// toupper is undefined for negative values other than EOF, so a char goes through unsigned char
// first; a byte such as 0xC9 could otherwise arrive as negative.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The names that begin with the typed text, in table order, compared without case.
std::vector<std::string> namesStartingWith(const std::string& typed) {
    std::vector<std::string> found;
    for (int i = 0; i < listingKeywordCount; ++i) {
        const std::string name = listingKeywords[i].name;
        if (name.size() >= typed.size() && upper(name.substr(0, typed.size())) == upper(typed)) found.push_back(name);
    }
    return found;
}

TEST(ListingKeywords, TableHasItsSizeAndValueFlags) {
    ASSERT_EQ(listingKeywordCount, 334);
    // The count and the real array must agree, as several loops here index the table up to the
    // count.
    EXPECT_EQ(std::size(listingKeywords), 334u);
    int withValue = 0;
    for (const ListingKeyword& keyword : listingKeywords) {
        ASSERT_TRUE(keyword.takesValue == 0 || keyword.takesValue == 1) << keyword.name;
        withValue += keyword.takesValue;
    }
    EXPECT_EQ(withValue, 252);
    EXPECT_EQ(listingKeywordCount - withValue, 82);
}

TEST(ListingKeywords, NamesAreDistinctWithoutCaseAndFitTheKeywordField) {
    std::set<std::string> seen;
    for (int i = 0; i < listingKeywordCount; ++i) {
        const char* name = listingKeywords[i].name;
        ASSERT_NE(name, nullptr) << i;
        // A keyword has the first 20 columns of a listing line to itself, so 19 characters leave
        // one blank before the value.
        EXPECT_LE(std::strlen(name), 19u) << name;
        EXPECT_TRUE(seen.insert(upper(name)).second) << "duplicate " << name;
        if (name[0] != '.' && i != 333) {
            EXPECT_EQ(upper(name), name) << "not upper case: " << name;
        }
    }
}

TEST(ListingKeywords, EntriesKeepTheirNumbers) {
    // A number is a position in the table. A new entry in the middle moves the ones after it and
    // makes this test fail, so the samples run from the first entry to the last.
    struct Case {
        int number;
        const char* name;
        int takesValue;
    };
    static const Case cases[] = {
        {0, "PAGE LENGTH", 1},
        {1, "HEADER", 0},
        {9, "PRINTER CONTROL", 1},
        {18, "STOP", 0},
        {54, "MESSAGE", 1},
        {99, "RACE INFORMATION", 1},
        {137, "USAT&F", 1},
        {193, "FTP", 1},
        {209, "NOT", 1},
        {238, "GE NUMBER OF LAPS", 1},
        {289, "SYNC TO RACE.INI", 0},
        {291, "SUPPRESS POP-UP", 0},
        {299, "RESULTSRACEID", 1},
        {306, ".end of header", 0},
        {307, ".end of footer", 0},
        {308, ".include", 1},
        {309, "UNREGISTERED NUMBER", 1},
        {325, "TEST SITE", 0},
        {332, "RESULTS FONT COLOR", 1},
        {333, "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(listingKeywords[c.number].name, c.name) << c.number;
        EXPECT_EQ(listingKeywords[c.number].takesValue, c.takesValue) << c.name;
    }
}

TEST(ListingKeywords, OnlyTheFullStopKeywordsAreLowerCase) {
    std::vector<int> lower;
    for (int i = 0; i < listingKeywordCount; ++i)
        if (listingKeywords[i].name[0] == '.') lower.push_back(i);
    EXPECT_EQ(lower, (std::vector<int>{306, 307, 308}));
}

TEST(ListingKeywords, LookupFindsTheFirstEntryWithoutCase) {
    struct Case {
        const char* keyword;
        int number;
    };
    static const Case cases[] = {
        {"PAGE LENGTH", 0},
        {"page length", 0},
        {"Page Length", 0},
        {"FTP", 193},
        {"ftp user", 194},
        {"Sort", 5},
        {"SORT UP", 67},
        {"DIVIDE BY", 268},
        {"DIVIDE", 269},
        {".END OF HEADER", 306},
        {".End Of Footer", 307},
        {".INCLUDE", 308},
        {"usat&f age msg", 139},
        {"sync to race.ini", 289},
        {"results font color", 332},
    };
    // Names match as a whole: DIVIDE BY is 268 and DIVIDE is 269, and neither is taken for the
    // other although one begins with the other.
    for (const Case& c : cases) EXPECT_EQ(findListingKeyword(c.keyword), c.number) << c.keyword;
}

TEST(ListingKeywords, LookupRefusesUnknownAndPartialKeywords) {
    // Blanks at either end count, as do missing letters; nothing is trimmed or completed. The last
    // keyword starts with a byte above 127, which must simply fail to match.
    for (const char* keyword :
         {"", "PAGE LENGT", "PAGE LENGTH ", " PAGE LENGTH", "PAGELENGTH", "RESULTS FONT COLORS", "INCLUDE", "\xC9VENT"})
        EXPECT_EQ(findListingKeyword(keyword), -1) << '"' << keyword << '"';
}

TEST(ListingKeywords, TypedPrefixFindsCandidatesInTableOrder) {
    EXPECT_EQ(namesStartingWith("FTP"), (std::vector<std::string>{"FTP", "FTP USER", "FTP PASSWORD", "FTP CD",
                                                                  "FTP PUT", "FTP LOOP", "FTP CLOSE"}));
    EXPECT_EQ(namesStartingWith("ftp u"), (std::vector<std::string>{"FTP USER"}));
    EXPECT_EQ(listingKeywords[findListingKeyword("FTP USER")].takesValue, 1);
}

}  // namespace
