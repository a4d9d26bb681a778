#pragma once
// The participant pages of ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark: the
// request of each page and what a reply page holds. Each service has its own shape:
//   ActiveWorks      POST, "eventParticipantsWithQuestionResult" / "paginatedParticipantPage",
//                    id "registrationId", stamp "registrationLastModifiedDate" (ms)
//   Eventbrite       "attendees", id "id", stamp "changed" (text)
//   GetMeRegistered  "data" / "registrants", id "id", stamp "last_modified_date" (text)
//   ESEO             "data" / "participants", id "id", stamp "updated_at"; one page
//   Pellmark         "data", id "participantId", paged by offset and limit
// The download itself (downloadServiceParticipants) shares the mapping and the record
// writes of the RunSignUp family.

#include "online/participant_download.h"

#include <json/json.h>

#include <string>
#include <string_view>

// True for the services above.
bool servesParticipantPages(OnlineService service);

// Participants asked for per page; a page holding that many asks for the next one (ESEO:
// 0, it has no paging).
int servicePageSize(OnlineService service, int runPageSize);

struct ServicePageRequest {
    std::string method = "GET";
    std::string path;  // "" when the race cannot be asked for
    std::string body;  // ActiveWorks: the JSON body
};
// The request of one page (pages from 1).
ServicePageRequest servicePageRequest(const ParticipantDownload& run, const ServiceClient::Session& session, int page);

// What one reply page holds.
struct ServicePage {
    enum class Kind {
        Participants,  // participants holds the page's participants (maybe none)
        Unreadable,    // no JSON
        Empty,         // a JSON value without members
        Finished,      // the service says nothing more is to come
        Refused,       // message holds the box to show
    };
    Kind kind = Kind::Unreadable;
    std::string message;  // Refused: the box to show
    std::string notice;   // the service's own message (ESEO), shown before anything else
    Json::Value participants;
};
ServicePage readServicePage(OnlineService service, std::string_view reply);

// The key of a participant's id in the service's pages.
const char* participantIdKey(OnlineService service);

// Downloads the pages into the race's records (called by downloadParticipants).
DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled);
