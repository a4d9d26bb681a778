#pragma once
// The participant pages of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE: each
// service's request for one page and the shape of its reply. The download itself
// (downloadServiceParticipants) converts, maps and writes the participants as the
// RunSignUp family's does.
//
//   RaceEntry  the reply is the participants array; id "participant_id"; text stamp
//              "last_modified"; pages by page_number.
//   RTRT       {"info": {"lasta": marker}, "list": [...]} or {"error": {"msg": ...}}; id
//              "pid"; the next page starts after the marker.
//   SignMeUp   the reply is the participants array; id "confirmation_code"; text stamp
//              "last_modified"; one request (the service does not page).
//   TheDriven  {"participants": [...]} (or an array holding it); id "registration_id";
//              "last_modified" seconds; a participant without "user" is skipped.
//   imATHLETE  {"participants": [...]} or {"errors": {"error_msg": ...}}; id "Reg_ID".

#include "online/participant_download.h"

#include <json/json.h>

#include <string>
#include <string_view>

// The path and query of one page (pages from 1); "" when an id cannot be sent or the
// session lacks what the service needs.
std::string servicePagePath(const ParticipantDownload& run, const ServiceClient::Session& session, int page);

struct ServicePage {
    enum class Kind { Participants, Unreadable, Empty, Refused, Malformed };
    Kind kind = Kind::Unreadable;
    std::string refusal;        // the service's own text of a refusal
    Json::Value participants;   // an array
    std::string marker;         // RTRT's "info"/"lasta"
};

// Reads one reply page of the service (RaceEntry, RTRT, SignMeUp, TheDriven, imATHLETE).
ServicePage readServicePage(OnlineService service, std::string_view reply);

// The page size each service is asked for.
int servicePageSize(OnlineService service, int asked);

// Runs the download of one of these services (called by downloadParticipants).
DownloadOutcome downloadServiceParticipants(ServiceClient& client, const ParticipantDownload& run, FieldDef* form,
                                            FieldQuestion ask, const std::atomic<bool>& cancelled);
