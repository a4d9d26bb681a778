/*
 * Carries a race of an online service from the service's list to the race folder and on to the
 * screen. A list reply is stored as received and parsed into races, which become selection rows;
 * the chosen row leads back to its race by id. fetchChosenRace then collects everything in a
 * ChosenRaceData without writing files, and saveChosenRace writes it, so the network part can run
 * apart from the open race. Later reads parse the stored files again. The service table settles
 * most differences, with branches for Pellmark, RTRT and ImAthlete.
 */
#include "online/online_race_choice.h"

#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "online/downloads/rtrt_field_mapping.h"
#include "racedb/race_database.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

using S = OnlineService;

// The format may use at most three arguments, all as strings. The first call only measures; the
// second writes, its terminator landing on the string's own closing null. A format error gives an
// empty text.
std::string printf3(const char* format, const std::string& a, const std::string& b, const std::string& c) {
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str());
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str(), c.c_str());
    return out;
}

bool writeRaceText(const char* name, const std::string& text) {
    const std::string path = raceFiles().pathForWriting(name);
    if (path.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check flushes the buffer, so a write that fails only then is still seen
    // and the file is not saved.
    out.close();
    return out.good() && raceFiles().save(name);
}

Json::Value readRaceFile(const char* name) {
    const std::string path = raceFiles().openForReading(name);
    return path.empty() ? Json::Value() : readJson(path);
}

// The service's own refusal: a JSON "error" member with its "error_msg".
std::string refusalOf(const Json::Value& reply) {
    // An empty result means no refusal, which is how fetchChosenRace reads it.
    if (!reply.isObject() || !reply.isMember("error") || reply["error"].isNull()) return {};
    const Json::Value& error = reply["error"];
    if (error.isObject() && error["error_msg"].isString()) return error["error_msg"].asString();
    return error.isString() ? error.asString() : "The service refused the request.";
}

}  // namespace

std::vector<OnlineRaceRow> raceSelectionRows(OnlineService service, const std::vector<OnlineRace>& races,
                                             bool futureOnly, std::time_t now) {
    std::vector<OnlineRaceRow> rows;
    // Dates in year-month-day form sort by time when compared as text, which the sort and the cut
    // below rely on.
    for (const OnlineRace& race : races) rows.push_back({race.name, isoRaceDate(race.date), race.id});
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    // The stable sort leaves races of the same day in the service's order.
    if (info.racesByDate)
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.date > b.date; });
    if (futureOnly && info.futureByDate) {
        const std::time_t weekAgo = now - 7 * 24 * 3600;
        std::tm local{};
        localtime_r(&weekAgo, &local);
        // Room for three ints of any value: 36 bytes at most with dashes and terminator.
        char cut[48];
        std::snprintf(cut, sizeof cut, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // Everything from the first older row on is dropped, which relies on the latest-first
        // order. With now on 2030-05-10 the cut is 2030-05-03: a race of that day stays, one of
        // 2030-05-02 goes. An empty date compares below any cut.
        const auto old = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.date < cut; });
        rows.erase(old, rows.end());
    }
    return rows;
}

// The pointer leads into the caller's vector and holds only while that is unchanged. The id is
// compared because the row's date was rewritten.
const OnlineRace* raceOfRow(const std::vector<OnlineRace>& races, const OnlineRaceRow& row) {
    for (const OnlineRace& race : races)
        if (race.id == row.id) return &race;
    return nullptr;
}

bool storeRaceList(OnlineService service, const std::string& reply, std::vector<OnlineRace>& races) {
    // Cleared first, so a reply that is not JSON leaves no earlier races behind. When only the
    // file fails, the races are filled although the result is false.
    races.clear();
    Json::Value root;
    if (!parseJsonString(reply, root)) return false;
    races = parseRaceList(service, root);
    return writeRaceText(raceListFileName(service), reply);
}

std::vector<OnlineRace> readRaceList(OnlineService service) {
    return parseRaceList(service, readRaceFile(raceListFileName(service)));
}

