/*
 * Checks the small text, path, number, version and marker helpers, mostly with tables of named
 * cases. The text helpers come as overloads for character buffers and for std::string, and the
 * same expected text is used for both so that they can't drift apart. Functions that work in place
 * get a fresh copy of the case text for each call. The path tests depend on the global race and
 * home folders, which are set just before use.
 */
#include "core/app_globals.h"
#include "core/fixed_text.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/version.h"
#include "timing/mylaps_markers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies a text into a buffer with room for width + 1 characters and a guard behind it.
struct Buffer {
    // The length is not checked: a case text may have at most 39 characters, plus its terminator.
    // The array is zeroed before the copy, so the bytes behind a short text are zero.
    explicit Buffer(const char* text) { std::strcpy(chars, text); }
    char chars[40] = {};
};

TEST(FixedText, TrimmingBlanks) {
    struct Case {
        const char* name;
        const char* text;
        const char* right;
        const char* left;
    };
    static const Case kCases[] = {
        {"blanks on both sides", "  ab c  ", "  ab c", "ab c  "},
        {"no blanks", "abc", "abc", "abc"},
        {"only blanks", "   ", "", ""},
        {"empty", "", "", ""},
        {"tabs are no blanks", "\tabc\t", "\tabc\t", "\tabc\t"},
    };
    for (const Case& c : kCases) {
        // Both trims change their buffer, so each side needs its own copy of the text.
        Buffer right(c.text), left(c.text);
        // The buffer form returns the new length: "  ab c  " loses two trailing blanks and gives
        // 6.
        EXPECT_EQ(trimRight(right.chars), static_cast<int>(std::strlen(c.right))) << c.name;
        EXPECT_STREQ(right.chars, c.right) << c.name;
        trimLeft(left.chars);
        EXPECT_STREQ(left.chars, c.left) << c.name;
        std::string rightText = c.text, leftText = c.text;
        trimRight(rightText);
        trimLeft(leftText);
        EXPECT_EQ(rightText, c.right) << c.name;
        EXPECT_EQ(leftText, c.left) << c.name;
        // A text is blank when nothing is left after trimming on the right, which also covers the
        // empty text. A tab counts as a character here.
        EXPECT_EQ(isBlankText(c.text), std::strlen(c.right) == 0) << c.name;
    }
    // The cast picks the buffer overload. A null pointer gives -1, which can't be mistaken for the
    // length 0 of an empty text.
    EXPECT_EQ(trimRight(static_cast<char*>(nullptr)), -1);
}

TEST(FixedText, FieldsOfExactWidth) {
    struct Case {
        const char* name;
        const char* text;
        int n;
        const char* field;
    };
    static const Case kCases[] = {
        {"cut", "abcdef", 3, "abc"}, {"filled", "ab", 5, "ab   "}, {"exact", "abc", 3, "abc"},
        {"empty text", "", 2, "  "}, {"zero width", "abc", 0, ""},
    };
    for (const Case& c : kCases) {
        Buffer padded(c.text);
        // The buffer form hands back its own argument. It both cuts and fills: "abcdef" at width 3
        // becomes "abc", and "ab" at width 5 gets three blanks.
        EXPECT_EQ(padBlanks(padded.chars, c.n), padded.chars) << c.name;
        EXPECT_STREQ(padded.chars, c.field) << c.name;
        std::string paddedText = c.text;
        padBlanks(paddedText, c.n);
        EXPECT_EQ(paddedText, c.field) << c.name;

        char copied[40];
        // With X in every byte, a missing terminator shows up as extra characters after the field.
        std::memset(copied, 'X', sizeof copied);
        EXPECT_EQ(copyToField(copied, c.text, c.n), c.n) << c.name;
        EXPECT_STREQ(copied, c.field) << c.name;
        // Filled again, so the text left by the first overload can't make the second one pass.
        std::memset(copied, 'X', sizeof copied);
        EXPECT_EQ(copyToField(copied, std::string(c.text), c.n), c.n) << c.name;
        EXPECT_STREQ(copied, c.field) << c.name;

        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        // The two overloads write to the same file one after the other, so the file must hold the
        // field twice with nothing between, not even a terminator.
        writePadded(c.text, c.n, file);
        writePadded(std::string_view(c.text), c.n, file);
        // A stream that was written must be repositioned before it is read.
        std::rewind(file);
        char written[80] = {};
        size_t count = std::fread(written, 1, sizeof written - 1, file);
        std::fclose(file);
        // The length comes from the count read, so a stray zero byte in the file would make the
        // texts differ.
        EXPECT_EQ(std::string(written, count), std::string(c.field) + c.field) << c.name;
    }
}

