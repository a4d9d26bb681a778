// The Online menus' registration uploads: RunSignUp's "Upload Registrations" (All, New and
// Modified) and RTRT's "Upload registrations" (All, Changed). The work runs on the online
// worker behind the wait dialog; the form is read here first.

#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/registration_uploads.h"
#include "racedb/race_database.h"
#include "ui/online/online_worker.h"
#include "ui/workspace.h"

#include <memory>

namespace {

// The RunSignUp family's client: the service the race was last given, RunSignUp or the
// results service (whose sign-in the RunSignUp menu uses).
OnlineService runSignUpFamily() {
    return raceState().registrationPlatform == onlineServiceInfo(OnlineService::RunSignUp).regSystem
               ? OnlineService::RunSignUp
               : OnlineService::QuoravelResults;
}

void uploadRunSignUp(wxWindow* parent, UploadKind kind) {
    const OnlineService service = runSignUpFamily();
    auto form = std::make_shared<UploadForm>(resolveUploadForm(raceDatabase().mainForm()));
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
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

void Workspace::CmQuoravelResultsUploadAll(wxCommandEvent&) { uploadRunSignUp(this, UploadKind::All); }
void Workspace::CmQuoravelResultsUploadNewAndModified(wxCommandEvent&) {
    uploadRunSignUp(this, UploadKind::Modified);
}
void Workspace::CmRTRTUploadAll(wxCommandEvent&) { uploadRtrt(this, false); }
void Workspace::CmRTRTUploadChanged(wxCommandEvent&) { uploadRtrt(this, true); }
