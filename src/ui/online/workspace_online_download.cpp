// The Online menus' registration downloads of the RunSignUp family and ZapEvent.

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
