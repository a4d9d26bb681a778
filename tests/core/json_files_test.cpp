#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/race_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct StringCase {
    const char* name;
    std::string json;  // the text of one JSON string, quotes included
    std::string want;
};

// Wraps the string as member n of an object and parses it through a stream. A failure gives a
// marker text, so a table row can expect one; the optional flag reports it separately.
std::string streamForm(const std::string& jsonString, bool* parsed = nullptr) {
    std::istringstream in("{\"n\":" + jsonString + "}");
    Json::Value root;
    bool ok = parseJsonWin1252(in, root);
    if (parsed) *parsed = ok;
    return ok ? root["n"].asString() : "<parse failed>";
}

std::string stringForm(const std::string& jsonString) {
    Json::Value root;
    if (!parseJsonString("{\"n\":" + jsonString + "}", root)) return "<parse failed>";
    return root["n"].asString();
}

TEST(JsonText, StreamFormKeepsOnlyTheTablesPunctuation) {
    const StringCase cases[] = {
        {"accented name and en dash", R"("Jos\u00e9 Nu\u00f1ez \u2013 10K")",
         "Jos  Nu\xF1"
         "ez \x96 10K"},
        {"every table entry", R"("\u2019\u2022\u00ef\u00f1\u2013\u2026\u2014\u201c\u201d")",
         "\x92\x95\xEF\xF1\x96\x85\x97\x93\x94"},
        {"a character outside the table", R"("\u4e2d")", " "},
        {"upper-case hex digits are not in the table", R"("\u201C")", " "},
        {"an escaped backslash starts no escape", R"("a\\u2013")", "a\\u2013"},
        {"an escape behind an escaped backslash", R"("\\\u2013")", "\\\x96"},
        {"other escapes are the parser's", R"("a\"b\n")", "a\"b\n"},
        {"raw bytes pass through",
         "\"Nu\xF1"
         "ez\"",
         "Nu\xF1"
         "ez"},
    };
    for (const StringCase& c : cases) EXPECT_EQ(streamForm(c.json), c.want) << c.name;
}

TEST(JsonText, StringFormTurnsEveryCodePointIntoOneByte) {
    // Here the case of the hex digits does not matter, and a character without a Windows-1252 byte
    // becomes 0x01. A surrogate pair makes one such byte, not two. Raw bytes are not converted, so
    // the UTF-8 form of an accented e stays two bytes.
    const StringCase cases[] = {
        {"accented name and en dash", R"("Jos\u00e9 Nu\u00f1ez \u2013 10K")",
         "Jos\xE9 Nu\xF1"
         "ez \x96 10K"},
        {"punctuation", R"("\u2014\u2019\u201C\u201d\u2022\u2026")", "\x97\x92\x93\x94\x95\x85"},
        {"a character outside the code page", R"("\u4e2d")", "\x01"},
        {"a surrogate pair is one character", R"("a\ud83d\ude00b")",
         "a\x01"
         "b"},
        {"ASCII escapes", R"("\u0041\u0022\u005c")", "A\"\\"},
        {"an escaped backslash starts no escape", R"("\\u00e9")", "\\u00e9"},
        {"raw UTF-8 bytes pass through", "\"\xC3\xA9\"", "\xC3\xA9"},
        {"a lone high surrogate is an error", R"("\ud83dx")", "<parse failed>"},
    };
    for (const StringCase& c : cases) EXPECT_EQ(stringForm(c.json), c.want) << c.name;
}

TEST(JsonText, EscapesCutShortAtTheEndAreNotReadPastIt) {
    const std::string text = "{\"n\":\"abc\\u20";
    for (size_t cut = 1; cut <= text.size(); ++cut) {
        // The text in a block of exactly its size, so a read behind it is caught.
        std::unique_ptr<char[]> block(new char[cut]);
        std::memcpy(block.get(), text.data(), cut);
        Json::Value root;
        EXPECT_FALSE(parseJsonString(std::string_view(block.get(), cut), root)) << cut;
        std::istringstream in(std::string(block.get(), cut));
        EXPECT_FALSE(parseJsonWin1252(in, root)) << cut;
    }
}

