#include "online/race_online_clients.h"

#include "core/deferred_boxes.h"
#include "core/settings.h"
#include "online/uploads/custom_report.h"
#include "online/downloads/participant_download.h"
#include "online/clients/runsignup_change_event.h"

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

std::shared_ptr<ServiceClient> signedInRaceClient(OnlineService service, std::string* failure) {
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (client->signedIn()) return client;
    const std::shared_ptr<OnlineClients> clients = raceOnlineClients();
    // A refusal's box waits for a person: it comes after the turn, which others wait for.
    DeferredBoxesScope boxes;
    std::unique_lock turn = clients->signInTurn(service);
    // A sign-in that held the turn installed its client meanwhile.
    client = clients->client(service);
    if (client->signedIn()) return client;
    const bool ok = signInWithStoredLogin(*client, failure);
    turn.unlock();
    boxes.show();
    return ok ? client : nullptr;
}

void closeRaceOnlineClients() {
    std::shared_ptr<OnlineClients> old;
    {
        std::lock_guard lock(clientsMutex);
        old.swap(clients);
    }
    if (old) old->closeAll();
    sharedRunSignUpSession().reset();
    forgetCustomResultsPage();
}
