#include "racedb/field_placement.h"
#include "racedb/ftp_command.h"
#include "racedb/search_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FieldPlacement, PlainUntilATypeIsSet) {
    FieldPlacement placement;
    EXPECT_EQ(placement.valueType, FieldPlacement::kPlain);
    placement.setDateType();
    EXPECT_EQ(placement.valueType, FieldPlacement::kDate);
    placement.setTimeType();
    EXPECT_EQ(placement.valueType, FieldPlacement::kTime);
}

TEST(FtpCommand, KeepsItsOwnCopy) {
    std::string text = "results.html";
    FtpCommand step(FtpCommand::kPut, text.c_str());
    text.assign("changed");
    EXPECT_EQ(step.code, 6);
    EXPECT_EQ(step.argument, "results.html");
}

TEST(SameSearchKeys, ComparesEveryAreaExactly) {
    SearchArea first, second;
    first.searchLength = 3;
    second.searchLength = 2;
    allocSearchArea(first, 3);
    allocSearchArea(second, 3);
    first.next = &second;
    std::memcpy(first.keys.data(), "ABCABCabc", 9);
    std::memcpy(second.keys.data(), "xxxxyy", 6);
    EXPECT_TRUE(sameSearchKeys(&first, 0, 1));
    EXPECT_FALSE(sameSearchKeys(&first, 0, 2));  // case differs
    EXPECT_FALSE(sameSearchKeys(&second, 0, 2));
    EXPECT_TRUE(sameSearchKeys(nullptr, 0, 2));
}

}  // namespace
