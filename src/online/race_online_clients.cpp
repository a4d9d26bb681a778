#include "online/race_online_clients.h"

#include "core/settings.h"

OnlineClients& raceOnlineClients() {
    static OnlineClients clients;
    // The open race's TEST SITE chooses the services' test sites.
    clients.setTestSite(Settings.testSite);
    return clients;
}
