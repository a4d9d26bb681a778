#include "core/json_files.h"
#include "core/json_text.h"
#include "core/race_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct StringCase {
    const char* name;
    std::string json;  // the text of one JSON string, quotes included
    std::string want;
};

std::string streamForm(const std::string& jsonString, bool* parsed = nullptr) {
    std::istringstream in("{\"n\":" + jsonString + "}");
    Json::Reader reader;
    Json::Value root;
    bool ok = parseJsonWin1252(reader, in, root, true);
    if (parsed) *parsed = ok;
    return ok ? root["n"].asString() : "<parse failed>";
}

std::string stringForm(const std::string& jsonString) {
    Json::Reader reader;
    Json::Value root;
    if (!parseJsonString(reader, "{\"n\":" + jsonString + "}", root)) return "<parse failed>";
    return root["n"].asString();
}

TEST(JsonText, StreamFormKeepsOnlyTheTablesPunctuation) {
    const StringCase cases[] = {
        {"accented name and en dash", R"("Jos\u00e9 Nu\u00f1ez \u2013 10K")", "Jos  Nu\xF1" "ez \x96 10K"},
        {"every table entry", R"("\u2019\u2022\u00ef\u00f1\u2013\u2026\u2014\u201c\u201d")",
         "\x92\x95\xEF\xF1\x96\x85\x97\x93\x94"},
        {"a character outside the table", R"("\u4e2d")", " "},
        {"upper-case hex digits are not in the table", R"("\u201C")", " "},
        {"an escaped backslash starts no escape", R"("a\\u2013")", "a\\u2013"},
        {"an escape behind an escaped backslash", R"("\\\u2013")", "\\\x96"},
        {"other escapes are the parser's", R"("a\"b\n")", "a\"b\n"},
        {"raw bytes pass through", "\"Nu\xF1" "ez\"", "Nu\xF1" "ez"},
    };
    for (const StringCase& c : cases) EXPECT_EQ(streamForm(c.json), c.want) << c.name;
}

TEST(JsonText, StringFormTurnsEveryCodePointIntoOneByte) {
    const StringCase cases[] = {
        {"accented name and en dash", R"("Jos\u00e9 Nu\u00f1ez \u2013 10K")", "Jos\xE9 Nu\xF1" "ez \x96 10K"},
        {"punctuation", R"("\u2014\u2019\u201C\u201d\u2022\u2026")", "\x97\x92\x93\x94\x95\x85"},
        {"a character outside the code page", R"("\u4e2d")", "\x01"},
        {"a surrogate pair is one character", R"("a\ud83d\ude00b")", "a\x01" "b"},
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
        Json::Reader reader;
        Json::Value root;
        EXPECT_FALSE(parseJsonString(reader, std::string_view(block.get(), cut), root)) << cut;
        std::istringstream in(std::string(block.get(), cut));
        EXPECT_FALSE(parseJsonWin1252(reader, in, root, true)) << cut;
    }
}

TEST(JsonFiles, ReadFailuresGiveNullAndSayWhy) {
    qvtest::TempDir dir;
    std::string empty = (dir / "empty.txt").string();
    qvtest::writeFile(empty, "");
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
    EXPECT_GT(failure.size(), std::string("Failed to parse json: ").size());

    qvtest::writeFile(marked, "{\"n\":1}\xFF garbage");
    EXPECT_EQ(readJson(marked)["n"].asInt(), 1);
}

TEST(JsonFiles, WrittenFilesKeepWindows1252Bytes) {
    qvtest::TempDir dir;
    Json::Value value;
    value["name"] = "Nu\xF1" "ez \x96 10K";
    value["bib"] = 12;
    std::string compact = (dir / "race.ini").string();
    ASSERT_TRUE(writeJson(compact, value));
    EXPECT_EQ(qvtest::readFile(compact), "{\"bib\":12,\"name\":\"Nu\xF1" "ez \x96 10K\"}\n");
    EXPECT_EQ(readJson(compact), value);

    raceFolder = dir.folder();
    std::string styled = (dir / "Profile.txt").string();
    ASSERT_TRUE(writeStyledJson(styled, value));
    EXPECT_EQ(qvtest::readFile(styled), "{\n   \"bib\" : 12,\n   \"name\" : \"Nu\xF1" "ez \x96 10K\"\n}\n");
    EXPECT_EQ(readRaceJson("profile.TXT"), value);
    raceFolder.clear();

    EXPECT_FALSE(writeJson((dir / "missing" / "x.txt").string(), value));
}

}  // namespace
