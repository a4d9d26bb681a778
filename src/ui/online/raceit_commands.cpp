// Online > RaceIt: Save login/password, Select event, Download registrations and Race
// details. Requests run on the online worker behind its wait dialog; the start id of the
// next incremental download moves on only after a complete download.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "online/clients/raceit_client.h"
#include "online/downloads/raceit_download.h"
#include "online/downloads/raceit_pages.h"
#include "online/downloads/sync_download.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/download_dialog.h"
#include "ui/online/online_sign_in.h"
#include "ui/online/online_worker.h"
#include "ui/online/registration_download.h"
#include "ui/online/select_online_event.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int kRaceItRegSystem = 7;

void showRaceItEvent(const OnlineEvent& event) {
    infoBox("RACE\nName:\t%s\nDate:\t%s\nID:\t%s", event.name.c_str(), event.date.c_str(), event.id.c_str());
}

}  // namespace

static void cmRaceItSaveLogin(CommandSite& ws) { saveServiceLogin(ws.window(), OnlineService::RaceIt); }

static void cmRaceItSelectEvent(CommandSite& ws) {
    raceState().registrationPlatform = kRaceItRegSystem;
    std::shared_ptr<RaceItClient> client = makeRaceItClient();
    if (!client) return;
    auto reply = std::make_shared<std::string>();
    auto status = std::make_shared<OnlineStatus>(OnlineStatus::NetworkFailed);
    if (runOnlineWork(ws.window(), "Talking to RaceIt", [client, reply, status](const std::atomic<bool>&) {
            *status = client->getEvents(*reply);
        }) != OnlineWork::Done)
        return;
    if (*status != OnlineStatus::Ok) {
        infoBox("Problem getting the RaceIt events");
        return;
    }
    RaceItEvents read = readRaceItEvents(*reply);
    if (read.refused) {
        infoBox("%s", read.status.c_str());
        return;
    }
    std::stable_sort(read.events.begin(), read.events.end(), newerEventFirst);
    std::vector<OnlineRaceRow> rows;
    for (const OnlineEvent& e : read.events) rows.push_back({e.name, e.date, e.id});
    SelectOnlineEvent dialog(ws.window(), rows);
    if (dialog.ShowModal() != wxID_OK || !dialog.chosen()) return;
    const OnlineRaceRow& row = *dialog.chosen();
    const OnlineEvent chosen{row.name, row.date, row.id, true};
    if (!chosen.name.empty()) showRaceItEvent(chosen);
    if (!saveRaceItEvent(chosen)) infoBox("Problem writing %s", kRaceItEventFile);
}

static void cmRaceItRaceDetails(CommandSite&) {
    if (!makeRaceItClient()) return;
    const OnlineEvent event = loadRaceItEvent();
    if (!event.name.empty()) showRaceItEvent(event);
}

static void cmRaceItDownload(CommandSite& ws) {
    raceState().registrationPlatform = kRaceItRegSystem;
    const MenuDownloadScope busy;
    std::shared_ptr<RaceItClient> client = makeRaceItClient();
    if (!client) return;
    const OnlineEvent event = loadRaceItEvent();
    if (event.id.empty()) {
        infoBox("Can't find race.\nDid you select a race?");
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    const std::string text = "Event: " + event.name + "\nDate: " + event.date + "\nID: " + event.id;
    RaceItDownload run;
    run.eventId = event.id;
    run.start = readRaceItStartId();
    DownloadDialog dialog(ws.window(), text, nullptr);
    if (dialog.ShowModal() != wxID_OK) return;
    if (!dialog.incremental()) run.start = 0;
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Downloading registrations from RaceIt");
    auto outcome = std::make_shared<RaceItDownloadOutcome>();
    const std::string name = event.name;
    const OnlineWork ended = runOnlineWork(
        ws.window(), "Downloading from RaceIt", [client, outcome, form, run, name](WaitLines& lines, const std::atomic<bool>& cancelled) {
            RaceItDownload page = run;
            lines.top(name);
            page.pageDone = [&lines](int written) {
                lines.bottom("Registrations downloaded: " + std::to_string(written));
            };
            const FieldQuestion ask = [form, &cancelled](const std::string& column) {
                return askFieldOnWindowThread(column, form, cancelled);
            };
            *outcome = downloadRaceItRegistrations(*client, page, form, ask, cancelled);
            if (outcome->end != RaceItDownloadOutcome::End::Done || cancelled) return;
            lines.bottom("Done. Total downloaded: " + std::to_string(outcome->written));
            lines.showFor(std::chrono::seconds(1));
        });
    if (ended != OnlineWork::Done) return;
    if (!reloadRaceAfterImport()) DebugLog("cmRaceItDownload: the race did not reload");
    if (outcome->end != RaceItDownloadOutcome::End::Done) return;
    if (!writeRaceItStartId(outcome->nextStart)) infoBox("Problem writing %s", kRaceItStartFile);
}

void addRaceitCommands(CommandTable& table) {
    table.add(CM_RACE_IT_SAVE_LOGIN, cmRaceItSaveLogin, whileRaceOpen);
    table.add(CM_RACE_IT_SELECT_EVENT, cmRaceItSelectEvent, whileRaceOpen);
    table.add(CM_RACE_IT_RACE_DETAILS, cmRaceItRaceDetails, whileRaceOpen);
    table.add(CM_RACE_IT_DOWNLOAD, cmRaceItDownload, whileRaceOpen);
}