TEST(FixedText, FieldsOfRecordsAreReadNoFurtherThanTheirWidth) {
    // A record field has no terminator; reading past it would take the next field.
    const char record[] = {'w', 'x', 'y', 'z', 'N', 'E', 'X', 'T'};
    // Four characters of the field and the terminator that copyToField adds.
    char field[5];
    EXPECT_EQ(copyToField(field, record, 4), 4);
    EXPECT_STREQ(field, "wxyz");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    writePadded(record, 4, file);
    std::rewind(file);
    char written[16] = {};
    // Sixteen bytes are asked for and only four may arrive, which shows that nothing of the next
    // field was written.
    EXPECT_EQ(std::fread(written, 1, sizeof written, file), 4u);
    std::fclose(file);
    EXPECT_STREQ(written, "wxyz");
}

TEST(FixedText, RightJustifiedFields) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        const char* field;
    };
    // The text is cut first and justified afterwards: "ab cdef" at width 3 is cut to "ab ", then
    // its trailing blank moves to the front and gives " ab". Justifying before the cut would give
    // another result.
    static const Case kCases[] = {
        {"trailing blanks move to the front", "12  ", 6, "    12"},
        {"short text", "7", 4, "   7"},
        {"cut to the width first", "abcdefgh", 4, "abcd"},
        {"cut text ending in a blank", "ab cdef", 3, " ab"},
        {"inner and leading blanks stay", " 1 2 ", 5, "  1 2"},
        {"already right-justified", "  12", 4, "  12"},
        {"empty", "", 3, "   "},
        {"zero width", "abc", 0, ""},
    };
    for (const Case& c : kCases) {
        Buffer buffer(c.text);
        rightJustify(buffer.chars, c.width);
        EXPECT_STREQ(buffer.chars, c.field) << c.name;
        std::string text = c.text;
        rightJustify(text, c.width);
        EXPECT_EQ(text, c.field) << c.name;
    }
}

TEST(FixedText, CharactersRemovedFromKeysAndPhoneNumbers) {
    struct Case {
        const char* name;
        const char* text;
        const char* withoutBlanksAndDashes;
        const char* digits;
    };
    // A plus survives digitsOnly only as the first character: "+1 (555)" keeps it, "1+2 3" becomes
    // "123". Stripping blanks and dashes leaves the plus and the brackets where they are.
    static const Case kCases[] = {
        {"phone number", "+1 (555) 010-9999", "+1(555)0109999", "+15550109999"},
        {"route name", "Big - Race 5K", "BigRace5K", "5"},
        {"plus only at the front", "1+2 3", "1+23", "123"},
        {"only a plus", "+", "+", "+"},
        {"empty", "", "", ""},
    };
    for (const Case& c : kCases) {
        Buffer stripped(c.text), digits(c.text);
        stripBlanksAndDashes(stripped.chars);
        EXPECT_STREQ(stripped.chars, c.withoutBlanksAndDashes) << c.name;
        digitsOnly(digits.chars);
        EXPECT_STREQ(digits.chars, c.digits) << c.name;
        std::string strippedText = c.text, digitsText = c.text;
        stripBlanksAndDashes(strippedText);
        digitsOnly(digitsText);
        EXPECT_EQ(strippedText, c.withoutBlanksAndDashes) << c.name;
        EXPECT_EQ(digitsText, c.digits) << c.name;
    }
}

TEST(Paths, FolderSlashes) {
    struct Case {
        const char* name;
        const char* path;
        const char* folder;
    };
    // An empty path must stay empty, because a lone slash would turn it into the root folder. A
    // path ending in a colon gets no slash either.
    static const Case kCases[] = {
        {"slash added", "/races/5k", "/races/5k/"},
        {"slash kept", "/races/5k/", "/races/5k/"},
        {"empty stays empty", "", ""},
        {"ending in a colon", "C:", "C:"},
    };
    for (const Case& c : kCases) {
        std::string path = c.path;
        addBackslash(path);
        EXPECT_EQ(path, c.folder) << c.name;
    }
}

