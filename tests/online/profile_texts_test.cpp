// The per-record texts of the race's online profile (registration ids, modification stamps):
// a large race whose records have none of them holds none, and every record still reads, is
// found and is saved as one text of the profile's array.

#include "online/online_profile.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileTexts, RecordsWithoutATextHoldNothingYetReadFindAndSaveAsEmpty) {
    ProfileTexts texts;
    // Only the count is set here, so the 100,000 records exist without any text held for them.
    texts.fill(100000);
    EXPECT_EQ(texts.size(), 100000);
    EXPECT_EQ(texts.memoryBytes(), 0u) << "no text is held for 100,000 records without one";
    EXPECT_EQ(texts.get(99999), "");
    // find gives the lowest index whose text matches, and a record without a text matches the
    // empty string, hence 0; -1 means that no record matches.
    EXPECT_EQ(texts.find(""), 0);
    EXPECT_EQ(texts.find("R7"), -1);

    texts.put(7, "R7");
    texts.put(3, "a registration id longer than the short form");
    // With 7 as the last record that has a text, few entries are needed; even one byte for each of
    // the 100,000 records would break this limit.
    EXPECT_LT(texts.memoryBytes(), 1024u) << "texts are held up to the last record with one";
    EXPECT_EQ(texts.get(7), "R7");
    EXPECT_EQ(texts.get(3), "a registration id longer than the short form");
    EXPECT_EQ(texts.get(8), "");
    EXPECT_EQ(texts.find("R7"), 7);
    EXPECT_EQ(texts.size(), 100000);
    const Json::Value saved = texts.toJson();
    ASSERT_EQ(saved.size(), 100000u);
    EXPECT_EQ(saved[7].asString(), "R7");
    EXPECT_EQ(saved[99999].asString(), "");

    texts.put(7, "");
    EXPECT_EQ(texts.get(7), "");
    EXPECT_EQ(texts.find("R7"), -1);
    // A put beyond the end grows the count to the index plus one, so 100004 gives 100005.
    texts.put(100004, "past the end");
    EXPECT_EQ(texts.size(), 100005);
    EXPECT_EQ(texts.get(100004), "past the end");
    texts.clear();
    EXPECT_EQ(texts.size(), 0);
    EXPECT_EQ(texts.memoryBytes(), 0u);
}

TEST(ProfileTexts, AnArrayReadFromTheFileKeepsItsLengthAndReadsOtherElementsAsEmpty) {
    Json::Value file(Json::arrayValue);
    // Elements 1 (a number) and 4 (null) are not strings and must read as empty without shifting
    // "B3" from index 3.
    for (const Json::Value& v : {Json::Value("A1"), Json::Value(5), Json::Value(""), Json::Value("B3"),
                                 Json::Value(Json::nullValue)})
        file.append(v);
    ProfileTexts texts;
    texts.assign(file);
    EXPECT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.get(0), "A1");
    EXPECT_EQ(texts.get(1), "");
    EXPECT_EQ(texts.get(3), "B3");
    EXPECT_EQ(texts.find(""), 1);
    Json::Value expected(Json::arrayValue);
    for (const char* t : {"A1", "", "", "B3", ""}) expected.append(t);
    EXPECT_EQ(texts.toJson(), expected);
    // A value that is no array leaves nothing of the five records held before.
    texts.assign(Json::Value("not an array"));
    EXPECT_EQ(texts.size(), 0);
}

}  // namespace
