// ActiveWorks's "Create Event" and "View results online": the race's event at the Active
// results service, made on the online worker with the stored token, and its page.

#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/race_state.h"
#include "online/clients/active_works_events.h"
#include "online/clients/service_keys.h"
#include "ui/online/online_worker.h"
#include "ui/online/race_selection.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

constexpr int kActiveWorks = 2;
constexpr int kActiveResults = 3;

}  // namespace

static void cmActiveWorksCreateEvent(CommandSite& ws) {
    raceState().registrationPlatform = kActiveWorks;
    const ActiveEventSettings race = activeEventSettingsOfRace();
    if (race.name.empty()) {
        infoBox("Event name is required");
        return;
    }
    if (race.isoDate.empty()) {
        infoBox("The race date cannot be read.\nNothing was sent.");
        return;
    }
    if (race.applicationId.empty()) {
        reportMissingKey(kActiveApplicationIdKey);
        return;
    }
    std::shared_ptr<ServiceClient> client = signedInOnlineClient(ws.window(), OnlineService::ActiveWorks);
    if (!client) return;
    const Json::Value saved = loadActiveEvent();
    auto outcome = std::make_shared<ActiveEventOutcome>();
    if (runOnlineWork(ws.window(), "Create Event", [client, race, saved, outcome](const std::atomic<bool>&) {
            *outcome = createActiveWorksEvent(*client, race, saved);
        }) != OnlineWork::Done)
        return;
    for (const std::string& box : outcome->boxes) infoBox("%s", box.c_str());
    if (outcome->status == OnlineStatus::Ok) {
        if (!saveActiveEvent(outcome->event)) infoBox("The Active event could not be saved in %s", kActiveEventFile);
        return;
    }
    if (outcome->boxes.empty())
        infoBox("An error has occurred while processing your request. Please try again.\nIf the problem persists, "
                "please contact support@quoravel.example");
}

static void cmActiveWorksViewEventOnline(CommandSite&) {
    raceState().registrationPlatform = kActiveWorks;
    const Json::Value saved = loadActiveEvent();
    const std::string site = serviceWebAddress(OnlineService::ActiveWorks);
    const std::string page = activeEventPage(saved, readRaceJson("ActiveWorksRace.txt"), site);
    if (page.empty()) {
        // The chosen race's page needs the Active results site.
        if (site.empty() && readRaceJson("ActiveWorksRace.txt").isObject())
            infoBox("%s", missingAddressText(OnlineService::ActiveWorks, true).c_str());
        return;
    }
    if (saved.isObject() && saved["url"].isString() && saved["url"].asString() == page)
        raceState().registrationPlatform = kActiveResults;
    if (!openWebAddress(page)) infoBox("The results address is not a web address.");
}

void addActiveWorksCommands(CommandTable& table) {
    table.add(CM_ACTIVE_WORKS_CREATE_EVENT, cmActiveWorksCreateEvent);
    table.add(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE, cmActiveWorksViewEventOnline);
}
