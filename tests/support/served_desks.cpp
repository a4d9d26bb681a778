#include "support/served_desks.h"

#include "racedb/race_events.h"
#include "support/scripted_server_helpers.h"

namespace qvtest {

void ServedDesks::openDesks() {
    ASSERT_TRUE(server.start());
    link = plainLogOn(server.port());
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
    fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    other = plainLogOn(server.port());
    otherFiveK = std::make_unique<RemoteEvent>(*other, "5K");
}

}  // namespace qvtest
