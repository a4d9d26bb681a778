/*
 * Starts the server before asking for its port, then links the first desk, through the relay if
 * wanted, and the second one straight to the server.
 */
#include "support/served_desks.h"

#include "racedb/race_events.h"

namespace qvtest {

void ServedDesks::openDesks(bool relayed) {
    ASSERT_TRUE(server.start());
    if (relayed) relay = std::make_unique<Relay>(server.port());
    link = plainLogOn(relayed ? relay->port() : server.port());
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
    fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    other = plainLogOn(server.port());
    otherFiveK = std::make_unique<RemoteEvent>(*other, "5K");
}

}  // namespace qvtest
