#include "online/downloads/xact_sync_download.h"

#include "core/debug_log.h"
#include "core/registry.h"
#include "online/downloads/sync_download.h"
#include "online/clients/service_client.h"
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

SyncRound runXactSyncDownload() {
    std::unique_lock lock(xactSyncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return {};
    const XactQuietScope quiet;
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return {};
    SyncRound round;
    round.ran = true;
    std::shared_ptr<XactClient> client = xactClient();
    if (!client || !client->signedIn()) {
        // A new client (or one whose sign-in failed) signs in with the stored login and takes
        // the race's event and mark.
        client = makeXactClient();
        const std::string login = storedValue("Xact login");
        if (login.empty()) {
            round.failure = "no login is stored for Xact";
            return round;
        }
        const OnlineStatus status = client->signIn(login, storedValue("Xact password"), true);
        if (status != OnlineStatus::Ok) {
            round.failure = signInFailureText(OnlineService::Xact, status);
            return round;
        }
        client->loadEvent();
        client->readVersion();
    }
    if (client->selectedEvent().isNull()) {
        DebugLog("runXactSyncDownload: no Xact event is selected");
        round.failure = "no Xact event is chosen";
        return round;
    }
    // No questions: a column without a mapping stops the run until a menu download asks.
    std::string unmapped;
    const FieldQuestion noQuestion = [&unmapped](const std::string& name) {
        DebugLog("runXactSyncDownload: %s has no field yet; the sync waits for a menu download", name.c_str());
        if (unmapped.empty()) unmapped = name;
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    };
    const std::atomic<bool> cancelled{false};
    const XactDownloadOutcome outcome = downloadXactEntrants(*client, XactDownload{}, form, noQuestion, cancelled);
    DebugLog("runXactSyncDownload: %d written", outcome.written);
    round.written = outcome.written;
    if (outcome.end != XactDownloadOutcome::End::Done) {
        round.failure = unmapped.empty() ? "the download did not complete"
                                         : "the column \"" + unmapped +
                                               "\" has no field of the race yet: a download from the Online menu asks for it";
        return round;
    }
    client->setVersionMark(outcome.highestVersion);
    if (!client->saveVersion()) {
        DebugLog("runXactSyncDownload: the version mark could not be kept");
        round.failure = "the download mark could not be written in the race folder";
        return round;
    }
    round.ok = true;
    return round;
}
