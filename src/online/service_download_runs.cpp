#include "online/service_download_runs.h"

#include "core/instants.h"

#include <algorithm>

bool wholeRaceDownload(OnlineService service) {
    return service == OnlineService::ActiveWorks || service == OnlineService::Eventbrite ||
           service == OnlineService::GetMeRegistered || service == OnlineService::Eseo;
}

ParticipantDownload wholeRaceRun(OnlineService service, const OnlineRace& race, const ServiceInitData& data) {
    ParticipantDownload run;
    run.service = service;
    run.raceId = race.id;
    run.events = race.events;
    run.pageSize = 1000;
    run.stamp = data.regUnixTime;
    run.textStamp = data.lastDownload;
    run.stampMs = data.regUnixTimeMs;
    if (race.record.isObject()) {
        const Json::Value& root = race.record["rootEventNumber"];
        if (root.isString()) run.rootEventNumber = root.asString();
        else if (root.isIntegral()) run.rootEventNumber = std::to_string(root.asLargestInt());
    }
    return run;
}

void keepServiceStamps(OnlineService service, const DownloadOutcome& outcome, ServiceInitData& data) {
    switch (service) {
    case OnlineService::ActiveWorks: data.regUnixTimeMs = std::max(data.regUnixTimeMs, outcome.latestMs); break;
    case OnlineService::Eventbrite:
    case OnlineService::GetMeRegistered:
        if (outcome.textStamp > data.lastDownload) data.lastDownload = outcome.textStamp;
        break;
    case OnlineService::Pellmark: data.lastDownload = nowIso8601(); break;
    default: break;
    }
}
