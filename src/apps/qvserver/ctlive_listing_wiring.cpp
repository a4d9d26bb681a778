// Listings' ChronoTrack Live work: UPLOAD TO ctlive, DOWNLOAD FROM ctlive and the external
// report of a listing run.

#include "apps/qvserver/listing_printing.h"

#include "listing/prt_ctl.h"
#include "online/ctlive_listing_uploads.h"
#include "online/ctlive_sync_download.h"
#include "racedb/record_engine.h"

void ServerEngineOutputs::ctLiveRegistrations(const std::string&, const std::vector<int>& records, RecordEngine& db) {
    (void)uploadCTLiveListing(db.form, records);
}

void ServerEngineOutputs::ctLiveDownload() { (void)runCTLiveSyncDownload(); }

void ServerEngineOutputs::externalReport(int code, const PrtCtl& record) {
    if (code == 1) (void)postCTLiveExternalReport(record.destination);
}