TEST(JsonText, EscapesCutShortAtTheEndOfALongTextStayAsWritten) {
    // An escape at the very end of the text can only stand in a comment. The text is long
    // enough to live on the heap, in a block of exactly its size, so that a read behind its
    // end is caught; an escape cut short is left as written, not replaced.
    struct Case {
        const char* name;
        bool stringForm;
        const char* ending;
    };
    static const Case cases[] = {
        {"pre-pass, backslash and u", false, "\\u"},   {"pre-pass, one digit", false, "\\u2"},
        {"pre-pass, three digits", false, "\\u201"},   {"string form, backslash and u", true, "\\u"},
        {"string form, three digits", true, "\\u00e"},
    };
    const std::string name(120, 'n');
    for (const Case& c : cases) {
        const std::string comment = std::string("// cut short ") + c.ending;
        const std::string text = "{\"n\":\"" + name + "\"}\n" + comment;
        // The vector holds the characters without a terminating zero, so the string_view's length
        // is the only thing that marks the end.
        std::vector<char> block(text.begin(), text.end());
        const std::string_view exact(block.data(), block.size());
        Json::Value root;
        std::string errors;
        bool parsed = c.stringForm ? parseJsonString(exact, root, &errors) : parseJsonWin1252(exact, root, &errors);
        ASSERT_TRUE(parsed) << c.name << ": " << errors;
        EXPECT_EQ(root["n"].asString(), name) << c.name;
        // The parser keeps a comment behind the root value as its commentAfter, which makes the
        // unfinished escape visible after parsing. Comparing it with the input shows that nothing
        // was replaced or lost.
        EXPECT_EQ(root.getComment(Json::commentAfter), comment) << c.name;
    }
}

TEST(JsonText, NestingBeyondTheReadersLimitIsAFailure) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    // Opens depth levels and closes them again: "[", "]" and 3 give "[[[]]]".
    auto nested = [](const char* open, const char* close, int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    // 500 levels parse and 1001 do not, which puts the last accepted depth at 1000.
    const Case cases[] = {
        {"arrays within the limit", nested("[", "]", 500), true},
        {"arrays beyond it", nested("[", "]", 5000), false},
        {"objects beyond it", nested("{\"a\":", "}", 5000), false},
        {"unclosed arrays beyond it", std::string(5000, '['), false},
        {"one level past the limit", nested("[", "]", 1001), false},
    };
    qvtest::TempDir dir;
    const std::string path = (dir / "deep.json").string();
    for (const Case& c : cases) {
        Json::Value root;
        EXPECT_EQ(parseJson(c.text, root), c.parses) << c.name;
        EXPECT_EQ(parseJsonString(c.text, root), c.parses) << c.name;
        std::istringstream in(c.text);
        EXPECT_EQ(parseJsonWin1252(in, root), c.parses) << c.name;
        qvtest::writeFile(path, c.text);
        std::string failure;
        Json::Value read = readJson(path, &failure);
        // readJson reports failure by a null value. None of these texts is a JSON null, so null
        // here can only mean that parsing failed.
        EXPECT_EQ(read.isNull(), !c.parses) << c.name;
        if (!c.parses) {
            // rfind from position 0 can match only at the start, so this tests for a prefix; the
            // parser's own message may follow it.
            EXPECT_EQ(failure.rfind("Failed to parse json: ", 0), 0u) << c.name << ": " << failure;
        }
    }
}

