// The RTRT sync download, sent by the main loop while the RTRT switch is on: on the loop's
// sync worker, never on the window thread.

#include "core/debug_log.h"
#include "core/main_loop.h"
#include "ui/workspace.h"

void Workspace::CmRTRTSyncDownload(wxCommandEvent&) {
    if (!mainLoop().runSyncCommand(kSyncRtrtDownload))
        DebugLog("Workspace::CmRTRTSyncDownload: a sync download is under way");
}
