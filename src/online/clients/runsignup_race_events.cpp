#include "online/clients/runsignup_race_events.h"

#include "core/json_files.h"
#include "core/json_number.h"

#include <cstdio>

namespace {

constexpr const char* kRaceFile = "RunSignUpRace.txt";

std::string textOf(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

}  // namespace

RunSignUpRaceEvents runSignUpRaceEvents(const Json::Value& file) {
    RunSignUpRaceEvents out;
    if (!file.isObject() || !file["race"].isObject()) return out;
    const Json::Value& race = file["race"];
    std::string reference = textOf(race["next_date"]);
    if (reference.empty()) reference = race["last_date"].isString() ? race["last_date"].asString() : "2000-01-01";
    if (const auto id = jsonNumber<long long>(race["race_id"])) out.raceId = *id;
    for (const Json::Value& event : race["events"]) {
        if (!event.isObject()) continue;
        RaceEventChoice choice{textOf(event["name"]), textOf(event["start_time"]),
                               std::to_string(jsonNumber<long long>(event["event_id"]).value_or(0))};
        int month = 0, day = 0, year = 0;
        std::string written;
        if (std::sscanf(choice.startTime.c_str(), "%d/%d/%d", &month, &day, &year) == 3) {
            char text[40];
            std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
            written = text;
        }
        // The year of the start (characters 6 to 9 of mm/dd/yyyy) against the reference's.
        if (reference.size() > 5 && written.size() >= 10 && written.compare(6, 4, reference, 6, 4) < 0) continue;
        out.events.push_back(std::move(choice));
    }
    return out;
}

RunSignUpRaceEvents readRunSignUpRaceEvents() { return runSignUpRaceEvents(readRaceJson(kRaceFile)); }