// A number that does not fit the type asked for is no number; nothing throws.
TEST(JsonNumber, OutOfRangeIsNotANumber) {
    struct Case {
        const char* text;
        std::optional<long long> asInt64;
        std::optional<int> asInt;
        std::optional<unsigned long long> asUInt64;
    };
    // Whole values count however they are written, so 7.0 and 1e3 are integers while 7.5 is none.
    // 3000000000 is above the int limit of 2147483647 but fits both 64-bit types.
    // 1.8446744073709552e19 is 2^64 as a double, one more than the unsigned maximum. The lowest
    // long long is written as a subtraction because its digits alone do not fit the type.
    const Case cases[] = {
        {"7", 7, 7, 7u},
        {"-7", -7, -7, std::nullopt},
        {"7.0", 7, 7, 7u},
        {"7.5", std::nullopt, std::nullopt, std::nullopt},
        {"1e3", 1000, 1000, 1000u},
        {"2147483647", 2147483647, 2147483647, 2147483647u},
        {"3000000000", 3000000000LL, std::nullopt, 3000000000ULL},
        {"-2147483649", -2147483649LL, std::nullopt, std::nullopt},
        {"9223372036854775807", 9223372036854775807LL, std::nullopt, 9223372036854775807ULL},
        {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808ULL},
        {"-9223372036854775808", -9223372036854775807LL - 1, std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt, 18446744073709551615ULL},
        {"1e19", std::nullopt, std::nullopt, 10000000000000000000ULL},
        {"-1e19", std::nullopt, std::nullopt, std::nullopt},
        {"1.8446744073709552e19", std::nullopt, std::nullopt, std::nullopt},
        {"1e300", std::nullopt, std::nullopt, std::nullopt},
        {"\"12\"", std::nullopt, std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Json::Value root;
        ASSERT_TRUE(parseJson(std::string("{\"n\":") + c.text + "}", root)) << c.text;
        const Json::Value& n = root["n"];
        EXPECT_EQ(jsonNumber<long long>(n), c.asInt64) << c.text;
        EXPECT_EQ(jsonNumber<int>(n), c.asInt) << c.text;
        EXPECT_EQ(jsonNumber<unsigned long long>(n), c.asUInt64) << c.text;
        // A double takes each value the JSON library calls numeric, 7.5 and 1e300 included, but
        // not the string "12".
        EXPECT_EQ(jsonNumber<double>(n).has_value(), n.isNumeric()) << c.text;
    }
}

TEST(JsonFiles, ReadFailuresGiveNullAndSayWhy) {
    qvtest::TempDir dir;
    std::string empty = (dir / "empty.txt").string();
    qvtest::writeFile(empty, "");
    // One string serves all the failing reads, so each call must replace the earlier message and
    // not add to it.
    std::string failure;
    EXPECT_TRUE(readJson(empty, &failure).isNull());
    EXPECT_EQ(failure, "The '" + empty + "' is empty");

    std::string missing = (dir / "missing.txt").string();
    EXPECT_TRUE(readJson(missing, &failure).isNull());
    EXPECT_EQ(failure, "Unable to open file: '" + missing + "'");

    // Reading stops at the first 0xFF byte: as the first byte nothing is left to parse.
    std::string marked = (dir / "marked.txt").string();
    qvtest::writeFile(marked, "\xFF{\"n\":1}");
    EXPECT_TRUE(readJson(marked, &failure).isNull());
    EXPECT_EQ(failure.rfind("Failed to parse json: ", 0), 0u) << failure;
    // The message must go on after the prefix, so that it says why the parse failed.
    EXPECT_GT(failure.size(), std::string("Failed to parse json: ").size());

    // The same byte behind a complete object ends the reading there, so the garbage never reaches
    // the parser.
    qvtest::writeFile(marked, "{\"n\":1}\xFF garbage");
    EXPECT_EQ(readJson(marked)["n"].asInt(), 1);
}

TEST(JsonFiles, WrittenFilesKeepWindows1252Bytes) {
    qvtest::TempDir dir;
    Json::Value value;
    value["name"] =
        "Nu\xF1"
        "ez \x96 10K";
    value["bib"] = 12;
    std::string compact = (dir / "race.ini").string();
    ASSERT_TRUE(writeJson(compact, value));
    EXPECT_EQ(qvtest::readFile(compact),
              "{\"bib\":12,\"name\":\"Nu\xF1"
              "ez \x96 10K\"}\n");
    EXPECT_EQ(readJson(compact), value);

    // readRaceJson is given just a file name and looks in raceFolder, so this must be set first.
    // The name is found although its case differs from Profile.txt.
    raceFolder = dir.folder();
    std::string styled = (dir / "Profile.txt").string();
    ASSERT_TRUE(writeStyledJson(styled, value));
    EXPECT_EQ(qvtest::readFile(styled),
              "{\n   \"bib\" : 12,\n   \"name\" : \"Nu\xF1"
              "ez \x96 10K\"\n}\n");
    EXPECT_EQ(readRaceJson("profile.TXT"), value);
    raceFolder.clear();

    // The folder does not exist and is not created, so the write returns false.
    EXPECT_FALSE(writeJson((dir / "missing" / "x.txt").string(), value));
}

}  // namespace
