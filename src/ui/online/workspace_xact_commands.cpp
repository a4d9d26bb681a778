// Online > Xact: Login, Select event, Download registrations, Event details and Logout on the
// one process-wide Xact client. Every request runs on the online worker behind its wait
// dialog; the version mark moves on only after a complete download.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/sync_download.h"
#include "online/xact_client.h"
#include "online/xact_download.h"
#include "online/xact_event_details.h"
#include "racedb/delimited_import.h"
#include "racedb/race_database.h"
#include "ui/online/active_dialog.h"
#include "ui/online/download_dialog.h"
#include "ui/online/online_worker.h"
#include "ui/online/registration_download.h"
#include "ui/select_list_dialog.h"
#include "ui/workspace.h"
#include "ui/wx_ui_host.h"

#include <wx/button.h>
#include <wx/listbox.h>

#include <chrono>
#include <thread>

namespace {

// The Login, Select event and Download commands store this number as the registration platform
// before they do anything else. Event details and Logout leave the platform as it is.
constexpr int kXactRegSystem = 13;

// The string starts empty, so a registry key that does not open gives an empty result, which
// logInXact treats as no stored login. The key is closed only after a successful open.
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
    // Checked before the session, so an empty stored login gives false even for a client that is
    // signed in.
    if (login.empty()) return false;
    // A signed-in client skips the password and the wait dialog and goes straight to reloading its
    // event and version mark.
    if (!client->loggedIn()) {
        const std::string password = storedValue("Xact password");
        (void)runOnlineWork(parent, "Signing in to Xact", [client, login, password](const std::atomic<bool>&) {
            (void)client->signIn(login, password, false);
        });
        // The results of the wait and of signIn are both dropped above. The client's own state
        // decides instead, which covers a refused sign-in and an abandoned wait with one test.
        if (!client->loggedIn()) return false;
    }
    // Event and version mark are loaded only once the client is signed in, so a caller that gets
    // true can use selectedEvent without loading it itself.
    client->loadEvent();
    client->readVersion();
    return true;
}

// The shared client; a new one is signed in first. Null after its box.
std::shared_ptr<XactClient> sharedXact(wxWindow* parent) {
    if (std::shared_ptr<XactClient> client = xactClient()) return client;
    std::shared_ptr<XactClient> client = makeXactClient();
    // Fails for an empty stored login as well as for a sign-in that did not succeed. The box is
    // shown here, so callers just return on null.
    if (!logInXact(parent, client)) {
        infoBox("Not logged in. Problem.");
        return nullptr;
    }
    return client;
}

// One request on the worker; false when the user stopped waiting.
bool onWorker(wxWindow* parent, const std::function<void()>& work) {
    // The wrapper ignores the cancel flag, so the work itself is never told that the user gave up.
    // Callers therefore capture shared pointers by value and keep their results on the heap, never
    // on their own stack.
    return runOnlineWork(parent, "Talking to Xact", [work](const std::atomic<bool>&) { work(); }) ==
           OnlineWork::Done;
}

// The row the user picks from the texts; -1 after Cancel.
int pickRow(wxWindow* parent, const char* prompt, const wxArrayString& rows, int preselected) {
    SelectListDialog dialog(parent, prompt, rows);
    dialog.SetTitle(prompt);
    // The range test also covers an empty list: with no rows, a preselected 0 is not below the
    // size and nothing gets selected.
    if (preselected >= 0 && preselected < static_cast<int>(rows.size())) dialog.list()->SetSelection(preselected);
    if (auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK))) ok->SetDefault();
    if (dialog.ShowModal() != wxID_OK) return -1;
    return dialog.selection();
}

// Numbers become their text, so a numeric name 12 gives "12". Other kinds give an empty string,
// which keeps asString away from arrays and objects, where it would throw.
std::string textOf(const Json::Value& value) {
    return value.isString() || value.isNumeric() ? value.asString() : std::string();
}

}  // namespace

void Workspace::CmXactLogin(wxCommandEvent&) {
    raceState().registrationPlatform = kXactRegSystem;
    std::shared_ptr<XactClient> client = makeXactClient();
    // The dialog's result only tells whether to go on: logInXact reads login and password from the
    // registry, not from the dialog object.
    ActiveDialog dialog(this, "Xact Login");
    if (dialog.Execute() != wxID_OK) return;
    // A client signed in already keeps its session: new credentials count after Logout.
    (void)logInXact(this, client);
}

void Workspace::CmXactLogout(wxCommandEvent&) {
    std::shared_ptr<XactClient> client = xactClient();
    if (!client) return;
    (void)onWorker(this, [client] { client->logout(); });
    // Runs even when the user stopped waiting for the logout. The lambda holds its own shared
    // pointer, so the client outlives the drop until that work ends.
    dropXactClient();
}

