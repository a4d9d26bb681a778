#include "online/downloads/xact_sync_download.h"

#include "core/debug_log.h"
#include "core/registry.h"
#include "online/downloads/sync_download.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "racedb/race_database.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex xactSyncMutex;

std::string storedValue(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

}  // namespace

void runXactSyncDownload() {
    std::unique_lock lock(xactSyncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return;
    const XactQuietScope quiet;
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    std::shared_ptr<XactClient> client = xactClient();
    if (!client) {
        // A new client signs in with the stored login and takes the race's event and mark.
        client = makeXactClient();
        const std::string login = storedValue("Xact login");
        if (!login.empty() && client->signIn(login, storedValue("Xact password"), true) == OnlineStatus::Ok) {
            client->loadEvent();
            client->readVersion();
        }
    }
    if (client->selectedEvent().isNull()) {
        DebugLog("runXactSyncDownload: no Xact event is selected");
        return;
    }
    // No questions: a column without a mapping stops the run until a menu download asks.
    const FieldQuestion noQuestion = [](const std::string& name) {
        DebugLog("runXactSyncDownload: %s has no field yet; the sync waits for a menu download", name.c_str());
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    };
    const std::atomic<bool> cancelled{false};
    const XactDownloadOutcome outcome = downloadXactEntrants(*client, XactDownload{}, form, noQuestion, cancelled);
    if (outcome.end == XactDownloadOutcome::End::Done) {
        client->setVersionMark(outcome.highestVersion);
        if (!client->saveVersion()) DebugLog("runXactSyncDownload: the version mark could not be kept");
    }
    DebugLog("runXactSyncDownload: %d written", outcome.written);
}
