/*
 * Runs a complete team download and tells the user when it fails. RunMain records Pellmark as the
 * registration platform, then drives the downloader through Init, Download, Process and
 * TranslateAndWriteToDB, stopping at the first nonzero code. The step reached and the code go to
 * failureMessage, which picks the table of texts for that step. The code is logged and returned
 * whatever the outcome.
 */
#include "online/frontend/pellmark_team_fetch.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/platform_names.h"
#include "online/clients/service_client.h"
#include "online/frontend/race_persistent_agent.h"

#include <utility>

namespace {

// The texts start with a space because failureMessage puts them straight after "Failed to download
// teams,".
const char* initError(int code) {
    switch (code) {
    case kPellmarkNoEventId: return " the race is not selected.";
    case kPellmarkNoVersion: return " unknown application version.";
    case kPellmarkNoToken: return " please re-login.";
    default: return " unknown error";
    }
}

// Besides failed requests this covers codes about single records, since Download passes on what
// parsing a team or participant returned. An unlisted code gives an empty text, and its number is
// then found only in the log.
const char* downloadError(int code) {
    switch (code) {
    case kPellmarkNoConnection: return " failed to connect to host";
    case kPellmarkNoSession: return " failed to initiate a connection";
    case kPellmarkNotCreated: return " failed to allocate memory";
    case kPellmarkNoParticipants: return " there are no participants to download";
    case kPellmarkNoTeams: return " there are no teams to download";
    case kPellmarkParticipantsRefused: return " the http request to download the participants information was rejected";
    case kPellmarkTeamsRefused: return " the http request to download the teams information was rejected";
    case kPellmarkIsActiveMissing: return " the isActive is missing";
    case kPellmarkParticipantIdMissing: return " the participantId is missing";
    case kPellmarkParticipantIdInvalid: return " the participantId is invalid";
    case kPellmarkTeamNameEmpty: return " the teamName is empty";
    case kPellmarkTeamNameInvalid: return " the teamName is invalid";
    case kPellmarkTeamIdInvalid: return " the teamID is invalid";
    default: return "";
    }
}

const char* processError(int code) {
    switch (code) {
    case kPellmarkTeamNotFound: return "Participant's team not found";
    case kPellmarkDeclined: return "Download aborted by user";
    default: return "";
    }
}

const char* writeError(int code) {
    switch (code) {
    case -108006: return "Row data does not exist";
    case -108005: return "Schema row size mismatch";
    case -108004: return "Database schema not found";
    case -108003: return "No database columns in current database schema";
    case -108002: return "Database schema is empty";
    case -108001: return "Invalid length of column";
    case kPellmarkFieldMapEmpty: return "Field map is empty.";
    case kPellmarkNotCreated: return "Failed to allocate memory";
    case kPellmarkNoRows: return "Translated data vector is empty";
    default: return "";
    }
}

}  // namespace

// The manager owns the downloader for its whole life, and RunMain needs it to be non-null.
TeamFetchManager::TeamFetchManager(std::string eventId, std::string raceName, std::string version, std::string token,
                                   std::unique_ptr<PellmarkDownloader> downloader)
    : eventId_(std::move(eventId)),
      raceName_(std::move(raceName)),
      version_(std::move(version)),
      token_(std::move(token)),
      downloader_(std::move(downloader)) {}

TeamFetchManager::~TeamFetchManager() {
    if (downloader_) downloader_->clear();
}

// An empty result means there is nothing to show: the run succeeded or was declined. The step is
// needed beside the code because the texts differ by step; kPellmarkNotCreated, for one, is in two
// tables. Step 1 with kPellmarkNoToken gives "Failed to download teams, please re-login." and then
// the advice to try again.
std::string TeamFetchManager::failureMessage(int step, int code) {
    if (code == 0 || code == kPellmarkDeclined) return {};
    std::string text = "Failed to download teams,";
    switch (step) {
    case 1: text += initError(code); break;
    case 2: text += downloadError(code); break;
    case 3: text += processError(code); break;
    default: text += writeError(code); break;
    }
    return text + "\nPlease try again.\nIf the problem persists, please contact support@quoravel.example";
}

int TeamFetchManager::RunMain() {
    // Pellmark's number of the platform table (the race's registration platform command code
    // is another numbering).
    const int platform = onlinePlatformOf(OnlineService::Pellmark);
    RacePersistentAgent* store = RacePersistentAgent::GetInstance();
    // A platform that cannot be stored is logged, and the download goes on.
    if (!store || !store->SetRegistrationPlatform(platform))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Failed to persist registration_platform " + getPlatformName(platform));
    int step = 1;
    int code = downloader_->Init(eventId_, version_, token_);
    // The comma expressions set step just before the call it stands for, and && skips the rest
    // after a failure. If Download returns kPellmarkNoTeams, step is 2, Process is not called and
    // downloadError supplies the text.
    if (code == 0 && (step = 2, code = downloader_->Download(raceName_)) == 0 &&
        (step = 3, code = downloader_->Process()) == 0)
        step = 4, code = downloader_->TranslateAndWriteToDB();
    // The message is passed as the argument of "%s", so a percent sign in it is not read as a
    // format.
    if (const std::string message = failureMessage(step, code); !message.empty()) infoBox("%s", message.c_str());
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Team fetch result " + std::to_string(code));
    return code;
}
