/*
 * Holds the one running server in a function-local static; a start first stops the former server,
 * then registers the stopper with the race.
 */
#include "server/race_server.h"

#include "racedb/master.h"
#include "server/master_server.h"

#include <memory>

namespace {

std::unique_ptr<MasterServer>& current() {
    static std::unique_ptr<MasterServer> server;
    return server;
}

}  // namespace

void startRaceServer(Master& race, int port) {
    stopRaceServer();
    current() = std::make_unique<MasterServer>(port, loadServerSettings());
    current()->start();
    race.addStopper("multi-user server", stopRaceServer);
}

void stopRaceServer() {
    // Emptied before the shutdown, so raceServer() is null meanwhile and a second stop does
    // nothing.
    std::unique_ptr<MasterServer> server = std::move(current());
    if (server) server->ShutdownMasterServer();
}

MasterServer* raceServer() { return current().get(); }
