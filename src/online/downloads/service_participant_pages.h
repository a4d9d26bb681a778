#pragma once
// The participant pages of the services outside the RunSignUp family and ZapEvent: each
// service's request for one page and the shape of its reply. The download itself
// (downloadServiceParticipants) converts, maps and writes the participants as the
// RunSignUp family's does.
//
//   RaceEntry        the reply is the participants array; id "participant_id"; text stamp
//                    "last_modified"; pages by page_number.
//   RTRT             {"info": {"lasta": marker}, "list": [...]} or {"error": {"msg": ...}}; id
//                    "pid"; the next page starts after the marker.
//   SignMeUp         the reply is the participants array; id "confirmation_code"; text stamp
//                    "last_modified"; one request (the service does not page).
//   TheDriven        asked for JSON: {"participants": [...]} (or an array holding it), a CSV
//                    reply read too; id "registration_id"; "last_modified" seconds; a
//                    participant without "user" is skipped.
//   imATHLETE        {"participants": [...]} or {"errors": {"error_msg": ...}}; id "Reg_ID".
//   ActiveWorks      POST, "eventParticipantsWithQuestionResult" / "paginatedParticipantPage",
//                    id "registrationId", stamp "registrationLastModifiedDate" (ms)
//   Eventbrite       "attendees", id "id", stamp "changed" (text); pages follow its
//                    "pagination" object (has_more_items, continuation), never the count
//   GetMeRegistered  "data" / "registrants", id "id", stamp "last_modified_date" (text)
//   ESEO             "data" / "participants", id "id", stamp "updated_at"; one page
//   Pellmark         "data", id "participantId", paged by offset and limit
//
// RaceEntry, TheDriven, imATHLETE, GetMeRegistered, ActiveWorks and Pellmark page by number or
// offset: their runs read the list again until it stands still (page_passes.h).

#include "online/clients/eventbrite_pagination.h"
#include "online/downloads/participant_download.h"

#include <json/json.h>

#include <string>
#include <string_view>

// True for the services above.
bool servesParticipantPages(OnlineService service);

// Participants asked for per page; a page holding that many asks for the next one (ESEO:
// 0, it has no paging).
int servicePageSize(OnlineService service, int asked);

struct ServicePageRequest {
    std::string method = "GET";
    std::string path;  // "" when an id cannot be sent or the session lacks what the service needs
    std::string body;  // ActiveWorks: the JSON body
};
// The request of one page (pages from 1).
ServicePageRequest servicePageRequest(const ParticipantDownload& run, const ServiceClient::Session& session, int page);
// Its path and query.
std::string servicePagePath(const ParticipantDownload& run, const ServiceClient::Session& session, int page);

// What one reply page holds.
struct ServicePage {
    enum class Kind {
        Participants,  // participants holds the page's participants (maybe none)
        Unreadable,    // no JSON
        Empty,         // a JSON value without members
        Finished,      // the service says nothing more is to come
        Refused,       // JSON without the participants where the service puts them: message
                       // holds what the service answered (its error message, or the reply's start)
    };
    Kind kind = Kind::Unreadable;
    std::string message;       // Refused: what the service answered
    std::string notice;        // the service's own message (ESEO), shown before anything else
    Json::Value participants;  // an array
    std::string marker;        // RTRT's "info"/"lasta"
    // Eventbrite: what the page's "pagination" says follows (none: the page had none).
    std::optional<EventbritePaging> paging;
};
ServicePage readServicePage(OnlineService service, std::string_view reply);

// A string or integer member as text ("" for anything else).
std::string pageValueText(const Json::Value& value);

// The key of a participant's id in the service's pages.
const char* participantIdKey(OnlineService service);

// Runs the download of one of these services (called by downloadParticipants).
DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled);
