#include "client/core/client_backends.h"

#include "client/core/remote_race_events.h"
#include "client/core/tcp_client.h"
#include "core/race_paths.h"

#include <memory>

namespace {

std::unique_ptr<RemoteRaceEvents> events;

}  // namespace

// Each back end adds its line to both functions, in the order of the seams above.
void installClientBackends(TCPClient& link) {
    // The events of the server's race, read from the events file fetched into the race
    // folder; their results are requests to the server.
    events = std::make_unique<RemoteRaceEvents>(link);
    (void)events->load(raceFolder);
    installRaceEvents(events.get());
}

void removeClientBackends() {
    installRaceEvents(nullptr);
    events.reset();
}
