// The results service's account commands of the RunSignUp menu ("Your credits",
// "Notifications"), the services' web pages (the race's dashboard, Pellmark's organiser
// dashboard, the TFRRS results of the last upload) and the Pellmark team commands.

#include "core/json_files.h"
#include "core/json_number.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/settings.h"
#include "core/url_encoding.h"
#include "ui/base/workspace_state.h"
#include "online/race_online_clients.h"
#include "online/clients/results_service_account.h"
#include "ui/online/online_worker.h"
#include "ui/online/pellmark_team_download.h"
#include "racedb/race_files.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

// The client signed in for the results service: its own, else RunSignUp's (same login).
std::shared_ptr<ServiceClient> signedInResultsClient() {
    for (OnlineService s : {OnlineService::QuoravelResults, OnlineService::RunSignUp})
        if (auto client = raceOnlineClient(s); client->signedIn()) return client;
    // Null tells the caller that nobody is signed in; both commands that ask test it before a race
    // is chosen.
    return nullptr;
}

}  // namespace

static void cmQuoravelResultsYourCredits(CommandSite& ws) {
    std::shared_ptr<ServiceClient> client = signedInResultsClient();
    if (!client) {
        infoBox("You must sign in before querying your credits");
        return;
    }
    const std::optional<ChosenRace> race = chosenResultsRace();
    if (!race) return;
    // The work and this function share ownership of the text and the status, so neither dangles if
    // the work is still running when the function returns.
    auto shown = std::make_shared<std::string>();
    // Starts as a failure, so work that ends without setting it is not taken for success.
    auto status = std::make_shared<std::atomic<OnlineStatus>>(OnlineStatus::NetworkFailed);
    if (runOnlineWork(ws.window(), "Your credits", [client, race, shown, status](const std::atomic<bool>&) {
            *status = fetchResultCredits(*client, *race, *shown);
        }) != OnlineWork::Done)
        return;
    // The service's text is passed as an argument, not as the format, because a percent sign in it
    // would be read as a conversion.
    if (*status == OnlineStatus::Ok) infoBox("%s", shown->c_str());
    else
        infoBox("An error has occurred while processing your request. Please try again.\nIf the problem persists, "
                "please contact support@quoravel.example");
}

static void cmQuoravelResultsNotifications(CommandSite& ws) {
    std::shared_ptr<ServiceClient> client = signedInResultsClient();
    if (!client) {
        infoBox("You must sign in first");
        return;
    }
    bool& on = workspaceState().notifications;
    on = !on;
    ws.refreshMenuChecks();
    const std::optional<ChosenRace> race = chosenResultsRace();
    if (!race) return;
    // The work gets the value as it is now; reading the shared flag from inside the work could
    // pick up a later flip.
    const bool wanted = on;
    auto status = std::make_shared<std::atomic<OnlineStatus>>(OnlineStatus::NetworkFailed);
    // The box is for work that ran to its end without success; any other outcome of runOnlineWork
    // ends the command with no message from here.
    if (runOnlineWork(ws.window(), "Notifications", [client, race, wanted, status](const std::atomic<bool>&) {
            *status = setResultNotifications(*client, *race, wanted);
        }) == OnlineWork::Done &&
        *status != OnlineStatus::Ok)
        infoBox("The notifications could not be changed on the service.");
}

static void cmQuoravelResultsDashboard(CommandSite&) {
    const int platform = raceState().registrationPlatform;
    // Platform 9 leads to RunSignUp's dashboard, any other value to the results service's.
    const OnlineService service = platform == 9 ? OnlineService::RunSignUp : OnlineService::QuoravelResults;
    const std::optional<ChosenRace> race = chosenResultsRace();
    if (!race) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    const std::optional<std::string> root = resultsWebRoot(service, Settings.testSite);
    // Without a web root the command ends quietly. The root must not end in a slash, as the path
    // begins with one: race id 4711 gives the root followed by "/Race/Dashboard/?raceId=4711".
    if (!root) return;
    (void)openWebAddress(*root + "/Race/Dashboard/?raceId=" + urlEncode(race->id));
}

static void cmPellmarkViewDashboard(CommandSite&) {
    raceState().registrationPlatform = 15;
    const Json::Value race = readRaceJson("PellmarkRace.txt");
    // isObject has to be tested first: JsonCpp allows a lookup by name only on an object or null,
    // and the file may hold something else.
    if (!race.isObject() || !race["organizerDashboardUrl"].isString()) return;
    const std::string address = race["organizerDashboardUrl"].asString();
    if (!address.empty() && !openWebAddress(address)) infoBox("The dashboard address is not a web address.");
}

// The stored upload reply names the page: the test site uses the string staging_id, the live site
// the number meet_hnd. Both paths are appended straight to the site's address, which therefore has
// to end in a slash.
static void cmTFRRSViewResults(CommandSite&) {
    raceState().registrationPlatform = 17;
    const Json::Value reply = readRaceJson("tfrrs_response.txt");
    // The TFRRS web site (a test site's address is set as "TFRRS web URL").
    const std::string site = serviceWebAddress(OnlineService::Tfrrs);
    if (site.empty()) {
        infoBox("%s", missingAddressText(OnlineService::Tfrrs, true).c_str());
        return;
    }
    if (Settings.testSite) {
        if (!reply.isObject()) return;
        if (!reply["staging_id"].isString()) {
            infoBox("Could not get \"meet_hnd\" to go to online results");
            return;
        }
        (void)openWebAddress(site + "results/xc/staging/" + urlEncode(reply["staging_id"].asString()));
        return;
    }
    if (!reply.isObject()) {
        infoBox("Could not read \"tfrrs_response.txt\" file.\nDid you upload results?");
        return;
    }
    // A meet_hnd of 12345 opens "results/xc/12345.html" under the site; without a number there is
    // no page to name.
    const std::optional<long long> meet = jsonNumber<long long>(reply["meet_hnd"]);
    if (!meet) {
        infoBox("Could not get \"meet_hnd\" to go to online results");
        return;
    }
    (void)openWebAddress(site + "results/xc/" + std::to_string(*meet) + ".html");
}

static void cmPellmarkEditTeamMapping(CommandSite& ws) {
    (void)ws.editFile(raceFiles().pathForWriting("Pellmark_fields_mapping_teams.ini"));
}

static void cmPellmarkDownloadTeams(CommandSite& ws) { downloadPellmarkTeams(ws.window()); }

// These commands are added without a condition, while the Active menu's pass whileRaceOpen, so the
// handlers themselves have to cope with a missing sign-in, race or file.
void addAccountCommands(CommandTable& table) {
    table.add(CM_QUORAVEL_RESULTS_YOUR_CREDITS, cmQuoravelResultsYourCredits);
    table.add(CM_QUORAVEL_RESULTS_NOTIFICATIONS, cmQuoravelResultsNotifications);
    table.add(CM_QUORAVEL_RESULTS_DASHBOARD, cmQuoravelResultsDashboard);
    table.add(CM_PELLMARK_VIEW_DASHBOARD, cmPellmarkViewDashboard);
    table.add(CM_TFRRS_VIEW_RESULTS, cmTFRRSViewResults);
    table.add(CM_PELLMARK_EDIT_TEAM_MAPPING, cmPellmarkEditTeamMapping);
    table.add(CM_PELLMARK_DOWNLOAD_TEAMS, cmPellmarkDownloadTeams);
}
