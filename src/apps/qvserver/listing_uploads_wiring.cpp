// Listings' online uploads: UPLOAD TO and RESULTS TO write the services' documents and send
// them through the online services' code.

#include "apps/qvserver/server_listing_outputs.h"

#include "online/uploads/listing_logout.h"
#include "online/uploads/listing_uploads.h"
#include "online/uploads/results_upload_listing.h"
#include "racedb/record_engine.h"

void ServerEngineOutputs::exportForSystem(RecordEngine& db, const std::vector<ExportColumn>& columns, FILE* file,
                                          const std::vector<int>& records, char delimiter, bool header,
                                          bool isoDates, int kind, int firstRow) {
    std::string document;
    if (!listingUploadDocument(columns, records, delimiter, header, isoDates, kind, firstRow, document, db.form))
        return;
    std::fwrite(document.data(), 1, document.size(), file);
}

void ServerEngineOutputs::exportParticipants(RecordEngine& db, const std::vector<int>& records) {
    keepListingParticipants(db.form, records);
}

void ServerEngineOutputs::registrationUpload(const std::string& file, const std::vector<int>& records,
                                             RecordEngine& db, const std::string& eventId, const std::string&,
                                             bool flag) {
    (void)sendListingUpload(db.form, file, records, eventId, flag);
}

void ServerEngineOutputs::resultSetUpload(int resultsTo, const std::string& setName, const std::string& eventName) {
    (void)queueListingResultsUpload(resultsTo, setName, eventName);
}

void ServerEngineOutputs::logoutOnlineSession() { (void)logoutListingSession(); }
