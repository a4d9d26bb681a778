// The multi-user server as QVServer wires it: started when a race opens with a "TCP server
// port", shown in the main loop's clients pane, and stopped before the race is freed.

#include "apps/qvserver/server_wiring.h"
#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "core/race_state.h"
#include "racedb/race_session_from_master.h"
#include "server/race_server.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

std::string clientsPane() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Clients); }

TEST(RaceServer, StartsWithTheRaceShowsItsClientsAndStopsBeforeTheRaceIsFreed) {
    wireServerEngine();
    qvtest::TempDir dir;
    std::filesystem::copy(std::filesystem::path(QV_SOURCE_DIR) / "samples" / "sample", dir.path(),
                          std::filesystem::copy_options::recursive);
    raceFolder = dir.folder();
    raceName = "sample";
    const int port = qvtest::freeTcpPort();
    Settings.tcpServerPort = port;
    MasterRaceSession session;
    installRaceSession(&session);
    session.buildDatabase(raceFolder + "sample.frm");
    session.openRace();
    session.startRace();
    raceState().raceOpen = true;
    ASSERT_NE(raceServer(), nullptr);
    ASSERT_TRUE(session.server().has_value());
    EXPECT_EQ(session.server()->port, port);

    // A client on this machine needs no log-on without a logons table.
    int client = -1;
    for (int i = 0; i < 300 && client < 0; ++i) {
        client = qvtest::connectLoopback(port);
        if (client < 0) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(client, 0) << "the server listens";
    const std::string hello = "Hello|" + getVersionString();
    ::send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
    char reply[64];
    ssize_t n = ::recv(client, reply, sizeof reply, 0);
    EXPECT_EQ(std::string(reply, static_cast<size_t>(std::max<ssize_t>(n, 0))), "sample");

    // The main loop's second shows the count of connections.
    MainLoop loop;
    for (int second = 1; second < 4; ++second) loop.tick({10, 0, second});
    EXPECT_EQ(clientsPane(), "Clients: 1");
    EXPECT_EQ(session.serverClientCount(), 1);

    // Closing the race ends the connection first.
    session.clearMemory();
    raceState().raceOpen = false;
    EXPECT_EQ(raceServer(), nullptr);
    EXPECT_FALSE(session.server().has_value());
    EXPECT_EQ(::recv(client, reply, sizeof reply, 0), 0) << "the server closed the connection";
    ::close(client);
    EXPECT_LT(qvtest::connectLoopback(port), 0) << "nothing listens after the race closed";
    installRaceSession(nullptr);
    Settings.tcpServerPort = 0;
}

}  // namespace
