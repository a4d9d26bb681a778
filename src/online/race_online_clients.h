#pragma once
// The online-service clients of the open race, one per service. Race close drops them;
// a worker that still holds one finishes with it.

#include "online/service_client.h"

OnlineClients& raceOnlineClients();
