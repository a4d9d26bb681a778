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
struct ExpiredSessions;
class DownloadedRecords;
class RunClock;

struct RemovedRegistration {
    std::string registrationId;
    std::string reason;             // "transferred", or why it was removed
    std::string newRegistrationId;  // of a transfer; "" when the reply gives none
};

// Removed participants are asked for this many a page; a full page asks for the next.
inline constexpr int kRemovedPageSize = 500;

// What one reply page says.
struct RemovedPage {
    enum class Kind { Participants, Unreadable, ServiceError };
    Kind kind = Kind::Unreadable;
    int errorCode = 0;      // ServiceError: the service's "error_code" (6: the session expired)
    std::string errorText;  // its "error_msg"
    std::vector<RemovedRegistration> removed;
    int participants = 0;  // in the page, read or not (the paging counts them)
    long long lastId = 0;  // where the next page starts: of each event block its last id, the least
    bool ordered = true;   // each block's ids came in ascending order after the page's start
};

// The participants of a reply: as RunSignUp documents it, {"event": {"event_id",
// "participants": [...]}}, or a list of such event blocks (the participants may also stand
// beside "event"); ids that are not integers are left out. Not JSON, or JSON other than
// these and the service's {"error": {...}}, is Unreadable. `afterId`: where the page was
// asked to start. Never throws.
RemovedPage readRemovedRegistrations(std::string_view reply, long long afterId = 0);

// The request's path and query for the page after registration id `afterId` (0: the first),
// in the service's registration-id order; "" when an id cannot be sent.
std::string removedRegistrationsPath(const ParticipantDownload& run, const ServiceClient::Session& session,
                                     long long afterId = 0);

struct RemovedPass {
    bool ok = false;
    std::string failure;  // when not ok: what went wrong, in words (a box told the user)
};

// Asks the service page after page and applies the replies to the records. A request that
// fails, a reply that cannot be read or that the service refuses (after signing in again on
// an expired session), or a record that cannot be written ends the pass not ok: the download
// fails and keeps its stamp, so the next one asks again.
RemovedPass applyRemovedRegistrations(ServiceClient& client, const ParticipantDownload& run, FieldDef* idField,
                                      DownloadedRecords& records, int regSystem, RunClock& clock,
                                      ExpiredSessions& expired);