void Workspace::CmXactSelectEvent(wxCommandEvent&) {
    raceState().registrationPlatform = kXactRegSystem;
    std::shared_ptr<XactClient> client = sharedXact(this);
    if (!client) return;
    // Shared with the worker's lambda, so the value still exists if this handler returns before
    // the request does.
    auto metaEvents = std::make_shared<Json::Value>();
    if (!onWorker(this, [client, metaEvents] { *metaEvents = client->metaEvents(); })) return;
    if (metaEvents->empty()) {
        infoBox("You have no metaevents defined at Xact.");
        return;
    }
    wxArrayString names;
    // Runs parallel to names: an entry without a text name is left out of both, so a row number
    // finds its meta event. With entries A, one unnamed and B, row 1 is B although B is the third
    // entry. The pointers stay good because metaEvents is not changed afterwards.
    std::vector<const Json::Value*> named;
    for (const Json::Value& m : *metaEvents)
        if (m.isObject() && m["name"].isString()) {
            names.Add(WxUiHost::toWx(m["name"].asString()));
            named.push_back(&m);
        }
    const int metaRow = pickRow(this, "Select Xact meta event", names, 0);
    // The lower bound catches Cancel, the upper one guards the index into named.
    if (metaRow < 0 || metaRow >= static_cast<int>(named.size())) return;
    const Json::Value& meta = *named[static_cast<size_t>(metaRow)];
    // An id that is missing or not a whole number becomes 0 in the request.
    const long long metaId = meta["id"].isIntegral() ? meta["id"].asInt64() : 0;
    auto events = std::make_shared<Json::Value>();
    if (!onWorker(this, [client, events, metaId] { *events = client->events(metaId); })) return;
    if (events->empty()) {
        infoBox("Meta event %s has no events", meta["name"].asCString());
        return;
    }
    wxArrayString rows;
    int preselected = 0;
    for (Json::ArrayIndex i = 0; i < events->size(); ++i) {
        const Json::Value& e = (*events)[i];
        rows.Add(WxUiHost::toWx(xactEventDate(e) + ": " + textOf(e["name"])));
        // Row and array index agree here because each event adds exactly one row. Without a match
        // the first row stays preselected.
        if (e.isObject() && !meta["event_id"].isNull() && e["id"] == meta["event_id"]) preselected = static_cast<int>(i);
    }
    const int eventRow = pickRow(this, "Select Xact event", rows, preselected);
    if (eventRow < 0) return;
    const Json::Value event = (*events)[static_cast<Json::ArrayIndex>(eventRow)];
    const bool fetched = onWorker(this, [client, event] {
        // The event is first selected with an empty subevent list, because subevents() takes no
        // argument and works on the client's selection. The loop then adds waves, categories and
        // splits to each subevent, and the second selectEvent stores the completed list.
        client->selectEvent(event, Json::Value(Json::arrayValue));
        Json::Value subevents = client->subevents();
        for (Json::Value& s : subevents) {
            if (!s.isObject()) continue;
            const long long id = s["id"].isIntegral() ? s["id"].asInt64() : 0;
            s["waves"] = client->waves(id);
            s["categories"] = client->categories(id);
            s["splits"] = client->splits(id);
        }
        client->selectEvent(event, subevents);
    });
    if (!fetched) return;
    // A failed write is reported but does not undo the selection; the details still come from the
    // client in memory.
    if (!client->saveEvent()) infoBox("Problem writing %s", kXactEventFile);
    infoBox("%s", xactEventDetails(client->selectedEvent(), client->eventId()).c_str());
}

void Workspace::CmXactEventDetails(wxCommandEvent&) {
    std::shared_ptr<XactClient> client = sharedXact(this);
    if (!client) return;
    infoBox("%s", xactEventDetails(client->selectedEvent(), client->eventId()).c_str());
}

void Workspace::CmXactDownloadRegistrations(wxCommandEvent&) {
    raceState().registrationPlatform = kXactRegSystem;
    // The sync downloads wait while this one runs, its choice included.
    const MenuDownloadScope busy;
    std::shared_ptr<XactClient> client = sharedXact(this);
    if (!client) return;
    if (client->selectedEvent().isNull()) {
        infoBox("Cannot find your event.\nDid you select one?");
        return;
    }
    FieldDef* form = raceDatabase().mainForm();
    if (!form) return;
    client->readVersion();
    const std::string name = textOf(client->selectedEvent()["event"]["name"]);
    DownloadDialog dialog(this, name, nullptr);
    if (dialog.ShowModal() != wxID_OK) return;
    // A full download starts from mark 0. This changes the client only: saveVersion runs after a
    // complete download, and the other endings call readVersion to bring the kept mark back.
    if (!dialog.incremental()) client->setVersionMark(0);
    logWrite(LOG_INFO, "Workspace::CmXactDownloadRegistrations", __LINE__, "Starting the thread <Process XACT>.");
    auto outcome = std::make_shared<XactDownloadOutcome>();
    const OnlineWork ended = runOnlineWork(
        this, "Downloading from Xact", [client, outcome, form, name](WaitLines& lines, const std::atomic<bool>& cancelled) {
            lines.top(name);
            lines.bottom("Registrations downloaded: 0");
            XactDownload run;
            run.chunkDone = [&lines](int written) {
                lines.bottom("Registrations downloaded: " + std::to_string(written));
            };
            const FieldQuestion ask = [form, &cancelled](const std::string& column) {
                return askFieldOnWindowThread(column, form, cancelled);
            };
            *outcome = downloadXactEntrants(*client, run, form, ask, cancelled);
            if (outcome->end != XactDownloadOutcome::End::Done || cancelled) return;
            lines.bottom("Done. Total downloaded: " + std::to_string(outcome->written));
            std::this_thread::sleep_for(std::chrono::seconds(1));
        });
    if (ended == OnlineWork::Cancelled) {
        client->readVersion();
        return;
    }
    // Comes before the test of the outcome, so a run that ended early also reloads the race.
    if (!reloadRaceAfterImport()) DebugLog("Workspace::CmXactDownloadRegistrations: the race did not reload");
    if (outcome->end != XactDownloadOutcome::End::Done) {
        // The kept mark stays for the next run.
        client->readVersion();
        return;
    }
    // Moving the mark after a partial run could make the next incremental download pass over
    // entrants that never arrived, so this point is reached only with End::Done.
    client->setVersionMark(outcome->highestVersion);
    if (!client->saveVersion()) infoBox("Problem writing %s", kXactVersionFile);
}
