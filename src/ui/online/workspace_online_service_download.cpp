// The Online menus' registration downloads of ActiveWorks, Eventbrite, GetMeRegistered, ESEO
// and Pellmark.

#include "ui/online/registration_download.h"
#include "ui/workspace.h"

void Workspace::CmActiveWorksDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::ActiveWorks, true); }
void Workspace::CmEventbriteDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Eventbrite, true); }
void Workspace::CmGetMeRegisteredDownload(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::GetMeRegistered, true);
}
void Workspace::CmESEODownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Eseo, true); }
void Workspace::CmPellmarkDownloadAll(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Pellmark, true); }
void Workspace::CmPellmarkDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::Pellmark, false);
}
