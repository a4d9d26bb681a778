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

SyncRound runCTLiveSync() {
    std::unique_lock lock(ctLiveSyncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return {};
    SyncRound round;
    round.ran = true;
    std::shared_ptr<CTLiveClient> client;
    if (ctLiveClient(client) != CTLiveClient::Made::Ok) {
        DebugLog("runCTLiveSyncDownload: no ChronoTrack Live login or configuration");
        round.failure = "no ChronoTrack Live login or configuration";
        return round;
    }
    if (client->loadSelectedEvent()) {
        (void)client->loadRaces();
        (void)client->loadState();
    }
    if (client->eventId.empty()) {
        infoBox("Before downloading, go to\nTools/Select Event");
        round.failure = "no ChronoTrack Live event is chosen (Tools/Select Event)";
        return round;
    }
    // The race does not close under the loop's sync worker (closing waits for it).
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return {};
    const std::atomic<bool> cancelled{false};
    std::string unmapped;
    const FieldQuestion noQuestion = [&unmapped](const std::string& name) {
        DebugLog("runCTLiveSyncDownload: %s has no field yet", name.c_str());
        if (unmapped.empty()) unmapped = name;
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    };
    auto stopped = [&](const CTLiveOutcome& o) {
        round.failure = !unmapped.empty() ? "the column \"" + unmapped +
                                                "\" has no field of the race yet: a download from the Online menu asks for it"
                        : o.failure.empty() ? std::string("the download did not complete")
                                            : o.failure;
        return round;
    };
    const bool every = std::all_of(client->races.begin(), client->races.end(), [](const CTLiveRace& r) { return r.selected; });
    int written = 0;
    if (every) {
        CTLiveDownload run;
        run.incremental = true;
        run.stamp = client->eventRegTime;
        const CTLiveOutcome o = downloadCTLive(*client, run, form, noQuestion, cancelled);
        round.written = o.written;
        if (o.end != CTLiveOutcome::End::Done) return stopped(o);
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
            round.written = written + o.written;
            if (o.end != CTLiveOutcome::End::Done) return stopped(o);
            if (o.written > 0) r.regTime = std::max(r.regTime, o.tracked);
            written += o.written;
        }
    }
    DebugLog("runCTLiveSyncDownload: %d written", written);
    round.written = written;
    if (!client->saveState()) {
        DebugLog("runCTLiveSyncDownload: CTLive.ini could not be written");
        round.failure = "the download stamps could not be written in the race folder";
        return round;
    }
    round.ok = true;
    return round;
}

bool runCTLiveSyncDownload() {
    const SyncRound round = runCTLiveSync();
    return round.ran && round.ok;
}
