// ChronoTrack Live: save login, select event (future or all), event details, the results
// pages and the option switch.

#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/outside_programs.h"
#include "core/url_encoding.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "online/downloads/sync_download.h"
#include "racedb/race_files.h"
#include "ui/online/active_dialog.h"
#include "ui/online/ctlive_window_support.h"
#include "ui/online/online_worker.h"
#include "ui/online/select_online_event.h"
#include "ui/base/workspace_state.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

namespace {

void showCTLiveEvent(CTLiveClient& client) {
    if (!client.loadSelectedEvent() || client.eventId.empty()) {
        infoBox("You have not selected a\nChronoTrack Live Event.");
        return;
    }
    (void)client.loadRaces();
    std::string text = "EVENT\nName:\t" + client.eventName + "\nDate:\t" + client.eventDate + "\nID:\t" +
                       client.eventId + "\n\nRACES\nRace ID\tRace Name\n";
    for (const CTLiveRace& r : client.races) {
        char id[32];
        std::snprintf(id, sizeof id, "%5s", r.id.substr(0, 20).c_str());
        text += std::string(id) + ":\t" + r.name + "\n";
    }
    infoBox("%s", text.c_str());
}

void selectCTLiveEvent(wxWindow* parent, bool futureOnly) {
    // The sync download waits while the event changes.
    const MenuDownloadScope busy;
    std::shared_ptr<CTLiveClient> client = ctLiveClientFor(parent, false);
    if (!client) return;
    auto events = std::make_shared<std::vector<OnlineEvent>>();
    auto status = std::make_shared<OnlineStatus>(OnlineStatus::NetworkFailed);
    if (runOnlineWork(parent, "Getting ChronoTrack Live events", [client, events, status, futureOnly](const std::atomic<bool>&) {
            *status = client->fetchEvents(futureOnly, *events);
        }) != OnlineWork::Done)
        return;
    if (*status != OnlineStatus::Ok) {
        infoBox("Connection problem. Are your login/password correct?");
        return;
    }
    std::vector<OnlineRaceRow> rows;
    for (const OnlineEvent& e : *events) rows.push_back({e.name, e.date, e.id});
    SelectOnlineEvent dialog(parent, rows);
    if (dialog.ShowModal() != wxID_OK || !dialog.chosen()) return;
    const OnlineRaceRow chosen = *dialog.chosen();
    if (runOnlineWork(parent, "Getting the event's details", [client, status, chosen](const std::atomic<bool>&) {
            *status = client->selectEvent(OnlineEvent{chosen.name, chosen.date, chosen.id, true});
        }) != OnlineWork::Done)
        return;
    if (*status != OnlineStatus::Ok) {
        infoBox("Connection problem. Are your login/password correct?");
        return;
    }
    showCTLiveEvent(*client);
}

}  // namespace

static void cmCTLiveSaveLogin(CommandSite& ws) {
    ActiveDialog dialog(ws.window(), "ChronoTrack Live Registration");
    if (dialog.Execute() != wxID_OK) return;
    // A new client with the new login replaces the race's.
    std::shared_ptr<CTLiveClient> client;
    switch (CTLiveClient::make(client)) {
    case CTLiveClient::Made::Ok: raceOnlineClients()->install(client); break;
    case CTLiveClient::Made::NoLogin: infoBox("Can't find login"); break;
    case CTLiveClient::Made::NoConfig: infoBox("Problem opening CTLive"); break;
    }
}

static void cmCTLiveSelectFutureEvents(CommandSite& ws) { selectCTLiveEvent(ws.window(), true); }
static void cmCTLiveSelectAllEvents(CommandSite& ws) { selectCTLiveEvent(ws.window(), false); }

static void cmCTLiveEventDetails(CommandSite& ws) {
    if (std::shared_ptr<CTLiveClient> client = ctLiveClientFor(ws.window(), false)) showCTLiveEvent(*client);
}

static void cmCTLiveViewCustomResults(CommandSite&) {
    const Json::Value reply = readRaceJson("ctlive_external_return.txt");
    const Json::Value& id = reply.isObject() && reply["event_external_report"].isObject()
                                ? reply["event_external_report"]["_id"]
                                : Json::Value::nullSingleton();
    if (!(id.isString() || id.isIntegral()) || id.asString().empty()) {
        infoBox("Can't find URL for results.");
        return;
    }
    const std::string site = serviceWebAddress(OnlineService::ChronoTrackLive);
    if (site.empty()) {
        infoBox("%s", missingAddressText(OnlineService::ChronoTrackLive, true).c_str());
        return;
    }
    (void)openWebAddress(site + "data/view-external-report/reportID/" + urlEncode(id.asString()));
}

static void cmCTLiveViewResults(CommandSite&) {
    const Json::Value reply = readRaceJson("ctlive_results_return.txt");
    const Json::Value& address = reply.isObject() && reply["event_results"].isObject() &&
                                         reply["event_results"]["results"].isObject()
                                     ? reply["event_results"]["results"]["url"]
                                     : Json::Value::nullSingleton();
    const std::string page = address.isString() ? address.asString() : "";
    if (page.rfind("https://", 0) != 0 && page.rfind("http://", 0) != 0) {
        infoBox("Can't find URL for results.");
        return;
    }
    (void)openWebAddress(page);
}

static void cmCTLiveOptionToggle(CommandSite& ws) {
    workspaceState().ctLiveOption = !workspaceState().ctLiveOption;
    ws.refreshMenuChecks();
    ws.window()->Refresh();
}

void addCtliveEventCommands(CommandTable& table) {
    table.add(CM_CT_LIVE_SAVE_LOGIN, cmCTLiveSaveLogin, whileRaceOpen);
    table.add(CM_CT_LIVE_SELECT_FUTURE_EVENTS, cmCTLiveSelectFutureEvents, whileRaceOpen);
    table.add(CM_CT_LIVE_SELECT_ALL_EVENTS, cmCTLiveSelectAllEvents, whileRaceOpen);
    table.add(CM_CT_LIVE_EVENT_DETAILS, cmCTLiveEventDetails, whileRaceOpen);
    table.add(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, cmCTLiveViewCustomResults, whileRaceOpen);
    table.add(CM_CT_LIVE_VIEW_RESULTS, cmCTLiveViewResults, whileRaceOpen);
    table.add(CM_CT_LIVE_OPTION_TOGGLE, cmCTLiveOptionToggle, whileRaceOpen);
}
