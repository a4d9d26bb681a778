// The Online menus' registration downloads of RaceEntry, RTRT, SignMeUp, TheDriven, imATHLETE,
// ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark.

#include "ui/online/registration_download.h"
#include "ui/workspace.h"

// These methods pass the workspace itself as the window, where the functions of
// service_download_commands.cpp pass their site's window. Service and flag agree command by
// command, so a change on one side has to be repeated on the other to keep them alike.
void Workspace::CmRaceEntryDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::RaceEntry, true); }
void Workspace::CmRTRTDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Rtrt, true); }
void Workspace::CmSignMeUpDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::SignMeUp, true); }
void Workspace::CmTheDrivenDownloadAll(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::TheDriven, true);
}
// With false in place of true, this is the only difference from the All command above.
void Workspace::CmTheDrivenDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::TheDriven, false);
}
void Workspace::CmimATHLETEDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::ImAthlete, true); }
void Workspace::CmActiveWorksDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::ActiveWorks, true); }
void Workspace::CmEventbriteDownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Eventbrite, true); }
void Workspace::CmGetMeRegisteredDownload(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::GetMeRegistered, true);
}
void Workspace::CmESEODownload(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Eseo, true); }
// Pellmark, like TheDriven, has a pair of commands; the other services here have one, which passes
// true.
void Workspace::CmPellmarkDownloadAll(wxCommandEvent&) { downloadRegistrations(this, OnlineService::Pellmark, true); }
void Workspace::CmPellmarkDownloadSelected(wxCommandEvent&) {
    downloadRegistrations(this, OnlineService::Pellmark, false);
}
