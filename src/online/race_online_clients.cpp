#include "online/race_online_clients.h"

OnlineClients& raceOnlineClients() {
    static OnlineClients clients;
    return clients;
}
