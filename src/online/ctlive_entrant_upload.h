#pragma once
// The entrant just saved in data entry, sent to the race's ChronoTrack Live event while its
// sync switch is on: a one-row document of the record's data fields under the names
// "CTLive_fields_mapping.ini" gives them (the others left out), sent in the foreground
// without a job, and the entry id of the reply written into the record. The boxes are those
// of the other uploads.

struct FieldDef;

// The number of entry ids written (0 or 1); -1 when nothing was sent or the request failed.
int uploadCTLiveEntrant(FieldDef* form, int record);
