#pragma once
// The registrations removed or transferred since the last download (RunSignUp and the
// results service): asked for before the first page of an incremental download. A withdrawn
// registration's record is marked deleted, so its slot takes the next new entrant; a
// transferred one keeps its record and gets the new registration id.

#include "online/clients/service_client.h"

#include <string>
#include <string_view>
#include <vector>

struct FieldDef;
struct ParticipantDownload;
class DownloadedRecords;

struct RemovedRegistration {
    std::string registrationId;
    std::string reason;             // "transferred", or why it was removed
    std::string newRegistrationId;  // of a transfer; "" when the reply gives none
};

// Removed participants are asked for this many a page; a full page asks for the next.
inline constexpr int kRemovedPageSize = 500;

// The participants of a reply: as RunSignUp documents it, {"event": {"event_id",
// "participants": [...]}}, or a list of such event blocks (the participants may also stand
// beside "event"); ids that are not integers are left out. Never throws.
std::vector<RemovedRegistration> readRemovedRegistrations(std::string_view reply);

// The request's path and query for one page (pages from 1); "" when an id cannot be sent.
std::string removedRegistrationsPath(const ParticipantDownload& run, const ServiceClient::Session& session,
                                     int page = 1);

// Asks the service page after page and applies the replies to the records. False when the
// download must stop (a record could not be written; the box told so). A failed request
// ends the pass and changes nothing more.
bool applyRemovedRegistrations(ServiceClient& client, const ParticipantDownload& run, FieldDef* idField,
                               DownloadedRecords& records, int regSystem);
