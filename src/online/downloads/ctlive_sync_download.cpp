#include "online/downloads/ctlive_sync_download.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "online/downloads/ctlive_download.h"
#include "online/downloads/sync_download.h"
#include "racedb/race_database.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex ctLiveSyncMutex;

}  // namespace

bool runCTLiveSyncDownload() {
    std::unique_lock lock(ctLiveSyncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return false;
    std::shared_ptr<CTLiveClient> client;
    if (ctLiveClient(client) != CTLiveClient::Made::Ok) {
        DebugLog("runCTLiveSyncDownload: no ChronoTrack Live login or configuration");
        return false;
    }
    if (client->loadSelectedEvent()) {
        (void)client->loadRaces();
        (void)client->loadState();
    }
    if (client->eventId.empty()) {
        infoBox("Before downloading, go to\nTools/Select Event");
        return false;
    }
    // The race does not close under the loop's sync worker (closing waits for it).
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return false;
    const std::atomic<bool> cancelled{false};
    const FieldQuestion noQuestion = [](const std::string& name) {
        DebugLog("runCTLiveSyncDownload: %s has no field yet", name.c_str());
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    };
    const bool every = std::all_of(client->races.begin(), client->races.end(), [](const CTLiveRace& r) { return r.selected; });
    int written = 0;
    if (every) {
        CTLiveDownload run;
        run.incremental = true;
        run.stamp = client->eventRegTime;
        const CTLiveOutcome o = downloadCTLive(*client, run, form, noQuestion, cancelled);
        if (o.end != CTLiveOutcome::End::Done) return false;
        if (o.written > 0) client->eventRegTime = std::max(client->eventRegTime, o.tracked);
        written = o.written;
    } else {
        for (CTLiveRace& r : client->races) {
            if (!r.selected) continue;
            CTLiveDownload run;
            run.what = CTLiveResource::RaceEntries;
            run.race = &r;
            run.incremental = true;
            run.stamp = r.regTime;
            const CTLiveOutcome o = downloadCTLive(*client, run, form, noQuestion, cancelled);
            if (o.end != CTLiveOutcome::End::Done) return false;
            if (o.written > 0) r.regTime = std::max(r.regTime, o.tracked);
            written += o.written;
        }
    }
    if (!client->saveState()) DebugLog("runCTLiveSyncDownload: CTLive.ini could not be written");
    DebugLog("runCTLiveSyncDownload: %d written", written);
    return true;
}
