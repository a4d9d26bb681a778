#pragma once
// RESULTS TO after the listing wrote its results file: to MyLaps (4), RunSignUp (6) or the
// results service (7) the set of that name in the named event of the service's chosen race is
// found or created and the file posted to it; RunSignUp Custom (8) posts the file to RunSignUp
// as a CSV import naming the set. The sign-in, race and event are checked where the listing
// ran (the boxes show there); the requests run on a worker of their own, one upload after the
// other, so the window thread never waits for the service.

#include "online/uploads/results_upload.h"

#include <chrono>
#include <string>

// Queues the upload of "<setName>.GRU" to the event named eventName for the RESULTS TO code;
// false (with a box) when the service is not signed in, has no chosen race or no such event,
// or the code names no results service.
bool queueListingResultsUpload(int resultsTo, const std::string& setName, const std::string& eventName);

// The pauses between chunks of the queued uploads (the service's defaults until set).
void setListingResultsPauses(const ResultsUploadPauses& pauses);

// Race close: drops the uploads not started yet and waits for the one under way.
void stopListingResultsUploads();

// Waits until every queued upload has ended; false when the deadline passed first.
bool waitForListingResultsUploads(std::chrono::milliseconds deadline);
