#pragma once
// The online clients of the open race. Commands take a client from here and hand it to their
// worker by shared ownership; closing the race drops every client (and the RunSignUp session
// that Change event uses), while a worker still running finishes with the one it holds.

#include "online/service_client.h"

#include <memory>

// The open race's clients; never null.
std::shared_ptr<OnlineClients> raceOnlineClients();
// The client of the service for the open race.
std::shared_ptr<ServiceClient> raceOnlineClient(OnlineService service);
// At race close: a later command makes new clients and must sign in again.
void closeRaceOnlineClients();
