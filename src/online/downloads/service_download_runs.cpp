#include "online/downloads/service_download_runs.h"

#include "core/json_number.h"

#include <algorithm>

bool wholeRaceDownload(OnlineService service) {
    return onlineServiceInfo(service).downloads == ServiceDownloads::WholeRace;
}

ParticipantDownload wholeRaceRun(OnlineService service, const OnlineRace& race, const ServiceInitData& data,
                                 bool incremental) {
    ParticipantDownload run;
    run.service = service;
    run.raceId = race.id;
    run.raceName = race.name;
    run.events = race.events;
    run.stamp = data.regUnixTime;
    // A service that counts the runs itself is asked for what changed since its last run only
    // when that run ended whole: its stamp is kept then, and cleared before a run asks.
    run.incremental = incremental && (!onlineServiceInfo(service).countsRuns || !data.lastDownload.empty());
    run.marker = data.lastDownload;
    run.stampMs = data.regUnixTimeMs;
    if (race.record.isObject()) {
        const Json::Value& root = race.record["rootEventNumber"];
        if (root.isString()) run.rootEventNumber = root.asString();
        else if (const auto number = jsonNumber<long long>(root)) run.rootEventNumber = std::to_string(*number);
    }
    return run;
}

void keepServiceStamps(OnlineService service, const std::vector<DownloadOutcome>& outcomes, ServiceInitData& data) {
    const ServiceStamp stamp = onlineServiceInfo(service).stamp;
    // Runs one after the other each keep their own start: the earliest holds for them all.
    if (stamp == ServiceStamp::ServiceClock) {
        std::string earliest;
        for (const DownloadOutcome& o : outcomes)
            if (!o.marker.empty() && (earliest.empty() || o.marker < earliest)) earliest = o.marker;
        if (earliest > data.lastDownload) data.lastDownload = earliest;
        return;
    }
    for (const DownloadOutcome& o : outcomes) {
        if (stamp == ServiceStamp::UnixMs) data.regUnixTimeMs = std::max(data.regUnixTimeMs, o.latestMs);
        else if (o.marker > data.lastDownload) data.lastDownload = o.marker;
    }
}

bool clearStampBeforeRun(OnlineService service, int regSystem, const ServiceInitData& data,
                         const std::vector<InitDataEvent>& events) {
    if (!onlineServiceInfo(service).countsRuns || data.lastDownload.empty()) return true;
    ServiceInitData cleared = data;
    cleared.lastDownload.clear();
    return saveInitData(regSystem, cleared, events);
}
