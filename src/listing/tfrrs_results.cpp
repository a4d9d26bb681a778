// The TFRRS results document of a listing: the title lines as keys and values, the split
// points from the listing's time columns, and one result per listed athlete with its splits,
// time, place, team values and database columns. One race document per listing.

#include "core/time_formats.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/record_engine.h"

#include <cstdlib>

// Blanks are allowed because a title value keeps the blank after its colon. A sign, a point or a
// colon makes the text fail, so "10:30" is not a number.
bool isDigitsOrBlanks(const std::string& text) {
    for (char c : text) {
        if (c != ' ' && (c < '0' || c > '9')) return false;
    }
    return true;
}

namespace {

Json::Value typedValue(const std::string& text) {
    // Leading blanks are skipped and leading zeros are lost: " 0012" becomes 12.
    if (isDigitsOrBlanks(text)) return Json::Value(std::atoi(text.c_str()));
    return Json::Value(text);
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

}  // namespace

// Adds one race to the results document. The title lines go to the metadata on the first call and
// into the race itself on later calls, with prt.jsonStarted telling the two apart. With noPlaces
// the race is still appended, but without split points or results.
void ListingRunner::build_results_json(ListingDef& def, const std::vector<int>& records, bool noPlaces) {
    PrtCtl& prt = *prtCtl_;
    Json::Value titles(Json::objectValue);
    for (const std::string& line : def.headerLines) {
        // Only the first colon separates key from value: "Start: 10:30" gives the key "Start" and
        // the text " 10:30". Lines without a colon, or with nothing after it, are left out.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        if (value.empty()) continue;
        titles[line.substr(0, colon)] = typedValue(value);
    }
    Json::Value race(Json::objectValue);
    if (prt.jsonStarted) {
        race = titles;
    } else {
        // The first call clears the metadata and races, so nothing from an earlier document
        // carries over.
        prt.jsonStarted = true;
        results.metadata = Json::Value();
        results.races = Json::Value();
        std::string meet = listingOutputs().tfrrsMeetId();
        if (!meet.empty()) titles["meet_id"] = meet;
        results.metadata = titles;
    }
    if (!noPlaces) {
        std::vector<const ListingField*> timeColumns;
        for (const auto& f : def.fields) {
            if (!f->values.empty()) timeColumns.push_back(f.get());
        }
        const int n = static_cast<int>(timeColumns.size());
        Json::Value splitPoints(Json::arrayValue);
        // Time columns are taken in pairs, a lap time and then a total time, and the last column
        // is kept for the finish. Five columns give pairs at 0 and 2, so two split points; four
        // give one, and a single column gives none.
        for (int s = 0; s + 1 < n - 1; s += 2) {
            const ListingField& c = *timeColumns[static_cast<size_t>(s)];
            Json::Value point(Json::objectValue);
            point["order"] = static_cast<int>(splitPoints.size()) + 1;
            point["name"] = c.header;
            if (c.event) {
                if (c.event->distance_type == kMeters) {
                    point["metric"] = 1;
                    point["distance"] = c.event->distance;
                } else if (c.event->distance_type == kKilometers) {
                    point["metric"] = 1;
                    // Kilometers are turned into meters so that metric distances share a unit: 5
                    // becomes 5000. Miles stay as they are, with metric 0.
                    point["distance"] = c.event->distance * 1000;
                } else if (c.event->distance_type == kMiles) {
                    point["metric"] = 0;
                    point["distance"] = c.event->distance;
                }
            }
            splitPoints.append(point);
        }
        if (!splitPoints.empty()) race["split_points"] = splitPoints;
        const int splitCount = static_cast<int>(splitPoints.size());
        Json::Value athletes(Json::arrayValue);
        for (size_t k = 0; k < records.size(); ++k) {
            const int r = records[k];
            // The record is loaded before the fields are walked, because the database columns'
            // texts are taken from it.
            database_->ReadRec(r);
            Json::Value result(Json::objectValue);
            for (const auto& team : def.teamSpecs) {
                // Team results are indexed by list position k, while time values are indexed by
                // record number r. Zeros are left out, and when several team blocks have a value
                // the last one stands.
                if (k < team->teamPlaces.size() && team->teamPlaces[k]) result["athlete_score"] = team->teamPlaces[k];
                if (team->teamTotal && k < team->teamScores.size() && team->teamScores[k])
                    result["team_score"] = team->teamScores[k];
                if (!team->teamPositions.empty() && k < team->teamPositions.size() && team->teamPositions[k])
                    result["team_place"] = team->teamPositions[k];
            }
            Json::Value splits(Json::arrayValue);
            Json::Value split(Json::objectValue);
            // Counts time columns only, so w / 2 is the split and w % 2 tells lap from total. This
            // must match the pairing used for the split points.
            int w = 0;
            for (const auto& f : def.fields) {
                const ListingField& c = *f;
                if (!c.values.empty()) {
                    int t = c.values[static_cast<size_t>(r)];
                    std::string text = t == kNoValue ? std::string() : trimmed(format_time(t, 10));
                    if (w / 2 < splitCount) {
                        if (w % 2 == 0) {
                            split = Json::Value(Json::objectValue);
                            split["order"] = w / 2 + 1;
                            if (!text.empty()) split["lap_time"] = text;
                        } else {
                            if (!text.empty()) split["total_time"] = text;
                            // The split already holds its order number, so it is added even when
                            // both times are missing and the numbering stays aligned with the
                            // split points.
                            if (!split.empty()) splits.append(split);
                        }
                    } else if (!text.empty()) {
                        // Columns after the split pairs land here, and a later one with a time
                        // replaces an earlier one. The place is the list position, given only to
                        // athletes with a time.
                        result["time"] = text;
                        result["athlete_place"] = static_cast<int>(k) + 1;
                    }
                    ++w;
                } else if (c.value && !c.header.empty()) {
                    std::string value = trimmed(c.value);
                    if (!value.empty()) result[c.header] = typedValue(value);
                }
            }
            if (!splits.empty()) result["splits"] = splits;
            athletes.append(result);
        }
        race["results"] = athletes;
    }
    results.races.append(race);
}
