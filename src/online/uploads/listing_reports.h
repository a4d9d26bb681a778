#pragma once
// A listing's external report sent to the online service it names, on the report worker:
// the custom results document to RunSignUp, the results service, MyLaps or Pellmark, a
// listing's PDF or text files to Pellmark, a meet to TFRRS. What the send needs from the
// race (the chosen race, the document) is taken when the report is queued, on the thread of
// the listing; the requests run on the worker, which the open race owns: closing the race
// drops what is still queued and joins the worker. What the worker has to tell (a refusal,
// TFRRS's answer) comes as a notice, never a box that would hold the worker.

#include "online/uploads/custom_report.h"

#include <chrono>
#include <string>
#include <vector>

// One report of a listing run.
struct ListingReport {
    int code = 0;             // 3 MyLaps, 5 RunSignUp, 7 the results service, 12 TFRRS, 13 Pellmark
    std::string destination;  // the custom results document or the meet document
    bool pdf = false;         // Pellmark: the listing's PDF files (made already)
    bool text = false;        // Pellmark: the listing's text files
    std::vector<std::string> files;
    std::vector<int> subEventIds;  // the Pellmark results races the listing named
    int lastSubEventId = 0;
};

// Checks what the report needs and queues it; false (after telling the user) when it cannot go.
bool queueListingReport(const ListingReport& report);

// At race close: drops the queued reports and waits for the one being sent.
void stopListingReports();
// Tests: waits until no report is queued or being sent; false at the deadline.
[[nodiscard]] bool waitForListingReports(std::chrono::milliseconds deadline);
void setListingReportPauses(const CustomReportPauses& pauses);
