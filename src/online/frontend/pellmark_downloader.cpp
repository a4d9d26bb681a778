/*
 * Fills maps from the service's JSON replies and turns them into rows of the race's data file.
 * fetchPages asks for each page through fetchJson and passes it to ProcessTeams or
 * ProcessParticipants, which store records by id; team types are read first because the teams are
 * parsed with them. Process then groups pointers to the stored participants by team and measures
 * the largest team shape, from which TranslateAndWriteToDB builds the field map and the rows. A
 * step reports failure by a nonzero code, and cancellation as kPellmarkDeclined.
 */
#include "online/frontend/pellmark_downloader.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_text.h"
#include "core/json_number.h"
#include "core/race_paths.h"
#include "racedb/dta_writer.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <utility>

namespace {

// Reads a string or a whole number as text, so an error code sent as 404 or as "404" gives the
// same result; a missing member, null or another type gives "". The isObject test comes first
// because JsonCpp's const operator[] by name cannot be used on an array or a plain value.
std::string memberText(const Json::Value& object, const char* key) {
    const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
    if (v.isString()) return v.asString();
    if (v.isIntegral()) return v.asString();
    return {};
}

}  // namespace

PellmarkDownloader::PellmarkDownloader(std::shared_ptr<ServiceClient> client, PellmarkRunHooks hooks)
    : client_(std::move(client)), hooks_(std::move(hooks)) {}

int PellmarkDownloader::Init(const std::string& eventId, const std::string& version, const std::string& token) {
    if (eventId.empty()) return kPellmarkNoEventId;
    if (version.empty()) return kPellmarkNoVersion;
    if (token.empty()) return kPellmarkNoToken;
    // The members are set only after all three checks pass, so a failed Init leaves the earlier
    // values in place.
    eventId_ = eventId;
    version_ = version;
    token_ = token;
    return 0;
}

void PellmarkDownloader::line(PellmarkRunHooks::Line which, const std::string& text) const {
    if (hooks_.line) hooks_.line(which, text);
}

void PellmarkDownloader::pause(int ms) const {
    if (hooks_.pause) hooks_.pause(std::chrono::milliseconds(ms));
}

// With no hook set the answer is No, so a question that nobody can be asked ends the step as
// declined.
bool PellmarkDownloader::confirm(const std::string& text) const { return hooks_.confirm && hooks_.confirm(text); }

int PellmarkDownloader::fetchJson(const std::string& path, Json::Value& reply, int refused, const char* what) {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = client_->serviceUrl(path);
    request.carriesSecret = true;
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "Authorization: Bearer " + token_};
    platform::HttpReply answer;
    const OnlineStatus status = client_->request(request, answer, QV_HERE);
    // Refused goes on past this test because a refusal may carry a JSON body with the service's
    // own error.
    if (status != OnlineStatus::Ok && status != OnlineStatus::Refused) return kPellmarkNoConnection;
    reply = Json::Value();
    if (!parseJsonString(answer.body, reply) || !reply.isObject()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 std::string("The reply to the ") + what + " request is no JSON object");
        return refused;
    }
    // A refusal whose body has an "error" member returns 0 here: ProcessTeams and
    // ProcessParticipants then log its code and message and return the refusal code. Only a
    // refusal without that member is ended at this point.
    if (status == OnlineStatus::Refused && reply["error"].isNull()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 std::string("The service refused the ") + what + " request");
        return refused;
    }
    return 0;
}

TeamTypeMap PellmarkDownloader::readTeamTypes(const Json::Value& reply) {
    TeamTypeMap types;
    const Json::Value& data = reply.isObject() ? reply["data"] : Json::Value::nullSingleton();
    if (!data.isArray()) return types;
    for (const Json::Value& element : data) {
        auto type = std::make_unique<TeamType>();
        (void)type->fromJson(element);
        // The id is copied out before `type` is moved from, so reading it cannot depend on when
        // the pointer is handed over.
        const int32_t id = type->teamTypeId;
        types.emplace(id, std::move(type));
    }
    return types;
}

int PellmarkDownloader::ProcessTeams(const Json::Value& page, const TeamTypeMap& types) {
    if (!page.isObject()) return kPellmarkTeamsRefused;
    if (!page["error"].isNull()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Failed to get teams error code: " + memberText(page, "error") +
                     " error message: " + memberText(page, "message"));
        return kPellmarkTeamsRefused;
    }
    int result = 0;
    size_t added = 0;
    const Json::Value& data = page["data"];
    if (data.isArray()) {
        for (const Json::Value& element : data) {
            Team team;
            result = team.fromJson(element, types);
            if (result != 0)
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Failed to init team error code: " + std::to_string(result));
            // emplace keeps the first record of an id, and .second is true only for a new one. A
            // page of 250 teams with 2 already stored adds 248 to the count.
            added += teams_.emplace(team.teamId, std::move(team)).second;
        }
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Downloaded teams #" + std::to_string(added));
    return result;
}

