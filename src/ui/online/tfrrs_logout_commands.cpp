// TFRRS's "Logout": the race's TFRRS session is forgotten (the service's own session ends
// with its time-out; it has no logout request). Grey while TFRRS is not signed in.

#include "core/debug_log.h"
#include "core/online_session.h"
#include "core/race_state.h"
#include "core/settings.h"
#include "online/race_online_clients.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

#include <openssl/crypto.h>

namespace {

void wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

static void cmTFRRSLogout(CommandSite&) {
    if (!raceOnlineClient(OnlineService::Tfrrs)->signedIn()) return;
    // A client without a session takes the place of the signed-in one.
    raceOnlineClients()->install(std::make_shared<ServiceClient>(
        OnlineService::Tfrrs, loadServiceSettings(OnlineService::Tfrrs, Settings.testSite), Settings.testSite));
    wipe(tfrrsClientKey);
    wipe(tfrrsSessionId);
    DebugLog("cmTFRRSLogout: signed out of TFRRS");
}

static bool tfrrsSignedIn() { return raceState().raceOpen && raceOnlineClient(OnlineService::Tfrrs)->signedIn(); }

void addTfrrsLogoutCommands(CommandTable& table) {
    table.add(CM_TFRRS_LOGOUT, cmTFRRSLogout, tfrrsSignedIn);
}
