#include "online/ctlive_entrant_upload.h"

#include "core/debug_log.h"
#include "online/ctlive_upload.h"

int uploadCTLiveEntrant(FieldDef* form, int record) {
    if (!form || record <= 0) return -1;
    std::shared_ptr<CTLiveClient> client =
        ctLiveUploadClient("Go to Online/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return -1;
    CTLiveDocument document;
    if (!buildCTLiveListingDocument(form, formColumns(form), {record}, ',', true, document)) return -1;
    if (document.records.empty()) return -1;
    DebugLog("uploadCTLiveEntrant: record %d", record);
    return sendCTLiveDocument(*client, form, document);
}
