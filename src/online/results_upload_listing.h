#pragma once
// RESULTS TO RunSignUp: after the listing wrote its results file, the set of that name in the
// named event of the chosen race is found or created and the file posted to it (RESULTS TO
// RunSignUp Custom: the file goes as a CSV import naming the set), on a worker of its own,
// one upload after the other, so the window thread never waits for the service.

#include "online/results_upload.h"

#include <chrono>
#include <string>

// Queues the upload of "<setName>.GRU" to the event named eventName: to the set of that name,
// found or made first, or as a CSV import that names the set when csvImport.
void queueListingResultsUpload(const std::string& setName, const std::string& eventName, bool csvImport = false);

// The pauses between chunks of the queued uploads (the service's defaults until set).
void setListingResultsPauses(const ResultsUploadPauses& pauses);

// Waits until every queued upload has ended; false when the deadline passed first.
bool waitForListingResultsUploads(std::chrono::milliseconds deadline);
