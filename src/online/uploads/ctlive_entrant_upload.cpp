/*
 * Turns one saved entrant into a one-row registration document and hands the sending to the
 * entrant job queue. The client and the document are made before queueing, so a missing login,
 * event or field stops the call with nothing queued. The job owns both, but holds the form as a
 * bare pointer, which must stay valid until the job has run.
 */
#include "online/uploads/ctlive_entrant_upload.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "online/uploads/ctlive_upload.h"
#include "online/uploads/entrant_sync_upload.h"

#include <atomic>

bool queueCTLiveEntrant(FieldDef* form, int record) {
    if (!form || record <= 0) return false;
    std::shared_ptr<CTLiveClient> client =
        ctLiveUploadClient("Go to Online/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return false;
    CTLiveDocument document;
    if (!buildCTLiveListingDocument(form, formColumns(form), {record}, ',', true, document)) return false;
    if (document.records.empty()) return false;
    DebugLog("queueCTLiveEntrant: record %d", record);
    queueEntrantJob([client = std::move(client), form, document = std::move(document)] {
        CTLiveUploadRun run;
        // Returning false ends the notices after the first rejected entry.
        run.showRejected = [](const std::string& element) {
            NOTICE(LOG_WARNING, QV_HERE, "%s", element.c_str());
            return false;
        };
        const std::atomic<bool> cancelled{false};
        const CTLiveUploadOutcome outcome = uploadCTLiveDocument(*client, form, document, run, cancelled);
        if (outcome.status != OnlineStatus::Ok) infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
    });
    return true;
}