int PellmarkDownloader::ProcessParticipants(const Json::Value& page) {
    if (!page.isObject()) return kPellmarkParticipantsRefused;
    if (!page["error"].isNull()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Failed to get participants error code: " + memberText(page, "error") +
                     " error message: " + memberText(page, "message"));
        return kPellmarkParticipantsRefused;
    }
    int result = 0;
    size_t added = 0;
    const Json::Value& data = page["data"];
    if (data.isArray()) {
        for (const Json::Value& element : data) {
            Participant participant;
            result = participant.fromJson(element);
            if (result != 0)
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Failed to init participant error code: " + std::to_string(result));
            // Repeats of a participant id are not stored again, which keeps participants_.size() a
            // count of distinct ids for the progress text and the shortfall test in fetchPages.
            added += participants_.emplace(participant.participantId, std::move(participant)).second;
        }
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Downloaded #" + std::to_string(added) + " participants.");
    return result;
}

int PellmarkDownloader::fetchPages(bool teams, const std::string& raceName) {
    const char* what = teams ? "teams" : "participants";
    const int refused = teams ? kPellmarkTeamsRefused : kPellmarkParticipantsRefused;
    // The total is unknown until the first reply, so one page is assumed to get the loop started.
    unsigned long long total = 0, pages = 1;
    for (unsigned long long p = 0; p < pages; ++p) {
        if (cancelled()) return kPellmarkDeclined;
        const std::string path = "v1/events/" + percentEncode(eventId_) + "/" + what +
                                 "?offset=" + std::to_string(p * kPageSize) + "&limit=" + std::to_string(kPageSize);
        if (teams) logWrite(LOG_TRACE, QV_HERE, __LINE__, "Req:'" + path + "'");
        Json::Value reply;
        if (const int fetched = fetchJson(path, reply, refused, what); fetched != 0) return fetched;
        const Json::Value& page = reply;
        if (const int result = teams ? ProcessTeams(page, types_) : ProcessParticipants(page); result != 0)
            return result;
        if (total == 0) {
            const Json::Value& metadata = page["metadata"];
            if (metadata.isObject()) total = jsonNumber<unsigned long long>(metadata["totalResults"]).value_or(0);
            logWrite(LOG_INFO, QV_HERE, __LINE__,
                     "Race '" + raceName + "' has " + std::to_string(total) + " " + what + ".");
            if (total == 0) return teams ? kPellmarkNoTeams : kPellmarkNoParticipants;
            // With 600 results and 250 to a page this is 600 / 250 + 1 = 3, giving offsets 0, 250
            // and 500. An exact multiple asks for one page more: 500 also gives 3, the last
            // starting at offset 500.
            pages = total / kPageSize + 1;
        }
        if (!teams) {
            const std::string done = "Downloaded " + std::to_string(participants_.size()) + " from " +
                                     std::to_string(total);
            line(PellmarkRunHooks::Bottom, done);
            logWrite(LOG_INFO, QV_HERE, __LINE__, done);
            pause(100);
        }
    }
    const size_t stored = teams ? teams_.size() : participants_.size();
    line(PellmarkRunHooks::Bottom, "Downloaded " + std::to_string(stored) + " from " + std::to_string(total) +
                                       (teams ? " teams." : ""));
    pause(1500);
    // Checked again because the user may cancel during the pause, and the question below is then
    // not asked.
    if (cancelled()) return kPellmarkDeclined;
    // Only a shortfall is asked about: 590 stored of 600 brings up the question, 600 of 600 goes
    // straight on.
    if (stored < total &&
        !confirm("Downloaded only " + std::to_string(stored) + " from " + std::to_string(total) +
                 (teams ? " teams.\n Continue?" : " total participants.\n Continue?")))
        return kPellmarkDeclined;
    return 0;
}

