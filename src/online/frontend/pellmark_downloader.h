#pragma once
// One download of a Pellmark event's teams into the open race: the team types, the teams and
// the participants in pages of 250 (GET with the Bearer token), questions before going on
// with a partial download or dropping participants without a team, the members grouped by
// team with the leader first, and one record per team with members appended to the open
// race's data file through the record write (search keys kept). Replies stay in memory.
//
// Calling order: Init, Download, Process, TranslateAndWriteToDB, each after the one before
// returned 0, then clear. Runs on the online worker; what it shows and asks goes through its
// hooks. A cancelled run stops at its next page and writes nothing.

#include "online/downloads/field_mapping.h"
#include "online/frontend/pellmark_team_model.h"
#include "online/frontend/pellmark_translator.h"
#include "online/clients/service_client.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct FieldDef;

inline constexpr int kPellmarkNoEventId = -107001;
inline constexpr int kPellmarkNoVersion = -107002;
inline constexpr int kPellmarkNoToken = -107003;
inline constexpr int kPellmarkTeamsRefused = -107004;
inline constexpr int kPellmarkParticipantsRefused = -107005;
inline constexpr int kPellmarkTeamNotFound = -107006;
inline constexpr int kPellmarkNoTeams = -107008;
inline constexpr int kPellmarkNoParticipants = -107009;
inline constexpr int kPellmarkDeclined = -107010;
inline constexpr int kPellmarkNoRows = -107011;
inline constexpr int kPellmarkNotCreated = -107012;
inline constexpr int kPellmarkFieldMapEmpty = -107013;
inline constexpr int kPellmarkNoSession = -107014;
inline constexpr int kPellmarkNoConnection = -107015;

// What a run shows, asks and waits for.
struct PellmarkRunHooks {
    enum Line { Top, Middle, Bottom };
    std::function<void(Line line, const std::string& text)> line;
    // A "Partial Download" question; true for Yes.
    std::function<bool(const std::string& text)> confirm;
    // The pauses that let the user read the wait dialog (none when unset).
    std::function<void(std::chrono::milliseconds)> pause;
    // The mapping question of a new flattened name.
    FieldQuestion ask;
    // The open race's main form, and the race's date format.
    FieldDef* form = nullptr;
    int dateFormat = 1;
    const std::atomic<bool>* cancelled = nullptr;
};

class PellmarkDownloader {
public:
    static constexpr unsigned kPageSize = 250;

    PellmarkDownloader(std::shared_ptr<ServiceClient> client, PellmarkRunHooks hooks);

    // kPellmarkNoEventId, kPellmarkNoVersion or kPellmarkNoToken for an empty text, else 0.
    int Init(const std::string& eventId, const std::string& version, const std::string& token);
    int Download(const std::string& raceName);
    // Groups the participants by team: 0, kPellmarkTeamNotFound or kPellmarkDeclined.
    int Process();
    int TranslateAndWriteToDB();
    void clear();

    // One reply page: 0, the service's refusal (kPellmarkTeamsRefused,
    // kPellmarkParticipantsRefused) or the code of the page's last record that failed.
    int ProcessTeams(const Json::Value& page, const TeamTypeMap& types);
    int ProcessParticipants(const Json::Value& page);
    // The team types of a reply, by id.
    static TeamTypeMap readTeamTypes(const Json::Value& reply);

    // The team shape of the download, taken over every member of every team.
    unsigned maxMembers() const { return maxMembers_; }
    unsigned maxSwag() const { return maxSwag_; }
    unsigned maxQuestions() const { return maxQuestions_; }
    unsigned maxContacts() const { return maxContacts_; }
    const PellmarkTeams& teams() const { return teams_; }
    const PellmarkMembers& membersByTeam() const { return membersByTeam_; }
    int recordsWritten() const { return written_; }

private:
    // The GET of one path; 0 with the parsed reply, else kPellmarkNoConnection (no reply) or
    // `refused` (a refusal or a reply that is no JSON object).
    int fetchJson(const std::string& path, Json::Value& reply, int refused, const char* what);
    // Pages of teams or participants until the total; 0 or a code.
    int fetchPages(bool teams, const std::string& raceName);
    bool cancelled() const { return hooks_.cancelled && hooks_.cancelled->load(); }
    void line(PellmarkRunHooks::Line which, const std::string& text) const;
    void pause(int ms) const;
    bool confirm(const std::string& text) const;

    std::shared_ptr<ServiceClient> client_;
    PellmarkRunHooks hooks_;
    std::string eventId_, version_, token_;
    TeamTypeMap types_;
    PellmarkTeams teams_;
    std::map<int32_t, Participant> participants_;
    PellmarkMembers membersByTeam_;
    unsigned maxMembers_ = 0, maxSwag_ = 0, maxQuestions_ = 0, maxContacts_ = 0;
    unsigned withoutTeam_ = 0;
    int written_ = 0;
};
