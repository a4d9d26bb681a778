// The Online menus' registration downloads of RaceEntry, RTRT, SignMeUp, TheDriven, imATHLETE,
// ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark.

#include "ui/online/registration_download.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

// The handlers keep no state and check nothing themselves: each passes the site's window, its own
// service and a flag to downloadRegistrations. The flag is true for the plain and All commands and
// false for the Selected ones.
static void cmRaceEntryDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::RaceEntry, true); }
static void cmRTRTDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::Rtrt, true); }
static void cmSignMeUpDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::SignMeUp, true); }
static void cmTheDrivenDownloadAll(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::TheDriven, true);
}
// Differs from the All command in the flag alone, so a change of service or window must be made in
// both.
static void cmTheDrivenDownloadSelected(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::TheDriven, false);
}
static void cmimATHLETEDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::ImAthlete, true); }
static void cmActiveWorksDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::ActiveWorks, true); }
static void cmEventbriteDownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::Eventbrite, true); }
static void cmGetMeRegisteredDownload(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::GetMeRegistered, true);
}
static void cmESEODownload(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::Eseo, true); }
static void cmPellmarkDownloadAll(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::Pellmark, true); }
static void cmPellmarkDownloadSelected(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::Pellmark, false);
}

// The handlers are static, so other files reach them only through the table filled here; a new
// handler does nothing until it has its own line.
void addServiceDownloadCommands(CommandTable& table) {
    table.add(CM_RACE_ENTRY_DOWNLOAD, cmRaceEntryDownload);
    // The third argument is a condition for the command, in the place where TFRRS's Logout passes
    // its signed-in test.
    table.add(CM_RTRT_DOWNLOAD, cmRTRTDownload, whileRaceOpen);
    table.add(CM_SIGN_ME_UP_DOWNLOAD, cmSignMeUpDownload, whileRaceOpen);
    table.add(CM_THE_DRIVEN_DOWNLOAD_ALL, cmTheDrivenDownloadAll, whileRaceOpen);
    table.add(CM_THE_DRIVEN_DOWNLOAD_SELECTED, cmTheDrivenDownloadSelected, whileRaceOpen);
    table.add(CM_IMATHLETE_DOWNLOAD, cmimATHLETEDownload, whileRaceOpen);
    // No condition is passed here, nor for RaceEntry, ESEO and the two Pellmark commands, so the
    // table's default applies to them.
    table.add(CM_ACTIVE_WORKS_DOWNLOAD, cmActiveWorksDownload);
    table.add(CM_EVENTBRITE_DOWNLOAD, cmEventbriteDownload, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_DOWNLOAD, cmGetMeRegisteredDownload, whileRaceOpen);
    table.add(CM_ESEO_DOWNLOAD, cmESEODownload);
    table.add(CM_PELLMARK_DOWNLOAD_ALL, cmPellmarkDownloadAll);
    table.add(CM_PELLMARK_DOWNLOAD_SELECTED, cmPellmarkDownloadSelected);
}