TEST(Paths, RaceAndHomeFiles) {
    // The path functions read these globals. Both folders end in a slash here, and the expected
    // paths join folder and name directly.
    raceFolder = "/races/5k/";
    raceName = "run5k";
    homePath = "/opt/quoravel/";
    EXPECT_EQ(raceFilePath("DTA"), "/races/5k/run5k.DTA");
    EXPECT_EQ(raceFilePath("val.xml"), "/races/5k/run5k.val.xml");
    // Without an extension no dot is added after the race name.
    EXPECT_EQ(raceFilePath(), "/races/5k/run5k");
    EXPECT_EQ(homeFilePath("QVServer.chm"), "/opt/quoravel/QVServer.chm");
}

TEST(Paths, NumberedAndMatchedFileNames) {
    struct PrefixCase {
        const char* name;
        int number;
        const char* path;
        const char* prefixed;
    };
    // The number and an underscore go right behind the last slash, or to the front when there is
    // none.
    static const PrefixCase kPrefixCases[] = {
        {"number before the file name", 3, "/race/out.txt", "/race/3_out.txt"},
        {"relative folder", 12, "race/sub/out.txt", "race/sub/12_out.txt"},
        {"no folder", 12, "out.txt", "12_out.txt"},
        {"folder only", 1, "/race/", "/race/1_"},
    };
    for (const PrefixCase& c : kPrefixCases) EXPECT_EQ(prefixFileName(c.number, c.path), c.prefixed) << c.name;

    // The order of this list decides: results.htm is contained in /b/2_results.htm, which comes
    // before the exact name in /c, so the earlier entry is found.
    const std::vector<std::string> outputs = {"/a/first.txt", "/b/2_results.htm", "/c/results.htm"};
    struct FindCase {
        const char* name;
        const char* path;
        const char* found;
    };
    static const FindCase kFindCases[] = {
        {"first text holding the file name", "/x/results.htm", "/b/2_results.htm"},
        {"file name without folder", "first.txt", "/a/first.txt"},
        {"none: the path itself", "/x/none.txt", "/x/none.txt"},
    };
    for (const FindCase& c : kFindCases) EXPECT_EQ(findByFileName(outputs, c.path), c.found) << c.name;
    // With no outputs to search, the path comes back unchanged.
    EXPECT_EQ(findByFileName({}, "/x/a.txt"), "/x/a.txt");
}

TEST(Numbers, RoundingUpToMultiples) {
    struct Case {
        const char* name;
        int a;
        int n;
        int rounded;
    };
    // Only values between two multiples move: 11 with unit 10 gives 20, and 10 stays 10. Unit 0
    // must be handled apart, since it can't be divided by.
    static const Case kCases[] = {
        {"zero", 0, 10, 0},
        {"just above zero", 1, 10, 10},
        {"a multiple stays", 10, 10, 10},
        {"just above a multiple", 11, 10, 20},
        {"to whole seconds", 6250, 100, 6300},
        {"unit 0 leaves the value", 6251, 0, 6251},
    };
    for (const Case& c : kCases) EXPECT_EQ(roundUpToMultiple(c.a, c.n), c.rounded) << c.name;
}

TEST(Numbers, RandomPicksAreDistinct) {
    struct Case {
        const char* name;
        int count;
        int n;
        // The result has one entry for each number of the range, not for each pick: 5 picks of 10
        // still give 10 entries. An empty or negative range gives none.
        size_t size;
        // How many leading entries are checked as picks: the smaller of count and n, and 0 for a
        // negative range.
        int distinct;
    };
    static const Case kCases[] = {
        {"some of many", 5, 10, 10, 5}, {"all", 10, 10, 10, 10},     {"more than there are", 5, 3, 3, 3},
        {"none", 0, 4, 4, 0},           {"empty range", 3, 0, 0, 0}, {"negative range", 3, -1, 0, 0},
    };
    // A fixed seed keeps a failure repeatable if the picks come from std::rand.
    std::srand(7);
    for (const Case& c : kCases) {
        std::vector<int> picks = randomPicks(c.count, c.n);
        // This must stop the test on a wrong size, because the iterator arithmetic below would
        // otherwise run past the end.
        ASSERT_EQ(picks.size(), c.size) << c.name;
        std::set<int> seen(picks.begin(), picks.begin() + c.distinct);
        // A set drops duplicates, so a repeated pick makes it smaller than the number of picks.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.distinct)) << c.name;
        for (int pick : seen) {
            EXPECT_GE(pick, 0) << c.name;
            EXPECT_LT(pick, c.n) << c.name;
        }
    }
}

