/*
 * Loads an event's teams and team types page by page into two tables shared by the whole program,
 * then joins them to participants. The load has to run before addPellmarkTeam, which looks up the
 * participant's teamId, then that team's teamTypeId, and sends both objects through
 * processJsonTree. An id that isn't in the tables adds nothing and isn't an error. The tables have
 * no lock.
 */
#include "online/downloads/pellmark_teams.h"

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/json_number.h"

#include <set>

namespace {

// Used both as the requested limit and as the test for a full page, so the two must stay equal.
constexpr int kTeamPageSize = 25;

// The integer id of a member; false when it is missing or not an integer.
bool integerId(const Json::Value& object, const char* key, Json::Int64& id) {
    if (!object.isObject()) return false;
    const Json::Value& value = object[key];
    const std::optional<long long> number = jsonNumber<long long>(value);
    if (!number) return false;
    id = *number;
    return true;
}

// One table, page after page. False when a request failed. A full page of ids this load has
// already read is the same page again: the service pages no further, and asking on would
// never end.
bool loadTable(ServiceClient& client, const std::string& eventId, bool types, PellmarkTable& table, bool& seen,
               std::string& failure) {
    const std::string token = client.session().key;
    // Kept apart from the table, which may hold ids from an earlier load; testing against those
    // would make a new page look like a repeat.
    std::set<Json::Int64> read;
    for (int page = 1;; ++page) {
        platform::HttpRequest request;
        request.method = "GET";
        request.url = client.serviceUrl(pellmarkTeamPagePath(eventId, types, kTeamPageSize, page));
        request.carriesSecret = true;
        request.headers.push_back("Authorization: Bearer " + token);
        platform::HttpReply reply;
        if (const OnlineStatus sent = client.request(request, reply, "loadPellmarkTeamTables");
            sent != OnlineStatus::Ok) {
            failure = requestFailureText(client.service(), sent, reply) + (types ? " (team types)" : " (teams)");
            return false;
        }
        PellmarkTable items;
        const int count = readPellmarkTeamPage(reply.body, types ? "teamTypeId" : "teamId", items);
        bool fresh = false;
        for (auto& [id, item] : items) {
            // The insert stands left of the || so that it runs for each id. The other way round,
            // the first new id would stop the rest from being recorded.
            fresh = read.insert(id).second || fresh;
            table[id] = std::move(item);
        }
        if (count > 0) seen = true;
        // 60 teams come as 25, 25 and 10, and the short third page ends the loop; 50 teams take a
        // third, empty page.
        if (count != kTeamPageSize || !fresh) return true;
    }
}

}  // namespace

PellmarkTeamTables& pellmarkTeamTables() {
    static PellmarkTeamTables tables;
    return tables;
}

int readPellmarkTeamPage(std::string_view reply, const char* key, PellmarkTable& table) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return 0;
    const Json::Value& data = root["data"];
    if (!data.isArray()) return 0;
    for (const Json::Value& item : data) {
        Json::Int64 id = 0;
        // An element without a usable id isn't stored, and a repeated id keeps the last element.
        if (integerId(item, key, id)) table[id] = item;
    }
    // Counts elements, not stored ids: a page of 25 with one unusable id must still return 25, or
    // paging would end early.
    return static_cast<int>(data.size());
}

std::string pellmarkTeamPagePath(const std::string& eventId, bool types, int pageSize, int page) {
    // Page 1 starts at 0 and page 3 of 25 at 50. The cast comes before the product, so it is
    // computed in 64 bits.
    const long long offset = static_cast<long long>(page - 1) * pageSize;
    return "v1/events/" + percentEncode(eventId) + (types ? "/teams/types" : "/teams") +
           "?offset=" + std::to_string(offset) + "&limit=" + std::to_string(pageSize) + "&lang=en";
}

bool loadPellmarkTeamTables(ServiceClient& client, const std::string& eventId, bool& teamsSeen, std::string* failure) {
    PellmarkTeamTables& tables = pellmarkTeamTables();
    teamsSeen = false;
    bool typesSeen = false;
    std::string why;
    // A failure on the teams skips the team types. Entries read before a failure stay in the
    // tables.
    if (!loadTable(client, eventId, false, tables.teams, teamsSeen, why) ||
        !loadTable(client, eventId, true, tables.teamTypes, typesSeen, why)) {
        DebugLog("loadPellmarkTeamTables: a request of the teams failed: %s", why.c_str());
        if (failure) *failure = std::move(why);
        return false;
    }
    return true;
}

bool addPellmarkTeam(const Json::Value& participant, int regSystem, const ParticipantValueSink& sink) {
    const PellmarkTeamTables& tables = pellmarkTeamTables();
    Json::Int64 teamId = 0;
    if (!integerId(participant, "teamId", teamId)) return true;
    const auto team = tables.teams.find(teamId);
    if (team == tables.teams.end()) return true;
    // The empty key is enough because the team is an object, whose members go out under their own
    // names.
    if (!processJsonTree("", team->second, regSystem, sink)) return false;
    Json::Int64 typeId = 0;
    // The type id comes from the team's entry, not from the participant.
    if (!integerId(team->second, "teamTypeId", typeId)) return true;
    const auto type = tables.teamTypes.find(typeId);
    return type == tables.teamTypes.end() || processJsonTree("", type->second, regSystem, sink);
}
