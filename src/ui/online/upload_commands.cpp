// The Online menus' registration uploads: RunSignUp's "Upload Registrations" (All, New and
// Modified) and RTRT's "Upload registrations" (All, Changed). The work runs on the online
// worker behind the wait dialog; the form is read here first. Without RunSignUp's field
// mapping, the download of the chosen events runs first (on the worker, its questions asked
// here) and builds it.

#include "core/debug_log.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/uploads/registration_uploads.h"
#include "online/downloads/sync_download.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/online_worker.h"
#include "ui/online/registration_download.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

// The RunSignUp family's client: the service the race was last given, RunSignUp or the
// results service (whose sign-in the RunSignUp menu uses).
OnlineService runSignUpFamily() {
    return raceState().registrationPlatform == onlineServiceInfo(OnlineService::RunSignUp).regSystem
               ? OnlineService::RunSignUp
               : OnlineService::QuoravelResults;
}

// The download that builds the missing field mapping, asking for each new online field; false
// when the user cancelled it (the upload does not start while it ends).
bool downloadForMapping(wxWindow* parent, OnlineService service) {
    FieldDef* db = raceDatabase().mainForm();
    if (!db) return true;
    const OnlineWork ended = runOnlineWork(parent, "Downloading registrations", [service, db](const std::atomic<bool>& cancelled) {
        runMappingDownload(service, [db, &cancelled](const std::string& name) {
            return askFieldOnWindowThread(name, db, cancelled);
        });
    });
    if (ended != OnlineWork::Done) return false;
    if (!reloadRaceAfterImport()) DebugLog("downloadForMapping: the race did not reload");
    return true;
}

void uploadRunSignUp(wxWindow* parent, UploadKind kind) {
    const OnlineService service = runSignUpFamily();
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (client && client->signedIn() && !runSignUpMappingFound() && !downloadForMapping(parent, service)) return;
    auto form = std::make_shared<UploadForm>(resolveUploadForm(raceDatabase().mainForm()));
    (void)runOnlineWork(parent, "Uploading registrations", [client, form, kind](const std::atomic<bool>& cancelled) {
        (void)uploadRegistrations(client, *form, kind, cancelled);
    });
}

void uploadRtrt(wxWindow* parent, bool changedOnly) {
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::Rtrt).regSystem;
    auto form = std::make_shared<UploadForm>(resolveUploadForm(raceDatabase().mainForm()));
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::Rtrt);
    (void)runOnlineWork(parent, "Uploading registrations",
                        [client, form, changedOnly](const std::atomic<bool>& cancelled) {
                            (void)uploadRtrtRegistrations(client, *form, changedOnly, cancelled);
                        });
}

}  // namespace

static void cmQuoravelResultsUploadAll(CommandSite& ws) { uploadRunSignUp(ws.window(), UploadKind::All); }
static void cmQuoravelResultsUploadNewAndModified(CommandSite& ws) {
    uploadRunSignUp(ws.window(), UploadKind::Modified);
}
static void cmRTRTUploadAll(CommandSite& ws) { uploadRtrt(ws.window(), false); }
static void cmRTRTUploadChanged(CommandSite& ws) { uploadRtrt(ws.window(), true); }

void addUploadCommands(CommandTable& table) {
    table.add(CM_QUORAVEL_RESULTS_UPLOAD_ALL, cmQuoravelResultsUploadAll);
    table.add(CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED, cmQuoravelResultsUploadNewAndModified);
    table.add(CM_RTRT_UPLOAD_ALL, cmRTRTUploadAll);
    table.add(CM_RTRT_UPLOAD_CHANGED, cmRTRTUploadChanged);
    // Work still to come: greyed as a pending command, it does nothing yet.
    table.add(CM_QUORAVEL_RESULTS_UPLOAD_NEW, [](CommandSite&) {}, whileRaceOpen);
}
