// ChronoTrack Live > Upload registrations: all, or new and modified.

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "online/uploads/ctlive_upload.h"
#include "online/downloads/sync_download.h"
#include "platform/file_access.h"
#include "racedb/race_database.h"
#include "racedb/race_files.h"
#include "ui/online/ctlive_window_support.h"
#include "ui/online/online_worker.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <ctime>

namespace {

// Uploads registrations to ChronoTrack Live for two commands that differ only in the all flag.
// ctLiveUpload checks the client, the fields mapping, the event and the records in turn, builds
// the document, and only then starts the online work. The work reports back through a shared
// outcome. An Ok status stores the local start time from localNow as lastUpload, which later helps
// to choose the records of an upload.
std::string localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &tm);
    return out;
}

void ctLiveUpload(wxWindow* parent, bool all) {
    // The sync download waits while the shared client is in use here.
    const MenuDownloadScope busy;
    std::shared_ptr<CTLiveClient> client =
        ctLiveClientFor(parent, false, "You must save your credentials before uploading registrations");
    // ctLiveClientFor has already shown a box when it returns null, so a second message would
    // repeat it.
    if (!client) return;
    if (raceFiles().openForReading(kCTLiveFieldsMapping).empty()) {
        infoBox("Can't find %s file\nAborting upload.", kCTLiveFieldsMapping);
        return;
    }
    // Races and state are loaded only once the selected event has loaded. Their results are
    // ignored, because the check below needs nothing but eventId.
    if (client->loadSelectedEvent()) {
        (void)client->loadRaces();
        (void)client->loadState();
    }
    if (client->eventId.empty()) {
        infoBox("No event selected\nGo to Online/ChronoTrack Live/Select event");
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    const std::vector<int> records = ctLiveUploadRecords(form, all, client->lastUpload);
    if (records.empty()) {
        infoBox(all ? "No entries need uploading.\nDatabase empty." : "No changed or new records to upload");
        return;
    }
    CTLiveDocument document;
    if (!buildCTLiveDocument(form, records, document)) return;
    // Taken before sending, so that a change made during the upload is later than the mark. With
    // an upload from 10:00:00 to 10:03:00, an edit at 10:01:00 comes after the stored 10:00:00,
    // while an end time would hide it.
    const std::string started = localNow();
    // The lambda holds its own references to the client and outcome and its own copy of the
    // document, so none of them depends on this function's locals.
    auto outcome = std::make_shared<CTLiveUploadOutcome>();
    const OnlineWork ended = runOnlineWork(
        parent, "Uploading to ChronoTrack Live",
        [client, form, document, outcome](WaitLines& lines, const std::atomic<bool>& cancelled) {
            CTLiveUploadRun run;
            run.progress = [&lines](const std::string& status, const std::string& rows, const std::string& percent) {
                lines.middle("Status: " + status);
                lines.bottom("Rows done: " + rows);
                lines.top("Percent done: " + percent);
            };
            // Y returns true to the run, which asks for more rejected elements, and another answer
            // returns false.
            run.showRejected = [](const std::string& element) {
                return yesNoBox("%s\n\nDo you want to see more errors?", element.c_str()) == 'Y';
            };
            *outcome = uploadCTLiveDocument(*client, form, document, run, cancelled);
            lines.bottom("Uploaded " + std::to_string(document.records.size()) + " registrations.");
        });
    // With another ending the outcome is not read and lastUpload stays as it was.
    if (ended != OnlineWork::Done) return;
    if (outcome->status != OnlineStatus::Ok) {
        infoBox("Problem uploading to ChronoTrack Live\nLogin/password okay?");
        return;
    }
    // Only an upload the service took moves the mark.
    client->lastUpload = started;
    if (!client->saveState()) DebugLog("ctLiveUpload: CTLive.ini could not be written");
}

}  // namespace

static void cmCTLiveUploadAll(CommandSite& ws) { ctLiveUpload(ws.window(), true); }
static void cmCTLiveUploadChanged(CommandSite& ws) { ctLiveUpload(ws.window(), false); }

// Neither command names an enabler, so the checks in ctLiveUpload decide whether anything is sent.
void addCtliveUploadCommands(CommandTable& table) {
    table.add(CM_CT_LIVE_UPLOAD_ALL, cmCTLiveUploadAll);
    table.add(CM_CT_LIVE_UPLOAD_CHANGED, cmCTLiveUploadChanged);
}
