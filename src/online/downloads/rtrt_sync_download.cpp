/*
 * Runs one unattended RTRT download: it takes the chosen race, a signed-in client and the kept
 * marker, calls downloadParticipants, and stores the new marker only when that ends as Done. Each
 * way out hands back a SyncRound, with the reason in failure where there is one to tell.
 */
#include "online/downloads/rtrt_sync_download.h"

#include "core/debug_log.h"
#include "online/online_race_choice.h"
#include "online/downloads/participant_download.h"
#include "online/race_online_clients.h"
#include "online/downloads/service_init_data.h"
#include "online/downloads/sync_download.h"
#include "racedb/race_database.h"

#include <atomic>
#include <mutex>

namespace {

constexpr int kRtrtRegSystem = 8;
constexpr int kRtrtSyncPageSize = 250;
std::mutex rtrtSyncMutex;

}  // namespace

SyncRound runRtrtSyncDownload() {
    // Tried, not waited for: a second caller returns at once with an empty round. The lock is held
    // until the function returns.
    std::unique_lock lock(rtrtSyncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return {};
    SyncRound round;
    round.ran = true;
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::Rtrt);
    if (races.empty()) {
        round.failure = "no RTRT event is chosen (Tools/Select Race)";
        return round;
    }
    const OnlineRace& race = races.front();
    // The race does not close under the loop's sync worker (closing waits for it).
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return {};
    std::shared_ptr<ServiceClient> client = signedInRaceClient(OnlineService::Rtrt, &round.failure);
    if (!client) {
        DebugLog("runRtrtSyncDownload: not signed in to RTRT");
        if (round.failure.empty()) round.failure = "not signed in to RTRT";
        return round;
    }
    ServiceInitData data;
    std::vector<InitDataEvent> events;
    // The events are read only to be handed back unchanged to saveInitData.
    readInitData(kRtrtRegSystem, data, events);

    ParticipantDownload run;
    run.service = OnlineService::Rtrt;
    run.raceId = race.id;
    run.raceName = race.name;
    run.events = race.events;
    run.incremental = true;
    run.marker = data.lastDownload;
    run.pageSize = kRtrtSyncPageSize;
    // No questions: a name without a mapping is left out of this run; without the id the
    // records could not be matched, so the run stops.
    const FieldQuestion skipUnmapped = [](const std::string& name) {
        if (name == "pid") {
            DebugLog("runRtrtSyncDownload: pid has no field yet; the sync waits for a menu download");
            return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
        }
        DebugLog("runRtrtSyncDownload: %s has no field yet and is skipped", name.c_str());
        return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr};
    };
    // Nothing can set this flag, so a Cancelled end is taken below to mean the unmapped pid.
    const std::atomic<bool> cancelled{false};
    const DownloadOutcome outcome = downloadParticipants(*client, run, form, skipUnmapped, cancelled);
    DebugLog("runRtrtSyncDownload: %d written", outcome.written);
    round.written = outcome.written;
    // Returns before the marker is touched, so the next round asks from the same point.
    if (outcome.end != DownloadOutcome::End::Done) {
        round.failure = outcome.end == DownloadOutcome::End::Cancelled
                            ? "pid has no field of the race yet: a download from the Online menu asks for it"
                            : outcome.failure;
        return round;
    }
    // The service's own marker of its last page: a number, not compared as text.
    if (!outcome.marker.empty()) data.lastDownload = outcome.marker;
    // The records are already written at this point; only the marker stays behind, so the next
    // round starts again from the old one.
    if (!saveInitData(kRtrtRegSystem, data, events)) {
        DebugLog("runRtrtSyncDownload: the download marker could not be kept");
        round.failure = "the download marker could not be written in the race folder";
        return round;
    }
    round.ok = true;
    return round;
}
