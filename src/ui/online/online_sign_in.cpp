#include "ui/online/online_sign_in.h"

#include "core/debug_log.h"
#include "core/deferred_boxes.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "ui/online/active_dialog.h"
#include "ui/online/online_worker.h"

namespace {

std::string stored(const std::string& name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name.c_str(), value);
        closeRegKey();
    }
    return value;
}

// The stored pair the dialog keeps under the caption.
struct Login {
    std::string login;
    std::string password;
};

Login storedLogin(OnlineService service) {
    const std::string caption = credentialCaption(service);
    const std::string prefix = caption.substr(0, caption.find(' '));
    const std::string owner = service == OnlineService::Tfrrs ? "TFRRS-XC" : prefix;
    return {stored(owner + " login"), stored(owner + " password")};
}

bool signInWithClient(wxWindow* parent, OnlineService service) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    Login login = storedLogin(service);
    // A new client signs in; it replaces the race's client only when the sign-in succeeds, so
    // a cancelled or failed one leaves the client before it as it was.
    auto client = std::make_shared<ServiceClient>(service, loadServiceSettings(service, Settings.testSite),
                                                  Settings.testSite);
    DebugLog("signInWithClient: signing in to %s", info.name);
    auto status = std::make_shared<std::atomic<OnlineStatus>>(OnlineStatus::NetworkFailed);
    const std::shared_ptr<OnlineClients> clients = raceOnlineClients();
    const OnlineWork run = runOnlineWork(
        parent, std::string("Signing in to ") + info.name,
        [client, clients, service, status, login = std::move(login)](const std::atomic<bool>& cancelled) {
            // The sign-in's boxes (its success too) come once its turn is given back: a box
            // waiting for a person never holds up a download or upload.
            DeferredBoxesScope boxes;
            {
                // The race's work that needs the service meanwhile (a sync download) waits for
                // this sign-in and takes its session, instead of signing in a second time.
                std::unique_lock turn = clients->signInTurn(service);
                *status = client->signIn(login.login, login.password, false, &cancelled);
                if (*status == OnlineStatus::Ok && !cancelled) clients->install(client);
            }
            boxes.show();
        });
    return run == OnlineWork::Done && *status == OnlineStatus::Ok;
}

}  // namespace

std::string credentialCaption(OnlineService service) { return onlineServiceInfo(service).signInCaption; }

bool signInToService(wxWindow* parent, OnlineService service) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    ActiveDialog dialog(parent, credentialCaption(service));
    if (dialog.Execute() != wxID_OK) return false;
    return signInWithClient(parent, service);
}

void saveServiceLogin(wxWindow* parent, OnlineService service) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    ActiveDialog dialog(parent, credentialCaption(service));
    (void)dialog.Execute();
}

bool signInWithStoredLogin(wxWindow* parent, OnlineService service) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    return signInWithClient(parent, service);
}
