#pragma once
// Choosing the race of an online service (Online > <service> > Select race, Future races,
// All races) and showing its details (Race details, Event details). The handlers of every
// service's menu call these two.

#include "online/clients/service_client.h"

#include <memory>

class wxWindow;

// Which races a selection lists.
enum class RaceChoice { Future, All };

// Lists the service's races and keeps the chosen one in the race's online profile.
void selectOnlineRace(wxWindow* parent, OnlineService service, RaceChoice choice);
// Shows the details of the race chosen before.
void showOnlineRaceDetails(wxWindow* parent, OnlineService service);
// The race's client of the service, signed in with the stored login when it is not yet (on the
// online worker, behind the wait dialog); null (after the box) when it cannot be.
std::shared_ptr<ServiceClient> signedInOnlineClient(wxWindow* parent, OnlineService service);
