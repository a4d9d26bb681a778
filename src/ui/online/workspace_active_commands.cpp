// The Active menus: the registration library's download with the stored login, and the
// race's event at the Active results service (create it, view its results page).

#include "core/debug_log.h"
#include "core/outside_programs.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/active_events.h"
#include "online/active_registration_download.h"
#include "online/race_online_clients.h"
#include "ui/online/active_dialog.h"
#include "ui/online/online_worker.h"
#include "ui/workspace.h"

namespace {

constexpr int kActiveWorks = 2;
constexpr int kActiveResults = 3;
constexpr const char* kCaption = "Active Registration";

struct ActiveLogin {
    std::string login;
    std::string password;
};

ActiveLogin storedActiveLogin() {
    ActiveLogin stored;
    if (openRegKey()) {
        readRegString("Active login", stored.login);
        readRegString("Active password", stored.password);
        closeRegKey();
    }
    return stored;
}

// Mode 0 stores the login only. A download without a stored login asks for one first and
// goes on with what was typed; Cancel ends the command.
void activeDownload(wxWindow* parent, int mode) {
    ActiveLogin login = storedActiveLogin();
    if (login.login.empty() || mode == 0) {
        ActiveDialog dialog(parent, kCaption);
        const int answer = dialog.Execute();
        if (mode == 0 || answer != wxID_OK) return;
        login = storedActiveLogin();
    }
    const auto kind = mode == 2 ? ActiveDownloadMode::Automatic : ActiveDownloadMode::Manual;
    (void)runActiveDownload(kind, login.login, login.password);
}

// The race's Active client, with the stored token as its key.
std::shared_ptr<ServiceClient> activeClient() {
    raceState().registrationPlatform = kActiveWorks;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::ActiveWorks);
    if (client && !client->takeStoredToken()) DebugLog("activeClient: no ActiveWorks token is stored");
    return client;
}

}  // namespace

void Workspace::CmActiveSaveLogin(wxCommandEvent&) { activeDownload(this, 0); }
void Workspace::CmActiveDownloadManual(wxCommandEvent&) { activeDownload(this, 1); }
void Workspace::CmActiveDownloadAuto(wxCommandEvent&) { activeDownload(this, 2); }

void Workspace::CmActiveWorksCreateEvent(wxCommandEvent&) {
    std::shared_ptr<ServiceClient> client = activeClient();
    if (!client) return;
    (void)runOnlineWork(this, "Creating the Active event",
                        [client](const std::atomic<bool>&) { (void)createActiveWorksEvent(*client); });
}

void Workspace::CmActiveWorksViewEventOnline(wxCommandEvent&) {
    raceState().registrationPlatform = kActiveWorks;
    const Json::Value event = loadActiveEvent();
    if (event.isObject() && event["url"].isString() && !event["url"].asString().empty())
        raceState().registrationPlatform = kActiveResults;
    const std::string page = activeResultsPage();
    if (!page.empty() && !openWebAddress(page)) DebugLog("CmActiveWorksViewEventOnline: the page was not opened");
}
