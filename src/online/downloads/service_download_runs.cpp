#include "online/downloads/service_download_runs.h"

#include "core/instants.h"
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
    run.incremental = incremental;
    run.marker = data.lastDownload;
    run.stampMs = data.regUnixTimeMs;
    if (race.record.isObject()) {
        const Json::Value& root = race.record["rootEventNumber"];
        if (root.isString()) run.rootEventNumber = root.asString();
        else if (const auto number = jsonNumber<long long>(root)) run.rootEventNumber = std::to_string(*number);
    }
    return run;
}

void keepServiceStamps(OnlineService service, const DownloadOutcome& outcome, ServiceInitData& data) {
    switch (onlineServiceInfo(service).stamp) {
    case ServiceStamp::UnixMs: data.regUnixTimeMs = std::max(data.regUnixTimeMs, outcome.latestMs); break;
    case ServiceStamp::DownloadTime: data.lastDownload = nowIso8601(); break;
    default:
        if (outcome.marker > data.lastDownload) data.lastDownload = outcome.marker;
        break;
    }
}
