// "Manage Splits" of the RunSignUp menu: the chosen race's event, the category (result set)
// of that event ("Overall" is created when the event has none), the set's splits edited in
// the result-fields dialog and posted back. Listing the sets deletes none of them: the sets
// besides the first "Overall" are deleted only when the user answers Yes to the question.

#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "online/race_online_clients.h"
#include "online/uploads/result_sets.h"
#include "online/clients/results_service_account.h"
#include "online/clients/runsignup_race_events.h"
#include "ui/online/online_selection_dialogs.h"
#include "ui/online/online_worker.h"
#include "ui/online/result_splits_dialog.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <memory>

namespace {

constexpr const char* kDefaultCategory = "Overall";
constexpr const char* kRequestFailed =
    "An error has occurred while processing your request. Please try again.\nIf the problem persists, please "
    "contact support@quoravel.example";

std::shared_ptr<ServiceClient> signedInSplitsClient() {
    for (OnlineService s : {OnlineService::RunSignUp, OnlineService::QuoravelResults})
        if (auto client = raceOnlineClient(s); client->signedIn()) return client;
    return nullptr;
}

// The event picked by its name; the only one without asking; nullopt when cancelled or none
// was picked.
std::optional<size_t> pickSplitsEvent(wxWindow* parent, const std::vector<RaceEventChoice>& events) {
    if (events.size() == 1) return 0;
    std::vector<std::string> names;
    for (const RaceEventChoice& e : events) names.push_back(e.name);
    SelectOnlineResults dialog(parent, std::move(names));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.chosen();
}

// The category picked; the only one without asking; "" when cancelled or none was picked.
std::string pickSplitsCategory(wxWindow* parent, const std::vector<std::string>& categories) {
    if (categories.size() == 1) return categories.front();
    SelectOnlineCategory dialog(parent, categories, false);
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.chosen();
}

// Runs the request on the worker; false (after the box) when it was cancelled or failed.
bool runSetsWork(wxWindow* parent, const char* what, std::function<OnlineStatus()> work) {
    auto status = std::make_shared<std::atomic<OnlineStatus>>(OnlineStatus::NetworkFailed);
    if (runOnlineWork(parent, what, [status, work](const std::atomic<bool>&) { *status = work(); }) !=
        OnlineWork::Done)
        return false;
    if (*status == OnlineStatus::Ok) return true;
    infoBox("%s", kRequestFailed);
    return false;
}

// The sets besides the first "Overall" go only when the user agrees; a set the service did not
// delete is told, never reported gone. False when the sets could not be listed again.
bool offerSurplusDeletion(wxWindow* parent, const std::shared_ptr<ServiceClient>& client,
                          const ResultSetTarget& target, std::shared_ptr<std::vector<ResultSetEntry>> sets) {
    const std::vector<ResultSetEntry> surplus = surplusResultSets(*sets);
    if (surplus.empty()) return true;
    std::string names;
    for (const ResultSetEntry& set : surplus) names += (names.empty() ? "" : ", ") + set.name;
    if (yesNoBox("This event has result sets online besides \"Overall\":\n%s\n\nDelete them?", names.c_str()) != 'Y')
        return true;
    auto failed = std::make_shared<std::vector<std::string>>();
    const bool listed = runSetsWork(parent, "Result sets", [client, target, sets, surplus, failed] {
        for (const ResultSetEntry& set : surplus) {
            OnlineStatus status = OnlineStatus::NetworkFailed;
            try {
                status = deleteResultSet(*client, target, set.id);
            } catch (const std::exception& e) {
                DebugLog("CmRunSignUpSetUpSplits: deleting set %lld: %s", set.id, e.what());
            }
            if (status != OnlineStatus::Ok) failed->push_back(set.name);
        }
        return listResultSets(*client, target, *sets);
    });
    if (!failed->empty()) {
        std::string text;
        for (const std::string& name : *failed) text += (text.empty() ? "" : ", ") + name;
        infoBox("These result sets could not be deleted:\n%s", text.c_str());
    }
    return listed;
}

}  // namespace

static void cmRunSignUpSetUpSplits(CommandSite& ws) {
    std::shared_ptr<ServiceClient> client = signedInSplitsClient();
    if (!client) {
        infoBox("You must sign in first");
        return;
    }
    const std::optional<ChosenRace> race = chosenResultsRace();
    const RunSignUpRaceEvents events = readRunSignUpRaceEvents();
    if (!race || events.events.empty()) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    const std::optional<size_t> eventIndex = pickSplitsEvent(ws.window(), events.events);
    if (!eventIndex) return;
    const ResultSetTarget target{race->id, events.events[*eventIndex].id};

    auto sets = std::make_shared<std::vector<ResultSetEntry>>();
    if (!runSetsWork(ws.window(), "Result sets", [client, target, sets] {
            OnlineStatus status = listResultSets(*client, target, *sets);
            if (status != OnlineStatus::Ok || !sets->empty()) return status;
            long long id = 0;
            status = createResultSet(*client, target, kDefaultCategory, id);
            return status == OnlineStatus::Ok ? listResultSets(*client, target, *sets) : status;
        }))
        return;
    if (!offerSurplusDeletion(ws.window(), client, target, sets)) return;
    const std::vector<std::string> categories = resultSetCategories(*sets);
    if (categories.empty()) {
        infoBox("%s", kRequestFailed);
        return;
    }
    const std::string category = pickSplitsCategory(ws.window(), categories);
    if (category.empty()) return;
    const long long setId = resultSetIdOf(*sets, category);

    auto splits = std::make_shared<std::vector<ResultSplit>>();
    if (!runSetsWork(ws.window(), "Splits", [client, target, setId, splits] {
            return readResultSetSplits(*client, target, setId, *splits);
        }))
        return;
    std::vector<ResultSplit> edited = *splits;
    if (!editResultSplits(ws.window(), edited)) return;
    (void)runSetsWork(ws.window(), "Splits", [client, target, setId, edited] {
        return postResultSetSplits(*client, target, setId, edited);
    });
}

void addResultSetCommands(CommandTable& table) {
    table.add(CM_RUN_SIGN_UP_SET_UP_SPLITS, cmRunSignUpSetUpSplits, whileRaceOpen);
}
