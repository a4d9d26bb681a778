#pragma once
// What a listing asks of ChronoTrack Live: "UPLOAD TO ctlive" sends the listed records' document
// to the race's event and writes back the entry ids (a job of two or more followed without a
// dialog); "EXTERNAL REPORT TO ctlive" posts the listing's output as the event's report, its
// reply kept in the race folder as "ctlive_external_return.txt" for "View custom results
// online". Boxes tell what is missing.

#include "online/uploads/entrant_export.h"

#include <string>
#include <vector>

struct FieldDef;

inline constexpr const char* kCTLiveReportReply = "ctlive_external_return.txt";

// The listing's document of its records through its columns (see buildCTLiveListingDocument),
// kept with the records and external ids for the upload that follows; false when none.
[[nodiscard]] bool ctLiveListingDocument(FieldDef* form, const std::vector<EntrantColumn>& columns,
                                         const std::vector<int>& records, char delimiter, bool header,
                                         std::string& text);
// Sends the listing's output file, the document written above (built from the records when
// none was kept for them), then moves it to "CTLiveUpload.txt" of the race folder. Returns
// the number of entry ids written.
int uploadCTLiveListing(FieldDef* form, const std::string& file, const std::vector<int>& records);
// False when nothing was posted.
bool postCTLiveExternalReport(const std::string& file);
