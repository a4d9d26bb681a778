/*
 * Checks a list of key=value pairs that is read from a file, searched, changed and saved again.
 * Keys compare without case and may occur more than once, so order matters: get and remove take
 * the first pair with a value, while getNext walks through them all by an index. save returns true
 * for failure and writes only after a change.
 */
#include "core/dictionary.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Text = std::optional<std::string>;

// getNext moves the index on and sets it to -1 when no pair is left. That last call is stored as
// well, so the list always ends in nullopt.
std::vector<Text> allValues(const Dictionary& d, const std::string& key, int& index) {
    std::vector<Text> values;
    index = 0;
    while (index != -1) values.push_back(d.getNext(key, index));
    return values;
}

TEST(Dictionary, LookupsCompareWithoutCaseAndSkipEmptyValues) {
    qvtest::TempDir dir;
    auto path = dir / "mapping.ini";
    qvtest::writeFile(path, "a=1\r\nA=2\r\nb=\r\nnoequals\r\nurl=a=b\r\n");
    Dictionary d(path.string());

    struct Case {
        const char* name;
        Text got;
        Text want;
    } cases[] = {
        {"get finds the first matching key", d.get("A"), "1"},
        {"get skips an empty value", d.get("b"), std::nullopt},
        {"a line without '=' is no pair", d.get("noequals"), std::nullopt},
        {"the key ends at the first '='", d.get("URL"), "a=b"},
        {"getKey compares values", d.getKey("2"), "A"},
        {"getKey of a value holding '='", d.getKey("a=b"), "url"},
        {"getKey of an unknown value", d.getKey("9"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

    int index = 0;
    EXPECT_EQ(allValues(d, "a", index), (std::vector<Text>{"1", "2", std::nullopt}));
    EXPECT_EQ(index, -1);
    // getNext gives empty values too.
    EXPECT_EQ(allValues(d, "B", index), (std::vector<Text>{"", std::nullopt}));
    // Nothing changed since loading: save writes nothing.
    qvtest::writeFile(path, "replaced");
    // The file was replaced behind the dictionary's back, so its unchanged content shows that save
    // did not write. Having nothing to do counts as success.
    EXPECT_FALSE(d.save());
    EXPECT_EQ(qvtest::readFile(path), "replaced");
}

TEST(Dictionary, AddKeepsDuplicatesAndRemoveTakesTheFirstNonEmptyValue) {
    Dictionary d;
    d.add("k", "");
    d.add("K", "x");
    d.add("k", "y");
    // A null value is stored as an empty one, so getNext finds the pair below.
    d.add("n", nullptr);
    EXPECT_EQ(d.get("k"), "x");
    // Passes over the empty first pair and takes out x, so the empty value and y remain.
    EXPECT_TRUE(d.remove("k"));
    int index = 0;
    EXPECT_EQ(allValues(d, "k", index), (std::vector<Text>{"", "y", std::nullopt}));
    EXPECT_EQ(d.getNext("n", index = 0), "");
    EXPECT_TRUE(d.remove("K"));
    EXPECT_FALSE(d.remove("k")) << "only an empty value is left";
}

TEST(Dictionary, SaveWritesEveryPairInOrderOnlyAfterAChange) {
    qvtest::TempDir dir;
    auto path = dir / "headers.ini";
    Dictionary d(path.string());  // missing file: empty, still names it
    EXPECT_FALSE(d.get("x"));
    EXPECT_FALSE(d.save());
    // A missing file is not created until there is a pair to save.
    EXPECT_FALSE(std::filesystem::exists(path));

    d.add("Bib", "bib");
    d.add("Name", "");
    d.add("Bib", "second");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(qvtest::readFile(path), "Bib=bib\nName=\nBib=second\n");
    // Saved once: nothing changed since, so the file is not written again.
    std::filesystem::remove(path);
    EXPECT_FALSE(d.save());
    EXPECT_FALSE(std::filesystem::exists(path));
    // One added pair makes save write the whole list again, not just the new line.
    d.add("Age", "age");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(qvtest::readFile(path), "Bib=bib\nName=\nBib=second\nAge=age\n");

    Dictionary reread(path.string());
    EXPECT_EQ(reread.getKey("second"), "Bib");

    Dictionary unnamed;
    unnamed.add("a", "b");
    EXPECT_TRUE(unnamed.save()) << "no file to write";
    Dictionary unwritable((dir / "missing-folder" / "x.ini").string());
    unwritable.add("a", "b");
    EXPECT_TRUE(unwritable.save());
}

TEST(Dictionary, LongLinesAreReadInPiecesOf511) {
    qvtest::TempDir dir;
    auto path = dir / "long.ini";
    // The key and the = take 2 characters, so 509 more fill a piece of 511 exactly and z=9 starts
    // the next one. Of the 600 y only 509 fit, and the other 91 form a piece without =.
    std::string value(509, 'x');
    qvtest::writeFile(path, "k=" + value + "z=9\nm=" + std::string(600, 'y') + "\n");
    Dictionary d(path.string());
    EXPECT_EQ(d.get("k"), value);
    EXPECT_EQ(d.get("z"), "9") << "the rest of the line is read as a line of its own";
    EXPECT_EQ(d.get("m"), std::string(509, 'y'));
    int index = 0;
    // The first call takes the one pair for m and moves the index past it, so the second searches
    // only what follows.
    d.getNext("m", index);
    EXPECT_EQ(d.getNext("m", index), std::nullopt) << "a rest without '=' is no pair";
}

}  // namespace
