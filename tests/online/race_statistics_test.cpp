// Reading the race date for the statistics with each date format, the two-digit year's
// century, and the day window around the closing day.

#include "online/race_statistics.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

using namespace std::chrono;

// Each row pins one rule of the reader. A two-digit year takes the current century unless that
// puts it after currentYear: "25" is 2025 when read in 2025 or 2030, but 1925 when read in 2024.
// An impossible day, a missing field, the wrong separator or an empty text gives nullopt, not a
// corrected date.
TEST(RaceStatisticsDate, EachFormatReadsItsFieldsAndOnlyRealDays) {
    struct Case {
        const char* text;
        int format;
        int currentYear;
        std::optional<year_month_day> date;
    };
    const Case cases[] = {
        {"3/4/25", 1, 2025, 2025y / March / 4d},
        {"3/4/25", 1, 2030, 2025y / March / 4d},
        {"3/4/25", 1, 2024, 1925y / March / 4d},
        {"3/4/2025", 2, 2025, 2025y / April / 3d},
        {"25/3/4", 3, 2025, 2025y / March / 4d},
        {"2025-03-04", 4, 2025, 2025y / March / 4d},
        {"2025/03/04", 4, 2025, std::nullopt},
        {"4/3/2025", 8, 2025, 2025y / March / 4d},
        {"2/30/2025", 5, 2025, std::nullopt},
        {"13/1/2025", 1, 2025, std::nullopt},
        {"3/4", 1, 2025, std::nullopt},
        {"", 1, 2025, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
        EXPECT_EQ(raceStatisticsDate(c.text, c.format, c.currentYear), c.date);
    }
}

// Both ends belong to the window. With today at December 30, the 27th (three days back) and
// January 6 (seven days on) are in, while the 26th and January 7 are out. In 2026 February has 28
// days, so March 1 is one day away.
TEST(RaceStatisticsDate, TheWindowRunsFromThreeDaysBeforeToAWeekAfterAcrossMonthsAndYears) {
    const year_month_day today = 2025y / December / 30d;
    EXPECT_TRUE(inStatisticsWindow(2025y / December / 27d, today));
    EXPECT_FALSE(inStatisticsWindow(2025y / December / 26d, today));
    EXPECT_TRUE(inStatisticsWindow(2026y / January / 6d, today));
    EXPECT_FALSE(inStatisticsWindow(2026y / January / 7d, today));
    EXPECT_TRUE(inStatisticsWindow(2026y / March / 1d, 2026y / February / 28d));
}

TEST(RaceStatisticsDocument, AmpersandsAreEncodedAndLongNamesCut) {
    RaceStatisticsFacts facts;
    facts.raceName = "A&B";
    const auto read = [](const std::string& text) {
        Json::Value doc;
        EXPECT_TRUE(Json::Reader().parse(text, doc));
        return doc;
    };
    Json::Value doc = read(raceStatisticsDocument(facts, 2025y / March / 4d));
    EXPECT_EQ(doc["eventName"].asString(), "A%26B");
    EXPECT_EQ(doc["timingCompany"].asString(), "Unknown");
    EXPECT_FALSE(doc.isMember("chipSystems"));
    // The cut to 100 characters comes after the encoding: 99 letters and "%26" make 102, so only
    // the "%" of the escape is left.
    facts.raceName = std::string(99, 'n') + "&";
    EXPECT_EQ(read(raceStatisticsDocument(facts, 2025y / March / 4d))["eventName"].asString(),
              std::string(99, 'n') + "%");
    // Without a race name, the last part of the folder path stands in, under the same limit of
    // 100.
    facts.raceName.clear();
    facts.raceFolder = "/races/" + std::string(120, 'f');
    EXPECT_EQ(read(raceStatisticsDocument(facts, 2025y / March / 4d))["eventName"].asString(),
              std::string(100, 'f'));
}

}  // namespace
