#pragma once
// The online clients of the open race. Commands take a client from here and hand it to their
// worker by shared ownership; closing the race drops every client (and the RunSignUp session
// that Change event uses), while a worker still running finishes with the one it holds.

#include "online/clients/service_client.h"

#include <memory>

// The open race's clients; never null.
std::shared_ptr<OnlineClients> raceOnlineClients();
// The client of the service for the open race.
std::shared_ptr<ServiceClient> raceOnlineClient(OnlineService service);
// At race close: a later command makes new clients and must sign in again.
void closeRaceOnlineClients();
// The race's client of the service, signed in: the race's one sign-in shared by all its work.
// A sign-in under way (the credential dialog's, another worker's) is waited for and its
// session taken; only when none signed in does this sign in with the stored login. Null when
// that fails (the reason in words in `failure` when given); its boxes come once the sign-in's
// turn is given back. Worker threads only (it may wait for a sign-in).
std::shared_ptr<ServiceClient> signedInRaceClient(OnlineService service, std::string* failure = nullptr);
