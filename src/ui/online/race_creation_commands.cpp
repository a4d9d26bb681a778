// "Create race" and "Edit race" of the results service's menu: the race document of the
// Create race dialog posted to RunSignUp with the signed-in session, offered again while the
// service refuses it and the user wants to try again.

#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "online/race_online_clients.h"
#include "online/clients/results_service_account.h"
#include "online/clients/results_service_race_creation.h"
#include "ui/online/create_race_dialog.h"
#include "ui/online/online_race_creation.h"
#include "ui/online/online_worker.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

// The signed-in client of the results service, or of RunSignUp (the same login).
std::shared_ptr<ServiceClient> raceCreationClient() {
    for (OnlineService s : {OnlineService::QuoravelResults, OnlineService::RunSignUp})
        if (auto client = raceOnlineClient(s); client->signedIn()) return client;
    return nullptr;
}

}  // namespace

void createOrEditOnlineRace(wxWindow* parent, bool edit) {
    std::shared_ptr<ServiceClient> client = raceCreationClient();
    if (!client) {
        infoBox(edit ? "You must login before you can edit a race." : "You must login before you can create a race.");
        return;
    }
    std::string raceId;
    std::map<std::string, std::string> eventIds;
    if (edit) {
        const std::optional<ChosenRace> race = chosenResultsRace();
        if (!race) {
            infoBox("Have you selected a race?");
            return;
        }
        raceId = race->id;
        eventIds = savedEventIds(readRaceJson("RunSignUpRace.txt"));
    }
    Json::Value raceInfo;
    for (;;) {
        CreateRaceDialog dialog(parent, edit, raceInfo);
        if (dialog.Execute() != wxID_OK) break;
        auto outcome = std::make_shared<RaceCreationOutcome>();
        const bool testSite = Settings.testSite;
        if (runOnlineWork(parent, edit ? "Edit race" : "Create race",
                          [client, raceInfo, raceId, eventIds, testSite, outcome](const std::atomic<bool>&) {
                              *outcome = postRace(*client, raceInfo, raceId, eventIds, testSite);
                          }) != OnlineWork::Done)
            break;
        if (outcome->ok) break;
        if (!outcome->shown.empty()) infoBox("%s", outcome->shown.c_str());
        if (yesNoCancelBox(edit ? "There was a problem.\nDo you want to try again."
                                : "The race was not created.\nDo you want to try again.") == 'N')
            break;
    }
}

static void cmQuoravelResultsCreateRace(CommandSite& ws) { createOrEditOnlineRace(ws.window(), false); }
static void cmQuoravelResultsEditRace(CommandSite& ws) { createOrEditOnlineRace(ws.window(), true); }

void addRaceCreationCommands(CommandTable& table) {
    table.add(CM_QUORAVEL_RESULTS_CREATE_RACE, cmQuoravelResultsCreateRace);
    table.add(CM_QUORAVEL_RESULTS_EDIT_RACE, cmQuoravelResultsEditRace);
}
