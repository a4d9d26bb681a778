/*
 * Runs one RTRT upload of changed registrations on the calling thread, or returns 0 at once when
 * another is running, a menu download is under way or there is no main form.
 */
#include "online/uploads/rtrt_sync_upload.h"

#include "core/debug_log.h"
#include "online/race_online_clients.h"
#include "online/uploads/registration_uploads.h"
#include "online/downloads/sync_download.h"
#include "racedb/race_database.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex rtrtUploadMutex;

}  // namespace

int runRtrtSyncUpload() {
    // Tries the lock without waiting, so calls never pile up behind a slow upload.
    std::unique_lock lock(rtrtUploadMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return 0;
    // The race does not close under the loop's sync worker (closing waits for it).
    const FieldDef* form = raceDatabase().mainForm();
    if (!form) return 0;
    // Nothing here sets this flag, so an upload once begun is not cancelled from here.
    const std::atomic<bool> cancelled{false};
    const int sent = uploadRtrtRegistrations(raceOnlineClient(OnlineService::Rtrt), resolveUploadForm(form), true,
                                             cancelled);
    DebugLog("runRtrtSyncUpload: %d sent", sent);
    return sent;
}