int PellmarkDownloader::Download(const std::string& raceName) {
    line(PellmarkRunHooks::Top, raceName);
    line(PellmarkRunHooks::Middle, "Downloading Teams");
    pause(300);
    if (!client_) return kPellmarkNotCreated;
    const std::string typesPath = "v1/events/" + percentEncode(eventId_) + "/teams/types";
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "Req:'" + typesPath + "'");
    Json::Value reply;
    const int fetched = fetchJson(typesPath, reply, kPellmarkTeamsRefused, "team types");
    // Only a lost connection ends the download here. After a refusal readTeamTypes still runs and
    // gives an empty map when the reply has no data array, and the teams are then parsed without
    // types.
    if (fetched == kPellmarkNoConnection) return fetched;
    types_ = readTeamTypes(reply);
    if (const int result = fetchPages(true, raceName); result != 0) return result;
    line(PellmarkRunHooks::Middle, "Downloading Participants");
    line(PellmarkRunHooks::Bottom, "Initializing");
    pause(300);
    return fetchPages(false, raceName);
}

int PellmarkDownloader::Process() {
    membersByTeam_.clear();
    withoutTeam_ = 0;
    for (const auto& [id, participant] : participants_) {
        // A teamId of 0 marks a participant without a team, who is counted for the question below
        // and left out of the groups.
        if (participant.teamId == 0) {
            ++withoutTeam_;
            continue;
        }
        // A negative id goes to the not-found path instead of being cast, since -1 as uint32_t
        // would become 4294967295.
        const auto team = participant.teamId > 0 ? teams_.find(static_cast<uint32_t>(participant.teamId))
                                                 : teams_.end();
        if (team == teams_.end()) return kPellmarkTeamNotFound;
        // operator[] creates the list with a team's first member, so a team nobody belongs to gets
        // no entry.
        std::deque<const Participant*>& members = membersByTeam_[team->first];
        // The leader is recognised by an exact match of the name and goes to the front, whatever
        // the order of ids in participants_.
        if (participant.name == team->second.teamLeader) members.push_front(&participant);
        else members.push_back(&participant);
        // The shape of the field map covers every member, not only the first of each team. A
        // stated member count above the event's participants could never be filled.
        const unsigned stated = static_cast<unsigned>(
            std::min<size_t>(team->second.memberCount, participants_.size()));
        // The real list size counts as well, since a team may hold more members than it states:
        // stated 4 with a fifth member found gives 5, and stated 6 with 4 found gives 6.
        maxMembers_ = std::max({maxMembers_, stated, static_cast<unsigned>(members.size())});
        maxSwag_ = std::max(maxSwag_, static_cast<unsigned>(participant.swag.size()));
        maxQuestions_ = std::max(maxQuestions_, static_cast<unsigned>(participant.registrationQuestions.size()));
        maxContacts_ = std::max(maxContacts_, static_cast<unsigned>(participant.emergencyContact.size()));
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Processed deque size " + std::to_string(membersByTeam_.size()));
    if (withoutTeam_ > 0 &&
        !confirm("Downloaded " + std::to_string(withoutTeam_) +
                 " participants that are not in a team.\n The participants with no team will be discarded. \n "
                 "Continue?"))
        return kPellmarkDeclined;
    return 0;
}

int PellmarkDownloader::TranslateAndWriteToDB() {
    if (cancelled()) return kPellmarkDeclined;
    DtaWriter writer = DtaWriter::forOpenRace();
    // The writer takes the form's fields first, so a form it rejects ends the step before the
    // translator is made.
    if (const int set = writer.setFields(hooks_.form); set != 0) return set;
    Pellmark2QuoravelTranslator translator(hooks_.form, raceFiles().pathForWriting(kPellmarkTeamMappingFile), hooks_.ask,
                                           hooks_.dateFormat);
    // The four maxima come from Process, so it must have run on this download for the map to fit
    // the largest team.
    const PellmarkFieldMap fieldMap = translator.buildFieldMap(maxMembers_, maxSwag_, maxQuestions_, maxContacts_);
    if (fieldMap.empty()) return kPellmarkFieldMapEmpty;
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Field Mapping size " + std::to_string(fieldMap.size()));
    const std::vector<PellmarkRow> rows = translator.translate(fieldMap, membersByTeam_, teams_);
    if (rows.empty()) return kPellmarkNoRows;
    // This is the last point at which a cancelled run can stop; after it the rows are appended.
    if (cancelled()) return kPellmarkDeclined;
    const int appended = writer.appendRows(rows);
    if (appended == 0) written_ = static_cast<int>(rows.size());
    return appended;
}

// membersByTeam_ holds pointers into participants_, so it is emptied first. The maxima and
// written_ are kept, so recordsWritten() still answers after this call.
void PellmarkDownloader::clear() {
    membersByTeam_.clear();
    participants_.clear();
    teams_.clear();
    types_.clear();
}
