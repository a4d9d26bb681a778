// The Online menus' registration downloads of the RunSignUp family and ZapEvent, and their
// sync downloads.

#include "core/debug_log.h"
#include "core/main_loop.h"
#include "ui/online/registration_download.h"
#include "ui/workspace.h"

void Workspace::CmRunSignUpDownloadAll(wxCommandEvent&) { downloadRegistrations(this, OnlineService::RunSignUp, true); }
void Workspace::CmRunSignUpDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::RunSignUp, false);
}
void Workspace::CmQuoravelResultsDownloadAll(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::QuoravelResults, true);
}
void Workspace::CmQuoravelResultsDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::QuoravelResults, false);
}
void Workspace::CmMyLapsDownloadAll(wxCommandEvent&) { downloadRegistrations(this, OnlineService::MyLaps, true); }
void Workspace::CmMyLapsDownloadSelected(wxCommandEvent&) { downloadRegistrations(this, OnlineService::MyLaps, false); }
void Workspace::CmZapEventDownloadAll(wxCommandEvent&) { downloadRegistrations(this, OnlineService::ZapEvent, true); }
void Workspace::CmZapEventDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::ZapEvent, false);
}

// The sync downloads, sent by the windows and listings as by the main loop: on the loop's
// sync worker, never on the window thread; one at a time.
void Workspace::CmRunSignUpSyncDownload(wxCommandEvent&) {
    if (!mainLoop().runSyncCommand(kSyncRunSignUpDownload))
        DebugLog("Workspace::CmRunSignUpSyncDownload: a sync download is under way");
}
void Workspace::CmZapEventSyncDownload(wxCommandEvent&) {
    if (!mainLoop().runSyncCommand(kSyncZapEventDownload))
        DebugLog("Workspace::CmZapEventSyncDownload: a sync download is under way");
}
