#include "online/race_online_clients.h"

#include "core/settings.h"
#include "online/runsignup_change_event.h"

#include <mutex>

namespace {

std::mutex clientsMutex;
std::shared_ptr<OnlineClients> clients;

}  // namespace

std::shared_ptr<OnlineClients> raceOnlineClients() {
    std::lock_guard lock(clientsMutex);
    // The race's TEST SITE setting chooses the services' test sites.
    if (!clients) clients = std::make_shared<OnlineClients>(Settings.testSite);
    return clients;
}

std::shared_ptr<ServiceClient> raceOnlineClient(OnlineService service) {
    return raceOnlineClients()->client(service);
}

void closeRaceOnlineClients() {
    std::shared_ptr<OnlineClients> old;
    {
        std::lock_guard lock(clientsMutex);
        old.swap(clients);
    }
    if (old) old->closeAll();
    sharedRunSignUpSession().reset();
}
