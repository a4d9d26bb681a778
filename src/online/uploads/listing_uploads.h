#pragma once
// What a listing's "UPLOAD TO" and "RESULTS TO" hand the online services: the upload document
// of the listed records in a service's layout, RunSignUp's participants document (kept in
// memory until the run sends it, never written to a file), and the sending of either to the
// service of the race, with the ids the service gives stored in the records. RTRT's batch
// document and job line come as the files the listing wrote; they are deleted once sent.

#include "online/clients/service_client.h"
#include "racedb/delimited_export.h"

#include <string>
#include <vector>

struct FieldDef;

// The document of the listed records in the layout of the kind ("UPLOAD TO" / "RESULTS TO"
// numbers: 0 and others plain, 4 to 7 the RunSignUp family's, 10 RTRT's; 1 ChronoTrack
// Live's and 11 Xact's need the race's form). False when nothing is written.
[[nodiscard]] bool listingUploadDocument(const std::vector<ExportColumn>& columns, const std::vector<int>& records,
                                         char delimiter, bool header, bool isoDates, int kind, int placeBase,
                                         std::string& document, const FieldDef* form = nullptr);

// Builds and keeps the participants document of the listed records for the run's upload.
void keepListingParticipants(const FieldDef* form, const std::vector<int>& records);

// Sends the listing's upload: the kept participants document (json) to the event of that name
// in the race chosen for the RunSignUp family, or the RTRT batch file with its job line.
// Returns the number the service accepted.
int sendListingUpload(const FieldDef* form, const std::string& file, const std::vector<int>& records,
                      const std::string& eventName, bool json);

// The RunSignUp-family service of a listing's upload and session: that of the last sign-in
// (RunSignUp, MyLaps), else the results service.
OnlineService listingUploadService();
