#pragma once
// A live upload's results document (the JSON document of an "Incremental online" listing run:
// "metadata" and "segments") posted to the results service's custom results of the chosen
// race. One request for a document of up to 500 rows; a larger single segment goes as its
// header request, then its rows in chunks of 500 marked as an update. A request counts only
// when its reply is accepted; the first refusal ends the upload.

#include "online/uploads/results_upload.h"

#include <string>
#include <string_view>
#include <vector>

// The documents to send for a document text, in order, each with the rows it carries;
// none when the text is no object with "metadata" and "segments".
struct LiveResultsRequest {
    std::string document;  // compact JSON
    int rows = 0;
};
std::vector<LiveResultsRequest> liveResultsRequests(std::string_view documentText);

struct LiveResultsOutcome {
    OnlineStatus status = OnlineStatus::NotAvailable;
    int rowsAccepted = 0;
    std::string message;  // for the user when not Ok
};

// Posts the document file to race `raceId` (decimal) of the signed-in client.
LiveResultsOutcome postLiveResults(ServiceClient& client, const std::string& raceId, const std::string& documentPath,
                                   const ResultsUploadPauses& pauses = {});

// Whether the client of the online platform (8 Pellmark, 10 RunSignUp, else the results
// service) is signed in.
bool liveUploadSignedIn(int platform);

// The program's live upload: the signed-in client of the online platform (the results
// service, 17, RunSignUp, 10, or Pellmark, 8, which takes the document whole) and its chosen
// race. The rows accepted, or -1 when nothing
// was accepted (told to the user).
int sendLiveResults(int platform, const std::string& documentPath, const ResultsUploadPauses& pauses = {});