TEST(Numbers, NumberMarkers) {
    struct Case {
        const char* name;
        const char* text;
        bool marked;
        int value;
    };
    // The text between the first two markers must be digits and not empty. In "a##b##5##" that
    // text is "b", so the 5 behind the second marker is not considered. An unmarked text has the
    // value 0.
    static const Case kCases[] = {
        {"number in a line", "Heat ##12## final", true, 12},
        {"letter among the digits", "##1a##", false, 0},
        {"shortest", "##7##", true, 7},
        {"too short", "####", false, 0},
        {"nothing between", "#####", false, 0},
        {"only the first two markers count", "a##b##5##", false, 0},
        {"one marker", "heat ##12", false, 0},
        {"no markers", "no markers", false, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(hasNumberMarker(c.text), c.marked) << c.name;
        EXPECT_EQ(numberMarkerValue(c.text), c.value) << c.name;
    }
}

TEST(Numbers, ColourWords) {
    struct Case {
        const char* word;
        int colour;
    };
    // Case doesn't matter and unknown words give 0, the same as black. "bl" gives 1 but "blaze"
    // gives 0, so a shortened word can still name a colour.
    static const Case kCases[] = {
        {"black", 0}, {"Blue", 1},    {"BLACK", 0},  {"blaze", 0}, {"bl", 1},     {"green", 2}, {"Cyan", 3},
        {"red", 4},   {"magenta", 5}, {"YELLOW", 6}, {"white", 7}, {"purple", 0}, {"", 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(parse_color_name(c.word), c.colour) << c.word;
}

TEST(Version, VersionTexts) {
    // The narrow and the wide text must name the same version, so both expectations change
    // together.
    EXPECT_EQ(getVersionString(), "8.3.7.5");
    EXPECT_EQ(getVersionWString(), L"8.3.7.5");
}

TEST(MyLapsMarkers, MarkerRecordsBecomeLines) {
    struct Case {
        const char* name;
        const char* body;
        // A set keeps the lines sorted whatever the order of the records, and equal lines would
        // appear once.
        std::set<std::string> lines;
        int number;  // starts at 99
    };
    // Each '@' closes what came before it. In "@A|1|x@B|2|y@7@" the first two pieces have three
    // fields and become lines with tabs, led by the name passed in; the 7 has no '|' and becomes
    // the number. A last piece without a closing '@' is ignored.
    static const Case kCases[] = {
        {"two records and the number", "@A|1|x@B|2|y@7@", {"Finish\tA\t1\tx", "Finish\tB\t2\ty"}, 7},
        {"lines are sorted", "@Z|1|a@A|2|b@3@", {"Finish\tA\t2\tb", "Finish\tZ\t1\ta"}, 3},
        {"without a number the number stays", "@A|1|x@", {"Finish\tA\t1\tx"}, 99},
        {"incomplete record is dropped", "@A|1|x@B|2", {"Finish\tA\t1\tx"}, 99},
        {"record without its '@' is dropped", "@A|1|x@B|2|y", {"Finish\tA\t1\tx"}, 99},
        {"text that is no number gives 0", "@A|1|x@junk@", {"Finish\tA\t1\tx"}, 0},
        {"empty fields", "@||@", {"Finish\t\t\t"}, 99},
        {"empty body", "", {}, 99},
    };
    for (const Case& c : kCases) {
        // Starting from 99 tells a number left alone apart from one set to 0 by unreadable text.
        int number = 99;
        EXPECT_EQ(parseMyLapsMarkers(c.body, "Finish", number), c.lines) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

}  // namespace
