/*
 * Checks two sets of fixed tables: the platform names with their lookups in both directions, and
 * the character sets built from short patterns. A platform's number is its index in the table. For
 * the character sets the whole content is compared, not just samples, so a character too many
 * fails as well as one missing.
 */
#include "core/char_sets.h"
#include "core/platform_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "RunSignUp" stands at both 10 and 17, which the lookups by name below have to deal with. Since
// the index is the number, a name inserted in the middle would renumber the ones after it.
TEST(PlatformNames, TableHasItsEntries) {
    ASSERT_EQ(platformNameCount, 23);
    EXPECT_STREQ(platformNames[0], "");
    EXPECT_STREQ(platformNames[1], "Active");
    EXPECT_STREQ(platformNames[8], "Pellmark");
    EXPECT_STREQ(platformNames[10], "RunSignUp");
    EXPECT_STREQ(platformNames[16], "imATHLETE");
    EXPECT_STREQ(platformNames[17], "RunSignUp");
    EXPECT_STREQ(platformNames[19], "MyLaps");
    EXPECT_STREQ(platformNames[22], "ESEO");
}

TEST(PlatformNames, NumberOfName) {
    struct Case {
        const char* name;
        int number;
    };
    // The shared name gives 17, even when the text passed is entry 10 itself. Names must match
    // exactly, in case and in blanks; an unknown one gives 0, the same number as the empty name.
    static const Case cases[] = {
        {platformNames[10], 17}, {"RunSignUp", 17}, {"", 0},        {"Active", 1},
        {"ActiveWorks", 2},      {"Pellmark", 8},   {"TFRRS", 18},  {"ESEO", 22},
        {"runsignup", 0},        {"RUNSIGNUP", 0},  {"Nowhere", 0}, {"Active ", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(getPlatformNumber(c.name), c.number) << '"' << c.name << '"';
}

TEST(PlatformNames, NameOfNumber) {
    // Both numbers give the same text, so only 17 survives the way from number to name and back.
    EXPECT_EQ(getPlatformName(17), platformNames[10]);
    EXPECT_EQ(getPlatformName(10), "RunSignUp");
    EXPECT_EQ(getPlatformName(0), "");
    EXPECT_EQ(getPlatformName(8), "Pellmark");
    EXPECT_EQ(getPlatformName(22), "ESEO");
    // The first number past the table and a negative one give an empty name instead of reading
    // outside it.
    EXPECT_EQ(getPlatformName(23), "");
    EXPECT_EQ(getPlatformName(-1), "");
    // Every name but the shared one comes back as its own number.
    for (int i = 0; i < platformNameCount; ++i) {
        if (i == 10) continue;
        EXPECT_EQ(getPlatformNumber(getPlatformName(i)), i) << i;
    }
}

// Lists the set in byte order, whatever the order in its pattern, so expected texts must be sorted
// the same way.
std::string members(const CharSet& set) {
    std::string out;
    for (int c = 0; c < 256; ++c)
        if (set.contains(static_cast<unsigned char>(c))) out += static_cast<char>(c);
    return out;
}

TEST(CharSets, DigitSetTakesTheRangeBetweenParenthesisAndFullStop) {
    // The range from ")" (0x29) to "." (0x2E) brings in the asterisk, plus, comma and hyphen.
    EXPECT_EQ(members(digitCharSet), " ()*+,-./0123456789:");
    for (char c : std::string("12:30.5(555) 010-9999")) EXPECT_TRUE(digitCharSet.contains(c)) << c;
    for (char c : std::string("aZ'_;")) EXPECT_FALSE(digitCharSet.contains(c)) << c;
    // The key check uses the pattern text, which has no asterisk, plus or comma.
    for (char c : std::string("*+,")) EXPECT_EQ(std::strchr(digitCharPattern, c), nullptr) << c;
}

TEST(CharSets, AlphaSetTakesLettersAndNamePunctuation) {
    // The four signs come first because their bytes are lower than those of the letters.
    std::string expected = " '-.";
    for (char c = 'A'; c <= 'Z'; ++c) expected += c;
    for (char c = 'a'; c <= 'z'; ++c) expected += c;
    EXPECT_EQ(members(alphaCharSet), expected);
    for (char c : std::string("O'Neil-Smith Jr.")) EXPECT_TRUE(alphaCharSet.contains(c)) << c;
    for (char c : std::string("09\xE9")) EXPECT_FALSE(alphaCharSet.contains(c)) << c;
}

TEST(CharSets, PatternRules) {
    struct Case {
        const char* pattern;
        const char* members;
    };
    static const Case cases[] = {
        {"-a", "-a"},                            // leading hyphen stands for itself
        {"a-", "-a"},                            // so does a trailing one
        {"a-c", "abc"}, {"a\\-c", "-ac"},        // an escaped hyphen makes no range
        {"\\\\", "\\"}, {"\xF0-\xFF", nullptr},  // ranges reach the top byte
    };
    for (const Case& c : cases) {
        // "a-" gives "-a" because members sorts by byte, not because the pattern is turned round.
        const std::string got = members(CharSet(c.pattern));
        if (c.members) {
            EXPECT_EQ(got, c.members) << c.pattern;
        } else {
            // A null members entry stands for the range 0xF0 to 0xFF, where counting 16 bytes is
            // enough.
            EXPECT_EQ(got.size(), 16u) << c.pattern;
        }
    }
}

}  // namespace
