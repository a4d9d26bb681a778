#include "online/downloads/sync_download.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/downloads/participant_download.h"
#include "online/race_online_clients.h"
#include "online/downloads/service_init_data.h"
#include "online/sync_status.h"
#include "racedb/race_database.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::atomic<int> menuDownloads{0};
// One sync download at a time, whatever the service.
std::mutex syncMutex;

}  // namespace

MenuDownloadScope::MenuDownloadScope() { ++menuDownloads; }
MenuDownloadScope::~MenuDownloadScope() { --menuDownloads; }
bool menuDownloadRunning() { return menuDownloads > 0; }

namespace {

SyncRound notRun() { return SyncRound{}; }

SyncRound failedRound(std::string failure, int written = 0) {
    SyncRound round;
    round.ran = true;
    round.written = written;
    round.failure = std::move(failure);
    return round;
}

// The download of the chosen race's selected events (the whole race when all are selected,
// from the oldest of their stamps). The RunSignUp family's runs read the registrations removed
// since their stamp first, as the menu's downloads do, so both keep one stamp.
SyncRound downloadChosenEvents(OnlineService service, const FieldQuestion& ask) {
    const int regSystem = downloadRegSystem(service);
    if (regSystem == 0) return notRun();
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty()) return failedRound("no online race is chosen (Tools/Select Race)");
    const OnlineRace& race = races.front();
    if (race.events.empty() && race.id.empty()) {
        infoBox("Before downloading, go to\nTools/Select Race");
        return failedRound("the chosen race has no events (Tools/Select Race)");
    }
    // The race does not close under the loop's sync worker (closing waits for it).
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return notRun();
    std::string failure;
    std::shared_ptr<ServiceClient> client = signedInRaceClient(service, &failure);
    if (!client) {
        DebugLog("downloadChosenEvents: not signed in to %s: %s", onlineServiceInfo(service).name, failure.c_str());
        return failedRound(failure.empty() ? std::string("not signed in to ") + onlineServiceInfo(service).name
                                           : failure);
    }
    ServiceInitData data;
    std::vector<InitDataEvent> events(race.events.size());
    for (size_t i = 0; i < race.events.size(); ++i) events[i].name = race.events[i].name;
    readInitData(regSystem, data, events);

    const bool readsRemovals = regSystem == 9 || regSystem == 10;
    std::vector<std::pair<size_t, ParticipantDownload>> runs;  // event index (none: the race)
    auto base = [&] {
        ParticipantDownload run;
        run.service = service;
        run.raceId = race.id;
        run.events = race.events;
        return run;
    };
    const bool everyEvent =
        std::all_of(events.begin(), events.end(), [](const InitDataEvent& e) { return e.selected; });
    // A race kept by its highest participant id (ZapEvent) downloads whole.
    const bool byParticipantId = onlineServiceInfo(service).stamp == ServiceStamp::ParticipantId;
    if (byParticipantId || everyEvent) {
        ParticipantDownload run = base();
        for (const OnlineRaceEvent& e : race.events)
            if (!byParticipantId) run.eventIds.push_back(e.id);
        // The events may have been downloaded apart from the menu: the oldest stamp misses none.
        run.stamp = data.regUnixTime;
        if (!byParticipantId && !events.empty())
            run.stamp = std::min_element(events.begin(), events.end(), [](const InitDataEvent& a, const InitDataEvent& b) {
                            return a.regUnixTime < b.regUnixTime;
                        })->regUnixTime;
        run.afterId = data.regStart;
        run.removedPass = readsRemovals && run.stamp != 0;
        runs.emplace_back(race.events.size(), std::move(run));
    } else {
        for (size_t i = 0; i < race.events.size(); ++i) {
            if (!events[i].selected) continue;
            ParticipantDownload run = base();
            run.eventIds = {race.events[i].id};
            run.stamp = events[i].regUnixTime;
            run.removedPass = readsRemovals && run.stamp != 0;
            runs.emplace_back(i, std::move(run));
        }
    }
    const std::atomic<bool> cancelled{false};
    bool complete = true;
    int written = 0;
    for (auto& [index, run] : runs) {
        const DownloadOutcome outcome = downloadParticipants(*client, run, form, ask, cancelled);
        written += outcome.written;
        if (outcome.end != DownloadOutcome::End::Done) {
            complete = false;
            failure = outcome.failure;
            break;
        }
        if (index < events.size()) events[index].regUnixTime = outcome.highestModified;
        else
            for (InitDataEvent& e : events) e.regUnixTime = std::max(e.regUnixTime, outcome.highestModified);
        data.regUnixTime = std::max(data.regUnixTime, outcome.highestModified);
        data.regStart = std::max(data.regStart, outcome.highestId);
    }
    if ((regSystem == 9 || regSystem == 10) && written > 0 && !saveRaceProfile())
        DebugLog("downloadChosenEvents: race.ini could not be written");
    DebugLog("downloadChosenEvents: %s: %d written", onlineServiceInfo(service).name, written);
    if (!complete) return failedRound(failure, written);
    if (!saveInitData(regSystem, data, events)) {
        DebugLog("downloadChosenEvents: the download stamps could not be kept");
        return failedRound("the download stamps could not be written in the race folder", written);
    }
    SyncRound round;
    round.ran = round.ok = true;
    round.written = written;
    return round;
}

}  // namespace

SyncRound runSyncDownload(OnlineService service) {
    std::unique_lock lock(syncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return notRun();
    // No questions: an online field without a mapping stops the run.
    std::string unmapped;
    SyncRound round = downloadChosenEvents(service, [&unmapped](const std::string& name) {
        DebugLog("runSyncDownload: %s has no field yet", name.c_str());
        if (unmapped.empty()) unmapped = name;
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    });
    if (round.ran && !round.ok && !unmapped.empty())
        round.failure = "the online field \"" + unmapped +
                        "\" has no field of the race yet: a download from the Online menu asks for it";
    return round;
}

void runMappingDownload(OnlineService service, const FieldQuestion& ask) {
    std::unique_lock lock(syncMutex);
    if (menuDownloadRunning()) return;
    (void)downloadChosenEvents(service, ask);
}
