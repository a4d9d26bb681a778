#pragma once
// The multi-user server of the open race: started when the race opens with a "TCP server
// port" set, and stopped (every connection ended and its thread joined) before the race's
// data is freed. UI thread.

#include <optional>
#include <string>

class Master;
class MasterServer;

// Starts the server on the port and registers its stopper with the race.
void startRaceServer(Master& race, int port);
// Stops and frees the running server; nothing when none runs.
void stopRaceServer();
// The running server, or null.
MasterServer* raceServer();
