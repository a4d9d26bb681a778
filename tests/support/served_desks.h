#pragma once
// Two desks on the real server's race (in a process of its own, served_race_helpers.h): the
// workstation's race opened over one link as the program opens it, and a second desk logged on
// beside it to the same 5K event, for tests in which another desk changes what the first one
// shows. A test's fixture derives from ServedDesks and calls openDesks() in its SetUp, after
// what must come first (its settings, its boxes' host), and closes the race in its TearDown
// once what it opened on the race is gone.

#include "client/core/client_race.h"
#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "racedb/event_results.h"
#include "support/scripted_server_helpers.h"
#include "support/served_race_helpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

class ServedDesks : public ::testing::Test {
protected:
    // Starts the server, opens its race over `link` (`fiveK`: the workstation's 5K) and logs the
    // other desk on (`otherFiveK`: the same event over `other`); a fatal failure where a step
    // fails. `relayed`: the workstation's link goes through `relay`, which keeps what it sends.
    void openDesks(bool relayed = false);

    ScopedCacheFolder cache;
    ServedRace server;
    std::unique_ptr<Relay> relay;
    std::unique_ptr<TCPClient> link, other;
    ClientRace race;
    EventResults* fiveK = nullptr;
    std::unique_ptr<RemoteEvent> otherFiveK;
};

}  // namespace qvtest
