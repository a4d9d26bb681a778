#include "online/ctlive_listing_uploads.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/ctlive_upload.h"
#include "platform/atomic_file.h"
#include "racedb/race_files.h"

namespace {

// The client with the race's event; null after a box.
std::shared_ptr<CTLiveClient> listingClient(const char* noLogin) {
    std::shared_ptr<CTLiveClient> client;
    switch (ctLiveClient(client)) {
    case CTLiveClient::Made::Ok: break;
    case CTLiveClient::Made::NoLogin: infoBox("%s", noLogin); return nullptr;
    case CTLiveClient::Made::NoConfig: infoBox("Problem opening CTLive"); return nullptr;
    }
    if (client->eventId.empty()) (void)client->loadSelectedEvent();
    if (client->eventId.empty()) {
        infoBox("No event selected\nGo to Online/ChronoTrack Live/Select event");
        return nullptr;
    }
    return client;
}

}  // namespace

int uploadCTLiveListing(FieldDef* form, const std::vector<int>& records) {
    if (records.empty() || !form) return 0;
    std::shared_ptr<CTLiveClient> client =
        listingClient("Go to Online/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return 0;
    CTLiveDocument document;
    if (!buildCTLiveDocument(form, records, document) || document.records.empty()) return 0;
    CTLiveUploadRun run;
    run.showRejected = [](const std::string& element) {
        return yesNoBox("%s\n\nDo you want to see more errors?", element.c_str()) == 'Y';
    };
    const std::atomic<bool> cancelled{false};
    const CTLiveUploadOutcome outcome = uploadCTLiveDocument(*client, form, document, run, cancelled);
    if (outcome.status != OnlineStatus::Ok) {
        infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
        return 0;
    }
    DebugLog("uploadCTLiveListing: %d entry ids written", outcome.written);
    return outcome.written;
}

bool postCTLiveExternalReport(const std::string& file) {
    std::shared_ptr<CTLiveClient> client =
        listingClient("Go to Tools/ChronoTrack Live/Register to\nregister your userID and password");
    if (!client) return false;
    std::string reply;
    if (client->postExternalReport(readWholeFile(file).value_or(""), reply) != OnlineStatus::Ok) {
        infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
        return false;
    }
    const std::string path = raceFiles().pathForWriting(kCTLiveReportReply);
    if (path.empty() || !platform::writeFileAtomically(path, reply) || !raceFiles().save(kCTLiveReportReply))
        DebugLog("postCTLiveExternalReport: the reply could not be kept");
    return true;
}
