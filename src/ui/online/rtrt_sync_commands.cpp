// The RTRT sync download, sent by the main loop while the RTRT switch is on: on the loop's
// sync worker, never on the window thread.

#include "core/debug_log.h"
#include "core/main_loop.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

static void cmRTRTSyncDownload(CommandSite&) {
    if (!mainLoop().runSyncCommand(kSyncRtrtDownload)) DebugLog("cmRTRTSyncDownload: a sync download is under way");
}

void addRtrtSyncCommands(CommandTable& table) {
    table.add(CM_RTRT_SYNC_DOWNLOAD, cmRTRTSyncDownload);
}
