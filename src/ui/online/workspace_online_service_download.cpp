// The Online menus' registration downloads of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE.

#include "ui/online/registration_download.h"
#include "ui/workspace.h"

void Workspace::CmRaceEntryDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::RaceEntry, true); }
void Workspace::CmRTRTDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Rtrt, true); }
void Workspace::CmSignMeUpDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::SignMeUp, true); }
void Workspace::CmTheDrivenDownloadAll(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::TheDriven, true);
}
void Workspace::CmTheDrivenDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::TheDriven, false);
}
void Workspace::CmimATHLETEDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::ImAthlete, true); }
