#pragma once
// Sending the race's entrants to the online services: the RunSignUp family's "Upload
// Registrations" (all, or new and modified) grouped by online event in chunks of 1000,
// RTRT's registration upload in numbered batches of 500 of one job, and the upload of one
// saved entrant to the services whose sync switch is on. The ids the services give back
// are stored in the records (RunSignUp's registration ids, RTRT's profile ids in 'pid').
//
// The last upload time, which "new and modified" compares the records' stamps against, is
// the time an upload started, stored only when the service accepted it: a failed, refused
// or cancelled upload, or one for a race without an id, stores none.
//
// What the form tells is resolved on the window thread (UploadForm); the rest may run on a
// worker and reads records through the records seam.

#include "online/uploads/entrant_export.h"
#include "online/uploads/participants_document.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FieldDef;

enum class UploadKind { All, Modified };

// The fields an upload reads and writes.
struct UploadForm {
    int recordLength = 0;
    std::vector<EntrantColumn> columns;  // every data field, for the delimited documents
    // The field that takes RunSignUp's registration ids: the one labelled "registration_id",
    // else the one "RunSignUp_fields_mapping.ini" maps it to.
    std::optional<FieldSlice> registrationIdField;
    // "event_name" of the mapping, and its field when the form has it.
    std::string eventMappedLabel;
    std::optional<FieldSlice> eventField;
    int eventFieldNumber = 0;
    bool eventFieldSearch = false;
    // The field named "event_id" (the data-entry upload's event id).
    std::optional<FieldSlice> eventIdField;
    // RTRT: the 'pid' field, and the columns of "RTRT_fields_mapping.ini".
    std::optional<FieldSlice> pidField;
    std::vector<EntrantColumn> rtrtColumns;
    bool rtrtMappingFound = false;
    ParticipantsLayout participants;
};
UploadForm resolveUploadForm(const FieldDef* form);

// What one chunk's upload gave: the count the service accepted, or the failure.
struct ChunkResult {
    enum class Kind { Accepted, Rejected, Failed };
    Kind kind = Kind::Failed;
    int accepted = 0;
};

// Sends one document of the rows to the race's event (RunSignUpRegUpload's RunSignUp part)
// and stores the registration ids the reply gives, in row order; rejected rows go to
// "error_log.txt" of the race folder and are stamped modified 10 s ahead.
ChunkResult uploadParticipantChunk(ServiceClient& client, const UploadForm& form, const std::string& raceId,
                                   const std::string& eventId, const std::vector<EntrantRow>& rows,
                                   const std::string& document, bool json);

// Online > RunSignUp / Quoravel Results > Upload Registrations. Returns the number the
// service accepted. Boxes and questions go through the UI host (any thread).
// True when the race folder has RunSignUp's field mapping (the upload reads its event and id fields).
bool runSignUpMappingFound();

int uploadRegistrations(std::shared_ptr<ServiceClient> client, const UploadForm& form, UploadKind kind,
                        const std::atomic<bool>& cancelled);

// Online > RTRT > Upload registrations (all, or changed since the last upload). Returns the
// number of records sent in accepted batches.
int uploadRtrtRegistrations(std::shared_ptr<ServiceClient> client, const UploadForm& form, bool changedOnly,
                            const std::atomic<bool>& cancelled);

// The records "new and modified" chooses: a stamp later than the last upload, or neither a
// stamp nor a registration id. Exposed for the tests.
bool modifiedSince(const std::string& lastUpload, const std::string& stamp, const std::string& registrationId);

// The service's last upload time kept for the race.
std::string lastUploadTime(OnlineService service, const OnlineRace& race);
// Keeps the stamp as the service's last upload time for the race; false when not written.
[[nodiscard]] bool storeUploadTime(OnlineService service, const OnlineRace& race, const std::string& stamp);