OnlineStatus fetchChosenRace(ServiceClient& client, const OnlineRace& race, ChosenRaceData& data) {
    data = ChosenRaceData{};
    const S service = client.service();
    // Here the list element already is the whole race, so no details are requested.
    if (singleRaceFromList(service)) {
        data.race = compactJsonText(race.record);
    } else {
        std::string reply;
        const OnlineStatus status = client.raceDetails(race.id, reply);
        if (status != OnlineStatus::Ok) return status;
        Json::Value root;
        if (!parseJsonString(reply, root)) return OnlineStatus::BadReply;
        // Checked before the race is parsed, so the service's own words reach the person instead
        // of a plain BadReply.
        data.serviceMessage = refusalOf(root);
        if (!data.serviceMessage.empty()) return OnlineStatus::Refused;
        // A reply without a race in it is turned down here, before it can replace the stored file.
        if (parseSingleRace(service, root).empty()) return OnlineStatus::BadReply;
        data.race = std::move(reply);
    }
    if (service == S::Pellmark) return client.pellmarkResultsData(race.id, data.pellmarkMap, data.pellmarkSets);
    // The profile fields are asked for once per race folder; a failure leaves them for the next time.
    if (service == S::Rtrt && raceFiles().openForReading(kRtrtFieldMappingFile).empty())
        (void)client.rtrtEventProfile(race.id, data.rtrtProfile);
    return OnlineStatus::Ok;
}

bool saveChosenRace(OnlineService service, const ChosenRaceData& data) {
    if (!writeRaceText(singleRaceFileName(service), data.race)) return false;
    // The mapping does not affect the result: if the profile cannot be read or the mapping is not
    // Saved, no mapping is kept and the race still counts as stored.
    if (service == S::Rtrt && !data.rtrtProfile.empty()) {
        Json::Value reply;
        const auto fields = parseJsonString(data.rtrtProfile, reply) ? rtrtProfileFields(reply) : std::nullopt;
        if (fields && mapRtrtFields(*fields, raceDatabase().mainForm(),
                                    raceFiles().pathForWriting(kRtrtFieldMappingFile)) == RtrtMapping::Saved)
            (void)raceFiles().save(kRtrtFieldMappingFile);
    }
    if (service != S::Pellmark) return true;
    // The result sets are written only after the mapping succeeded.
    return writeRaceText("PellmarkMapping.txt", data.pellmarkMap) &&
           writeRaceText("PellmarkResultSets.txt", data.pellmarkSets);
}

std::vector<OnlineRace> readChosenRace(OnlineService service) {
    return parseSingleRace(service, readRaceFile(singleRaceFileName(service)));
}

std::string raceDetailsText(OnlineService service, const OnlineRace& race) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    if (!*info.raceHeading) return "Unknown registration system";
    // Such a heading takes the description in place of the id and makes up the whole text, without
    // events.
    if (info.headingDescribes) return printf3(info.raceHeading, race.name, race.date, race.description);
    std::string text = printf3(info.raceHeading, race.name, race.date, race.id);
    for (const OnlineRaceEvent& event : race.events) {
        if (service == S::ImAthlete) {
            text += event.name + "\n";
        } else {
            // "%5s": the id right-aligned in five places.
            text +=
                std::string(event.id.size() < 5 ? 5 - event.id.size() : 0, ' ') + event.id + ":\t" + event.name + "\n";
        }
    }
    if (service == S::Pellmark) {
        text += "\nresultsRaceIds\n";
        const Json::Value sets = readRaceFile("PellmarkResultSets.txt");
        if (sets.isObject() && sets["data"].isArray()) {
            for (const Json::Value& set : sets["data"]) {
                // The isObject test comes first because JsonCpp does not allow a member lookup by
                // name on a number or text. Without an id the test below stops before it looks up
                // the name.
                const std::optional<long long> id =
                    set.isObject() ? jsonNumber<long long>(set["resultsRaceId"]) : std::nullopt;
                if (!id || !set["name"].isString() || set["name"].asString() == "Unassigned") continue;
                char line[64];
                // Right-aligned in seven places, so 42 gets five spaces before it; longer ids
                // widen the column and still fit the buffer.
                std::snprintf(line, sizeof line, "%7lld:\t", *id);
                text += line + set["name"].asString() + "\n";
            }
        }
    }
    return text;
}

const char* noChosenRaceText(OnlineService service) { return onlineServiceInfo(service).noChosenRace; }
