// The events of a RunSignUp race file that "Change event" offers: the year filter against
// the race's next or last date.

#include "core/json_text.h"
#include "online/clients/runsignup_race_events.h"

#include <gtest/gtest.h>

namespace {

Json::Value parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

std::vector<std::string> namesOf(const RunSignUpRaceEvents& race) {
    std::vector<std::string> out;
    for (const RaceEventChoice& e : race.events) out.push_back(e.name);
    return out;
}

TEST(RunSignUpRaceEvents, EventsOfEarlierYearsAreLeftOut) {
    const std::string events = R"("events": [{"name": "5K 2023", "start_time": "6/1/2023 8:00", "event_id": 11},
                                             {"name": "5K 2025", "start_time": "6/1/2025 8:00", "event_id": 12},
                                             {"name": "Kids", "start_time": "soon", "event_id": 13}])";
    struct Case {
        const char* name;
        std::string race;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"next date in 2024",
         R"({"race": {"race_id": 77, "next_date": "03/15/2024", )" + events + "}}",
         {"5K 2025", "Kids"}},
        {"empty next date, no last date: every event",
         R"({"race": {"race_id": 77, "next_date": "", )" + events + "}}",
         {"5K 2023", "5K 2025", "Kids"}},
        {"the last date when there is no next date",
         R"({"race": {"race_id": 77, "last_date": "01/01/2026", )" + events + "}}",
         {"Kids"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunSignUpRaceEvents race = runSignUpRaceEvents(parse(c.race));
        EXPECT_EQ(race.raceId, 77);
        EXPECT_EQ(namesOf(race), c.kept);
    }
    const RunSignUpRaceEvents race = runSignUpRaceEvents(parse(R"({"race": {"race_id": 5, )" + events + "}}"));
    ASSERT_EQ(race.events.size(), 3u);
    EXPECT_EQ(race.events[1].id, "12");
    EXPECT_EQ(race.events[1].startTime, "6/1/2025 8:00");
    EXPECT_TRUE(runSignUpRaceEvents(parse(R"({"events": []})")).events.empty()) << "no race object";
}

}  // namespace
