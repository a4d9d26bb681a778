#include "online/downloads/sync_download.h"

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "online/online_profile.h"
#include "online/online_race_choice.h"
#include "online/downloads/participant_download.h"
#include "online/race_online_clients.h"
#include "online/downloads/service_init_data.h"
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

// The download of the chosen race's selected events (the whole race when all are selected).
void downloadChosenEvents(OnlineService service, const FieldQuestion& ask) {
    const int regSystem = downloadRegSystem(service);
    if (regSystem == 0) return;
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty()) return;
    const OnlineRace& race = races.front();
    if (race.events.empty() && race.id.empty()) {
        infoBox("Before downloading, go to\nTools/Select Race");
        return;
    }
    // The race does not close under the loop's sync worker (closing waits for it).
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    std::shared_ptr<ServiceClient> client = signedInRaceClient(service);
    if (!client) {
        DebugLog("downloadChosenEvents: not signed in to %s", onlineServiceInfo(service).name);
        return;
    }
    ServiceInitData data;
    std::vector<InitDataEvent> events(race.events.size());
    for (size_t i = 0; i < race.events.size(); ++i) events[i].name = race.events[i].name;
    readInitData(regSystem, data, events);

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
    if (service == OnlineService::ZapEvent || everyEvent) {
        ParticipantDownload run = base();
        for (const OnlineRaceEvent& e : race.events)
            if (service != OnlineService::ZapEvent) run.eventIds.push_back(e.id);
        run.stamp = data.regUnixTime;
        run.afterId = data.regStart;
        runs.emplace_back(race.events.size(), std::move(run));
    } else {
        for (size_t i = 0; i < race.events.size(); ++i) {
            if (!events[i].selected) continue;
            ParticipantDownload run = base();
            run.eventIds = {race.events[i].id};
            run.stamp = events[i].regUnixTime;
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
    if (complete && !saveInitData(regSystem, data, events))
        DebugLog("downloadChosenEvents: the download stamps could not be kept");
    DebugLog("downloadChosenEvents: %s: %d written", onlineServiceInfo(service).name, written);
}

}  // namespace

void runSyncDownload(OnlineService service) {
    std::unique_lock lock(syncMutex, std::try_to_lock);
    if (!lock.owns_lock() || menuDownloadRunning()) return;
    // No questions: an online field without a mapping stops the run.
    downloadChosenEvents(service, [](const std::string& name) {
        DebugLog("runSyncDownload: %s has no field yet", name.c_str());
        return ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    });
}

void runMappingDownload(OnlineService service, const FieldQuestion& ask) {
    std::unique_lock lock(syncMutex);
    if (menuDownloadRunning()) return;
    downloadChosenEvents(service, ask);
}
