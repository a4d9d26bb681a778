#pragma once
// A race made for Pellmark's team download: one record per team with the team's name (a
// search field), id, leader, category, three members' names, the third member's swag and the
// first member's date of birth; record 0 the bandit record. Its mapping file, and the
// stand-in's answers: the sign-in, then the event's teams made by pellmark_team_routes.py.

#include "support/form_text.h"
#include "support/session_fixture_helpers.h"
#include "support/stand_in_helpers.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace qvtest {

inline constexpr int kTeamRecordLength = 16 + 6 + 14 + 8 + 14 * 3 + 6 + 10 + 2;
inline constexpr const char* kTeamToken = "pm-team-tok";

inline std::string teamFormText() {
    return FormText()
        .labelled(1, "TeamName", "15", 16, 20)
        .labelled(2, "TeamId", "5", 6, 20)
        .labelled(3, "Leader", "5", 14, 20)
        .labelled(4, "Category", "5", 8, 20)
        .labelled(5, "Member1", "5", 14, 20)
        .labelled(6, "Member2", "5", 14, 20)
        .labelled(7, "Member3", "5", 14, 20)
        .labelled(8, "Swag3", "5", 6, 20)
        .labelled(9, "DOB", "5", 10, 20)
        .text();
}

inline RaceOptions teamRaceOptions() {
    return RaceOptions().copying("").named("TEAMS").withForm(teamFormText()).withData(
        std::string(kTeamRecordLength - 2, ' ') + "\r\n");
}

// Every flattened name the team race takes, as the mapping file holds it.
inline std::string teamMappingText() {
    return "teamName=TeamName\r\nteamId=TeamId\r\nteamLeader=Leader\r\nteamCategoryTypeName=Category\r\n"
           "participant-1.name=Member1\r\nparticipant-2.name=Member2\r\nparticipant-3.name=Member3\r\n"
           "participant-3.swag-1.swagId=Swag3\r\nparticipant-1.dob=DOB\r\n";
}

struct TeamRecord {
    std::string name, id, leader, category, member1, member2, member3, swag3, dob;
};

// The records after the bandit record, read from the data file.
inline std::vector<TeamRecord> readTeamRecords(const std::string& dataFile) {
    const std::string bytes = readFile(dataFile);
    std::vector<TeamRecord> out;
    const auto cut = [](const std::string& r, size_t at, size_t n) {
        const std::string t = r.substr(at, n);
        const size_t a = t.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
    };
    for (size_t at = kTeamRecordLength; at + kTeamRecordLength <= bytes.size(); at += kTeamRecordLength) {
        const std::string r = bytes.substr(at, kTeamRecordLength);
        out.push_back({cut(r, 0, 16), cut(r, 16, 6), cut(r, 22, 14), cut(r, 36, 8), cut(r, 44, 14), cut(r, 58, 14),
                       cut(r, 72, 14), cut(r, 86, 6), cut(r, 92, 10)});
    }
    return out;
}

// The stand-in's script: Pellmark's sign-in and the teams of event 41.
inline Json::Value teamAnswers(Json::Value teams) {
    Json::Value list(Json::arrayValue);
    Json::Value signIn;
    signIn["data"]["access_token"] = kTeamToken;
    signIn["data"]["expires_in"] = 3600;
    list.append(standInAnswer("POST", "/api/oauth/authorize", signIn));
    teams["event"] = "41";
    teams["token"] = kTeamToken;
    Json::Value entry;
    entry["pellmark_teams"] = teams;
    list.append(entry);
    return list;
}

}  // namespace qvtest
