// Listings' external reports: the run hands its custom results, PDF or text files or meet to
// the report worker of the online services.

#include "apps/qvserver/server_listing_outputs.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "listing/prt_ctl.h"
#include "online/uploads/ctlive_listing_uploads.h"
#include "online/uploads/listing_reports.h"

void ServerEngineOutputs::externalReport(int code, const PrtCtl& record) {
    // ChronoTrack Live's is posted here; Pellmark's comes through pellmarkReport.
    if (code == 1) {
        (void)postCTLiveExternalReport(record.destination);
        return;
    }
    if (code == 13) return;
    ListingReport report;
    report.code = code;
    report.destination = record.destination;
    (void)queueListingReport(report);
}

void ServerEngineOutputs::pellmarkReport(const PrtCtl& record, const std::string& output,
                                         const std::vector<int>& subEventIds, int lastSubEventId) {
    logWrite(5, QV_HERE, __LINE__, "Start of PellmarkExternalReport()");
    ListingReport report;
    report.code = 13;
    report.destination = record.destination;
    // As the destination's name says; with both, the PDFs go.
    report.pdf = record.destination.find(".pdf") != std::string::npos;
    report.text = !report.pdf && record.destination.find(".txt") != std::string::npos;
    report.subEventIds = subEventIds;
    report.lastSubEventId = lastSubEventId;
    if (report.pdf) {
        // The PDFs are made here, where the listing ran; only the posts go to the worker.
        const std::optional<std::vector<std::string>> made = toPdf(output, record);
        if (!made) {
            logWrite(1, QV_HERE, __LINE__, "No PDF writer for " + output);
            return;
        }
        report.files = *made;
    } else if (report.text) {
        report.files = record.outputFiles;
    }
    (void)queueListingReport(report);
}
