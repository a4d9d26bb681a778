// The Online menus' registration downloads of the RunSignUp family and ZapEvent, and their
// sync downloads.

#include "core/debug_log.h"
#include "core/main_loop.h"
#include "ui/online/registration_download.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

// Turns menu commands into registration downloads. The handlers for all or selected registrations
// pass their window, a service and a flag to downloadRegistrations, with true meaning all. The two
// sync handlers use no window and hand a sync constant to the main loop instead.
// addDownloadCommands ties each handler to its command number; as the handlers are static, the
// table is the only way to reach them from outside.
static void cmRunSignUpDownloadAll(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::RunSignUp, true); }
static void cmRunSignUpDownloadSelected(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::RunSignUp, false);
}
static void cmQuoravelResultsDownloadAll(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::QuoravelResults, true);
}
static void cmQuoravelResultsDownloadSelected(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::QuoravelResults, false);
}
static void cmMyLapsDownloadAll(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::MyLaps, true); }
static void cmMyLapsDownloadSelected(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::MyLaps, false); }
static void cmZapEventDownloadAll(CommandSite& ws) { downloadRegistrations(ws.window(), OnlineService::ZapEvent, true); }
static void cmZapEventDownloadSelected(CommandSite& ws) {
    downloadRegistrations(ws.window(), OnlineService::ZapEvent, false);
}

// The sync downloads, sent by the windows and listings as by the main loop: on the loop's
// sync worker, never on the window thread; one at a time.
static void cmRunSignUpSyncDownload(CommandSite&) {
    // A false result means that the request was not taken. It goes to the log alone, with no box
    // and no retry here.
    if (!mainLoop().runSyncCommand(kSyncRunSignUpDownload))
        DebugLog("cmRunSignUpSyncDownload: a sync download is under way");
}
// This differs from the RunSignUp handler only in its constant. Both go through the same main loop
// call, so the rule of one at a time holds between the services as well.
static void cmZapEventSyncDownload(CommandSite&) {
    if (!mainLoop().runSyncCommand(kSyncZapEventDownload))
        DebugLog("cmZapEventSyncDownload: a sync download is under way");
}

// Only the selected downloads of MyLaps and ZapEvent are entered with whileRaceOpen; the other
// entries name no enabler.
void addDownloadCommands(CommandTable& table) {
    table.add(CM_RUN_SIGN_UP_DOWNLOAD_ALL, cmRunSignUpDownloadAll);
    table.add(CM_RUN_SIGN_UP_DOWNLOAD_SELECTED, cmRunSignUpDownloadSelected);
    table.add(CM_QUORAVEL_RESULTS_DOWNLOAD_ALL, cmQuoravelResultsDownloadAll);
    table.add(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED, cmQuoravelResultsDownloadSelected);
    table.add(CM_MY_LAPS_DOWNLOAD_ALL, cmMyLapsDownloadAll);
    table.add(CM_MY_LAPS_DOWNLOAD_SELECTED, cmMyLapsDownloadSelected, whileRaceOpen);
    table.add(CM_ZAP_EVENT_DOWNLOAD_ALL, cmZapEventDownloadAll);
    table.add(CM_ZAP_EVENT_DOWNLOAD_SELECTED, cmZapEventDownloadSelected, whileRaceOpen);
    table.add(CM_RUN_SIGN_UP_SYNC_DOWNLOAD, cmRunSignUpSyncDownload);
    table.add(CM_ZAP_EVENT_SYNC_DOWNLOAD, cmZapEventSyncDownload);
}
