// ChronoTrack Live downloads: all races, selected races, teams, groups, and the quiet
// incremental download of the sync switch.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/downloads/ctlive_download.h"
#include "online/downloads/ctlive_sync_download.h"
#include "online/downloads/sync_download.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/ctlive_window_support.h"
#include "ui/online/download_dialog.h"
#include "ui/online/online_worker.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <thread>

namespace {

enum class CTLiveAction { AllRaces, SelectedRaces, Teams, Groups };

// The client with its event, races and stamps read again; null after a box.
std::shared_ptr<CTLiveClient> ctLiveEventClient(wxWindow* parent) {
    std::shared_ptr<CTLiveClient> client = ctLiveClientFor(parent, true);
    if (!client) return nullptr;
    if (client->loadSelectedEvent()) {
        (void)client->loadRaces();
        (void)client->loadState();
    }
    if (client->eventId.empty()) {
        infoBox("Before downloading, go to\nTools/Select Event");
        return nullptr;
    }
    return client;
}

// Runs the downloads one after the other behind the wait dialog; their outcomes in order.
std::vector<CTLiveOutcome> runCTLiveDownloads(wxWindow* parent, std::shared_ptr<CTLiveClient> client,
                                              std::vector<CTLiveDownload> runs) {
    FieldDef* form = raceDatabase().mainForm();
    auto outcomes = std::make_shared<std::vector<CTLiveOutcome>>();
    if (!form) return {};
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Starting the thread <CTLive Process CTLive Registrations>.");
    const std::string eventName = client->eventName;
    const OnlineWork ended = runOnlineWork(
        parent, "Downloading from ChronoTrack Live",
        [client, runs, outcomes, form, eventName](WaitLines& lines, const std::atomic<bool>& cancelled) {
            lines.top(eventName);
            int total = 0;
            for (CTLiveDownload run : runs) {
                if (run.race) lines.middle(run.race->name);
                run.pageDone = [&lines, &total](int written) {
                    lines.bottom("Registrations downloaded: " + std::to_string(total + written));
                };
                outcomes->push_back(downloadCTLive(*client, run, form, ctLiveFieldQuestion(form, cancelled), cancelled));
                total += outcomes->back().written;
                lines.bottom(outcomes->back().message);
                if (outcomes->back().end != CTLiveOutcome::End::Done) return;
            }
            lines.showFor(std::chrono::milliseconds(500));
        });
    if (!reloadRaceAfterImport()) DebugLog("runCTLiveDownloads: the race did not reload");
    if (ended != OnlineWork::Done) return {};
    return *outcomes;
}

bool complete(const std::vector<CTLiveOutcome>& outcomes, size_t runs) {
    if (outcomes.size() != runs) return false;
    for (const CTLiveOutcome& o : outcomes)
        if (o.end != CTLiveOutcome::End::Done) return false;
    return true;
}

void ctLiveDownload(wxWindow* parent, CTLiveAction action) {
    const MenuDownloadScope busy;
    std::shared_ptr<CTLiveClient> client = ctLiveEventClient(parent);
    if (!client) return;
    if (action == CTLiveAction::Teams || action == CTLiveAction::Groups) {
        CTLiveDownload run;
        run.what = action == CTLiveAction::Teams ? CTLiveResource::Teams : CTLiveResource::Groups;
        (void)runCTLiveDownloads(parent, client, {run});
        return;
    }
    const std::string text = "Event: " + client->eventName + "\nDate: " + client->eventDate + "\nID: " + client->eventId;
    std::vector<OnlineEvent> choices;
    for (const CTLiveRace& r : client->races) choices.push_back(OnlineEvent{r.name, "", r.id, r.selected});
    const bool all = action == CTLiveAction::AllRaces;
    DownloadDialog dialog(parent, text, all ? nullptr : &choices);
    if (dialog.ShowModal() != wxID_OK) return;
    const bool incremental = dialog.incremental();
    if (all) {
        CTLiveDownload run;
        run.incremental = incremental;
        run.stamp = client->eventRegTime;
        const std::vector<CTLiveOutcome> outcomes = runCTLiveDownloads(parent, client, {run});
        // Stamps only after a complete run that wrote records.
        if (!complete(outcomes, 1) || outcomes.front().written == 0) return;
        client->eventRegTime = std::max(client->eventRegTime, outcomes.front().tracked);
        for (CTLiveRace& r : client->races) {
            r.selected = true;
            r.regTime = client->eventRegTime;
        }
        if (!client->saveState()) DebugLog("ctLiveDownload: CTLive.ini could not be written");
        return;
    }
    for (size_t i = 0; i < choices.size() && i < client->races.size(); ++i) client->races[i].selected = choices[i].selected;
    std::vector<CTLiveDownload> runs;
    std::vector<size_t> raceOf;
    for (size_t i = 0; i < client->races.size(); ++i) {
        if (client->races.size() > 1 && !client->races[i].selected) continue;
        CTLiveDownload run;
        run.what = CTLiveResource::RaceEntries;
        run.race = &client->races[i];
        run.incremental = incremental;
        run.stamp = client->races[i].regTime;
        runs.push_back(run);
        raceOf.push_back(i);
    }
    const std::vector<CTLiveOutcome> outcomes = runCTLiveDownloads(parent, client, runs);
    for (size_t k = 0; k < outcomes.size(); ++k)
        if (outcomes[k].end == CTLiveOutcome::End::Done && outcomes[k].written > 0)
            client->races[raceOf[k]].regTime = std::max(client->races[raceOf[k]].regTime, outcomes[k].tracked);
    if (!client->saveState()) DebugLog("ctLiveDownload: CTLive.ini could not be written");
}

}  // namespace

static void cmCTLiveDownloadAll(CommandSite& ws) { ctLiveDownload(ws.window(), CTLiveAction::AllRaces); }
static void cmCTLiveDownloadSelected(CommandSite& ws) { ctLiveDownload(ws.window(), CTLiveAction::SelectedRaces); }
static void cmCTLiveDownloadTeams(CommandSite& ws) { ctLiveDownload(ws.window(), CTLiveAction::Teams); }
static void cmCTLiveDownloadGroups(CommandSite& ws) { ctLiveDownload(ws.window(), CTLiveAction::Groups); }

// Command 40088: the sync download, also asked for by listings.
static void cmCTLiveSyncDownload(CommandSite&) {
    if (!raceState().raceOpen || !runCTLiveSyncDownload()) return;
    if (!reloadRaceAfterImport()) DebugLog("CmCTLiveSyncDownload: the race did not reload");
}

void addCtliveDownloadCommands(CommandTable& table) {
    table.add(CM_CT_LIVE_DOWNLOAD_ALL, cmCTLiveDownloadAll, whileRaceOpen);
    table.add(CM_CT_LIVE_DOWNLOAD_SELECTED, cmCTLiveDownloadSelected, whileRaceOpen);
    table.add(CM_CT_LIVE_DOWNLOAD_TEAMS, cmCTLiveDownloadTeams);
    table.add(CM_CT_LIVE_DOWNLOAD_GROUPS, cmCTLiveDownloadGroups);
    table.add(CM_CT_LIVE_SYNC_DOWNLOAD, cmCTLiveSyncDownload);
}
