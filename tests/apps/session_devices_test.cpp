// Device rows started with the race ("Auto enable timer") and stopped before it is freed.

#include "apps/qvserver/server_wiring.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"

#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool connects(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = qvtest::loopbackAddress(port);
    bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// The listening thread starts on its own; it gets three seconds.
bool connectsSoon(int port) {
    for (int i = 0; i < 300; ++i) {
        if (connects(port)) return true;
        ::usleep(10000);
    }
    return false;
}

TEST(SessionDevices, RowsStartWithTheRaceAndStopBeforeItIsFreed) {
    qvtest::SessionRace race;
    wireServerEngine();
    const int port = qvtest::freeTcpPort();
    Settings.autoEnableTimer = true;
    Settings.deviceRows[1].port = port;
    Settings.deviceRows[1].tcp = 1;
    Settings.deviceRows[1].device = DEV_OPEN_INTERFACE;
    Settings.deviceRows[1].started = true;
    ASSERT_TRUE(race.open());
    ASSERT_EQ(deviceRows().size(), 1);
    EXPECT_TRUE(connectsSoon(port));

    race.close();
    EXPECT_EQ(deviceRows().size(), 0);
    EXPECT_FALSE(connects(port));
    EXPECT_EQ(eventList, nullptr);
}

}  // namespace
