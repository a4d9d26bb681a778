#pragma once
// The entrant just saved in data entry, sent to the race's ChronoTrack Live event while its
// sync switch is on: a one-row document of the record's data fields under the names
// "CTLive_fields_mapping.ini" gives them (the others left out), built at once from the record
// as saved and sent as a plain request (no service job) on the entrant-upload worker
// (entrant_sync_upload.h), so the save never waits for the service. The entry id of the
// reply is written into the record as it is then, under the race's lock. The worker's
// messages come as notices.

struct FieldDef;

// False when nothing was queued (its box says why).
bool queueCTLiveEntrant(FieldDef* form, int record);
