// "View results online" and "View custom results online" of RunSignUp, the results service,
// Pellmark and MyLaps: the chosen race's results page in the web browser.

#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/settings.h"
#include "core/url_encoding.h"
#include "core/race_state.h"
#include "online/uploads/custom_report.h"
#include "online/clients/results_service_account.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

namespace {

constexpr int kRunSignUp = 9;
constexpr int kResults = 10;
constexpr int kPellmark = 15;
constexpr int kMyLaps = 18;

// The web root of RunSignUp or the results service: its API address before "/rest".
std::optional<std::string> webRoot(int platform) {
    return resultsWebRoot(platform == kRunSignUp ? OnlineService::RunSignUp : OnlineService::QuoravelResults,
                          Settings.testSite);
}

void viewResultsOnline(int platform) {
    raceState().registrationPlatform = platform;
    if (platform == kPellmark) {
        if (!readRaceJson("PellmarkRace.txt").isObject()) {
            infoBox("Can't find race.\nDid you select a race?");
            return;
        }
        const Json::Value sets = readRaceJson("PellmarkResultSets.txt");
        const Json::Value& first = sets.isObject() && sets["data"].isArray() && !sets["data"].empty()
                                       ? sets["data"][0]
                                       : Json::Value::nullSingleton();
        if (!first.isObject() || !first["resultsUrl"].isString()) return;
        const std::string page = first["resultsUrl"].asString();
        if (!openWebAddress(page.substr(0, page.find('?')))) infoBox("The results address is not a web address.");
        return;
    }
    const std::optional<ChosenRace> race = chosenResultsRace();
    if (!race) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    if (const std::optional<std::string> root = webRoot(platform))
        (void)openWebAddress(*root + "/race/results/?raceId=" + urlEncode(race->id));
}

// The custom results page comes from the reply of a custom results report: RunSignUp's and
// the results service's page of the race, else MyLaps' results page; until a report was
// taken while the race is open there is none.
void viewCustomResultsOnline(int platform) {
    raceState().registrationPlatform = platform;
    const std::optional<ChosenRace> race = chosenResultsRace();
    if (platform != kMyLaps && !race) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    const CustomResultsPage page = lastCustomResultsPage();
    if (platform != kMyLaps && page.pageId != 0) {
        if (const std::optional<std::string> root = webRoot(platform))
            (void)openWebAddress(*root + "/race/results/?raceId=" + urlEncode(race->id) +
                                 "&customResultsPageId=" + std::to_string(page.pageId));
        return;
    }
    if (!page.myLapsResultId.empty()) {
        const std::string site = serviceWebAddress(OnlineService::MyLaps);
        if (site.empty()) {
            infoBox("%s", missingAddressText(OnlineService::MyLaps, true).c_str());
            return;
        }
        (void)openWebAddress(site + "events/" + urlEncode(page.myLapsResultId) + "/races/" +
                             std::to_string(page.myLapsEventId));
        return;
    }
    infoBox("No external report has been generated");
}

}  // namespace

static void cmRunSignUpViewResults(CommandSite&) { viewResultsOnline(kRunSignUp); }
static void cmQuoravelResultsViewResults(CommandSite&) { viewResultsOnline(kResults); }
static void cmPellmarkViewResults(CommandSite&) { viewResultsOnline(kPellmark); }
static void cmRunSignUpViewCustomResults(CommandSite&) { viewCustomResultsOnline(kRunSignUp); }
static void cmQuoravelResultsViewCustomResults(CommandSite&) { viewCustomResultsOnline(kResults); }
static void cmMyLapsViewCustomResults(CommandSite&) { viewCustomResultsOnline(kMyLaps); }

void addResultsPageCommands(CommandTable& table) {
    table.add(CM_RUN_SIGN_UP_VIEW_RESULTS, cmRunSignUpViewResults);
    table.add(CM_QUORAVEL_RESULTS_VIEW_RESULTS, cmQuoravelResultsViewResults, whileRaceOpen);
    table.add(CM_PELLMARK_VIEW_RESULTS, cmPellmarkViewResults);
    table.add(CM_RUN_SIGN_UP_VIEW_CUSTOM_RESULTS, cmRunSignUpViewCustomResults);
    table.add(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, cmQuoravelResultsViewCustomResults);
    table.add(CM_MY_LAPS_VIEW_CUSTOM_RESULTS, cmMyLapsViewCustomResults);
}
