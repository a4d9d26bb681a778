// Listings' ChronoTrack Live work: UPLOAD TO ctlive and DOWNLOAD FROM ctlive (its external
// report goes through externalReport, listing_reports_wiring.cpp).

#include "apps/qvserver/server_listing_outputs.h"

#include "online/uploads/ctlive_listing_uploads.h"
#include "online/downloads/ctlive_sync_download.h"
#include "racedb/record_engine.h"

void ServerEngineOutputs::ctLiveRegistrations(const std::string& file, const std::vector<int>& records,
                                              RecordEngine& db) {
    (void)uploadCTLiveListing(db.form, file, records);
}

void ServerEngineOutputs::ctLiveDownload() { (void)runCTLiveSyncDownload(); }
