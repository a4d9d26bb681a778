// Online > Xact: Login, Select event, Download registrations, Event details and Logout on the
// one process-wide Xact client. Every request runs on the online worker behind its wait
// dialog; the version mark moves on only after a complete download.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_number.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/downloads/sync_download.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "online/clients/xact_event_details.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/active_dialog.h"
#include "ui/online/download_dialog.h"
#include "ui/online/online_selection_dialogs.h"
#include "ui/online/online_worker.h"
#include "ui/online/registration_download.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <chrono>
#include <optional>
#include <thread>

namespace {

// Stored as the registration platform by Login, Select event and Download registrations. Event
// details and Logout do not touch the platform.
constexpr int kXactRegSystem = 13;

// Gives an empty string when the registry key cannot be opened, so callers need no separate error
// path. Open and close are paired inside the if.
std::string storedValue(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

// Signs the client in with the stored login on the worker; false without a stored login.
bool logInXact(wxWindow* parent, const std::shared_ptr<XactClient>& client) {
    const std::string login = storedValue("Xact login");
    // An empty login ends the attempt before any request is made and without a message; the caller
    // decides whether to show one.
    if (login.empty()) return false;
    if (!client->loggedIn()) {
        // Read only when a sign-in is really needed. Login and password are then copied into the
        // lambda, so the worker does not depend on this function's variables.
        const std::string password = storedValue("Xact password");
        (void)runOnlineWork(parent, "Signing in to Xact", [client, login, password](const std::atomic<bool>&) {
            (void)client->signIn(login, password, false);
        });
        // Asks the client rather than the wait's result, which is discarded: whatever ended the
        // wait, only a signed-in client goes on.
        if (!client->loggedIn()) return false;
    }
    // From here on the client carries its kept event and version mark, which the details and
    // download commands rely on.
    client->loadEvent();
    client->readVersion();
    return true;
}

// The shared client; a new one is signed in first. Null after its box.
std::shared_ptr<XactClient> sharedXact(wxWindow* parent) {
    // The client that already exists is reused by all commands, so the selected event and the
    // version mark carry over from one command to the next.
    if (std::shared_ptr<XactClient> client = xactClient()) return client;
    std::shared_ptr<XactClient> client = makeXactClient();
    if (!logInXact(parent, client)) {
        infoBox("Not logged in. Problem.");
        return nullptr;
    }
    return client;
}

// One request on the worker; false when the user stopped waiting.
bool onWorker(wxWindow* parent, const std::function<void()>& work) {
    // Anything but OnlineWork::Done counts as stopped, and callers then leave without using the
    // result. The cancel flag is not passed on to the work, so the captured objects must be able
    // to outlive the caller.
    return runOnlineWork(parent, "Talking to Xact", [work](const std::atomic<bool>&) { work(); }) ==
           OnlineWork::Done;
}

// A guard for fields of uncertain type: text and numbers are converted, and anything else gives an
// empty string instead of an exception from asString.
std::string textOf(const Json::Value& value) {
    return value.isString() || value.isNumeric() ? value.asString() : std::string();
}

}  // namespace

// The platform is switched first, so it stays on Xact even if the dialog is cancelled. After OK
// the stored login is used, not values taken from the dialog object.
static void cmXactLogin(CommandSite& ws) {
    raceState().registrationPlatform = kXactRegSystem;
    std::shared_ptr<XactClient> client = makeXactClient();
    ActiveDialog dialog(ws.window(), "Xact Login");
    if (dialog.Execute() != wxID_OK) return;
    // A client signed in already keeps its session: new credentials count after Logout.
    (void)logInXact(ws.window(), client);
}

static void cmXactLogout(CommandSite& ws) {
    std::shared_ptr<XactClient> client = xactClient();
    if (!client) return;
    (void)onWorker(ws.window(), [client] { client->logout(); });
    // The process-wide client goes whether or not the logout was waited for; the worker's copy of
    // the pointer keeps the object alive until the request returns.
    dropXactClient();
}

static void cmXactSelectEvent(CommandSite& ws) {
    raceState().registrationPlatform = kXactRegSystem;
    std::shared_ptr<XactClient> client = sharedXact(ws.window());
    if (!client) return;
    // On the heap and shared with the lambda, so a request that outlasts the wait does not write
    // into a finished stack frame.
    auto metaEvents = std::make_shared<Json::Value>();
    if (!onWorker(ws.window(), [client, metaEvents] { *metaEvents = client->metaEvents(); })) return;
    if (metaEvents->empty()) {
        infoBox("You have no metaevents defined at Xact.");
        return;
    }
    // Only entries with a text name are offered, and the search after the dialog repeats the same
    // test so that it considers the same entries.
    std::vector<std::string> names;
    for (const Json::Value& m : *metaEvents)
        if (m.isObject() && m["name"].isString()) names.push_back(m["name"].asString());
    SelectOnlineCategory metaDialog(ws.window(), names, true);
    if (metaDialog.ShowModal() != wxID_OK) return;
    // The dialog gives back a name, not a position, so the meta event is looked up again by its
    // text. If two share a name, the first one in the list is taken.
    const Json::Value* chosenMeta = nullptr;
    for (const Json::Value& m : *metaEvents)
        if (m.isObject() && m["name"].isString() && m["name"].asString() == metaDialog.chosen()) {
            chosenMeta = &m;
            break;
        }
    // Null when the chosen text matches no entry; the command then ends without a message.
    if (!chosenMeta) return;
    const Json::Value meta = *chosenMeta;
    // An id that does not convert to a whole number is sent as 0.
    const long long metaId = jsonNumber<long long>(meta["id"]).value_or(0);
    auto events = std::make_shared<Json::Value>();
    if (!onWorker(ws.window(), [client, events, metaId] { *events = client->events(metaId); })) return;
    if (events->empty()) {
        infoBox("Meta event %s has no events", meta["name"].asCString());
        return;
    }
    // Stays empty when the meta event names no usable event, and the dialog is told so through the
    // optional rather than through a special number.
    const std::optional<long long> preselect = jsonNumber<long long>(meta["event_id"]);
    SelectOnlineXactEvent eventDialog(ws.window(), *events, preselect);
    // OK with no row chosen selects nothing.
    if (eventDialog.ShowModal() != wxID_OK || eventDialog.chosen().isNull()) return;
    const Json::Value event = eventDialog.chosen();
    const bool fetched = onWorker(ws.window(), [client, event] {
        // Two-step selection: subevents() has no parameter and needs the client to know the event
        // already, so the first call passes an empty list. The second call replaces it with the
        // subevents filled in by the loop.
        client->selectEvent(event, Json::Value(Json::arrayValue));
        Json::Value subevents = client->subevents();
        for (Json::Value& s : subevents) {
            // Entries that are not objects are left alone, since adding a named field to them
            // would throw.
            if (!s.isObject()) continue;
            const long long id = jsonNumber<long long>(s["id"]).value_or(0);
            s["waves"] = client->waves(id);
            s["categories"] = client->categories(id);
            s["splits"] = client->splits(id);
        }
        client->selectEvent(event, subevents);
    });
    // After an abandoned wait nothing is saved and no details are shown.
    if (!fetched) return;
    if (!client->saveEvent()) infoBox("Problem writing %s", kXactEventFile);
    infoBox("%s", xactEventDetails(client->selectedEvent(), client->eventId()).c_str());
}

// Needs no event request of its own: it formats what the client holds, which after a fresh sign-in
// is the event that loadEvent brought back.
static void cmXactEventDetails(CommandSite& ws) {
    std::shared_ptr<XactClient> client = sharedXact(ws.window());
    if (!client) return;
    infoBox("%s", xactEventDetails(client->selectedEvent(), client->eventId()).c_str());
}

static void cmXactDownloadRegistrations(CommandSite& ws) {
    raceState().registrationPlatform = kXactRegSystem;
    // The sync downloads wait while ws.window() one runs, its choice included.
    const MenuDownloadScope busy;
    std::shared_ptr<XactClient> client = sharedXact(ws.window());
    if (!client) return;
    // Tested before the dialog opens, because both the title and the download depend on a selected
    // event.
    if (client->selectedEvent().isNull()) {
        infoBox("Cannot find your event.\nDid you select one?");
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    // Takes the kept mark again before each run, so an incremental download starts from what was
    // last saved and not from a value left in memory.
    client->readVersion();
    const std::string name = textOf(client->selectedEvent()["event"]["name"]);
    DownloadDialog dialog(ws.window(), name, nullptr);
    if (dialog.ShowModal() != wxID_OK) return;
    // Zero asks for everything. With a kept mark of 500, a full run sets 0 in memory; if it is
    // cancelled, readVersion brings 500 back, as only a complete run saves.
    if (!dialog.incremental()) client->setVersionMark(0);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "Starting the thread <Process XACT>.");
    auto outcome = std::make_shared<XactDownloadOutcome>();
    const OnlineWork ended = runOnlineWork(
        ws.window(), "Downloading from Xact", [client, outcome, form, name](WaitLines& lines, const std::atomic<bool>& cancelled) {
            lines.top(name);
            lines.bottom("Registrations downloaded: 0");
            XactDownload run;
            // Called with the running total during the download. Holding lines by reference is
            // fine because run is a local of this lambda and cannot outlive it.
            run.chunkDone = [&lines](int written) {
                lines.bottom("Registrations downloaded: " + std::to_string(written));
            };
            // The download runs on the worker while the question about an unknown column belongs
            // to the window thread. The cancel flag goes along so that the question can end with
            // the download.
            const FieldQuestion ask = [form, &cancelled](const std::string& column) {
                return askFieldOnWindowThread(column, form, cancelled);
            };
            *outcome = downloadXactEntrants(*client, run, form, ask, cancelled);
            if (outcome->end != XactDownloadOutcome::End::Done || cancelled) return;
            lines.bottom("Done. Total downloaded: " + std::to_string(outcome->written));
            // Keeps the final total readable for a second before the work ends and the wait dialog
            // closes.
            lines.showFor(std::chrono::seconds(1));
        });
    // Every ending other than Done leaves here, before the outcome is read, and restores the mark
    // that a full run had set to 0.
    if (ended != OnlineWork::Done) {
        client->readVersion();
        return;
    }
    // Done for incomplete downloads too, since the outcome is examined only afterwards. A failed
    // reload is logged and does not stop the rest.
    if (!reloadRaceAfterImport()) DebugLog("cmXactDownloadRegistrations: the race did not reload");
    if (outcome->end != XactDownloadOutcome::End::Done) {
        // The kept mark stays for the next run.
        client->readVersion();
        return;
    }
    // Only now, with all entrants received, does the mark move to the highest version seen; the
    // next incremental run continues from it.
    client->setVersionMark(outcome->highestVersion);
    if (!client->saveVersion()) infoBox("Problem writing %s", kXactVersionFile);
}

// Connects each menu command number with its handler. The handlers are static, so this table is
// how the rest of the program reaches them.
void addXactCommands(CommandTable& table) {
    table.add(CM_XACT_LOGIN, cmXactLogin);
    table.add(CM_XACT_LOGOUT, cmXactLogout);
    table.add(CM_XACT_SELECT_EVENT, cmXactSelectEvent);
    table.add(CM_XACT_EVENT_DETAILS, cmXactEventDetails);
    table.add(CM_XACT_DOWNLOAD_REGISTRATIONS, cmXactDownloadRegistrations);
}
