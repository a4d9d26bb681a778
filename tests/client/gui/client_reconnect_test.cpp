// The workstation's connect and log-on run off the window thread: against a peer that takes
// the connection and never answers, no turn of the window's event loop is held as that peer
// would hold it (kHeldWindowBound), "Close connection" and closing the window give the wait up
// at once, and once the real server is back the workstation logs on again and reopens its race.

#include "client/gui/served_workstation_helpers.h"
#include "support/gui/window_turns.h"
#include "support/loopback_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

using WorkstationReconnecting = qvtest::ServedWorkstationTest;

TEST_F(WorkstationReconnecting, ASilentPeerNeverHoldsTheWindowAndTheRealServerIsReachedAfterwards) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    ASSERT_TRUE(workstationOf(frame)->raceOpen());
    server.kill();
    qvtest::SilentPeer silent(server.port());
    ASSERT_TRUE(silent.listening());
    qvtest::WindowTurns turns;
    // The loss, then the first new try 3 s later, which the silent peer takes and holds.
    ASSERT_TRUE(turns.until([&] { return workstationOf(frame)->connecting(); }, 8s)) << "no new try";
    EXPECT_FALSE(turns.until([&] { return !workstationOf(frame)->connecting(); }, 1500ms)) << "the try ended early";
    EXPECT_LT(turns.longest, qvtest::kHeldWindowBound) << duration_cast<milliseconds>(turns.longest).count() << " ms";
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);

    // The reset connection ends the try; the server's process is forked once no try runs, so
    // that it inherits no lock held by the try's thread.
    silent.close();
    ASSERT_TRUE(turns.until([&] { return !workstationOf(frame)->connecting(); }, 10s)) << "the try did not end";
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(turns.until([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << frame->GetTitle();
    ASSERT_NE(workstationOf(frame)->link(), nullptr);
    EXPECT_TRUE(workstationOf(frame)->link()->loggedOn());
}

// Each way the user gives up a connect that waits on a silent peer is held less than that peer
// would hold it (kHeldWindowBound). A try held longer is made again, up to three: on a loaded
// machine a turn can wait once for another process (the X server) or for the ending thread to
// be scheduled, while a give-up that waits for the silent peer holds every try.
TEST_F(WorkstationReconnecting, GivingUpAConnectToASilentPeerEndsItAtOnce) {
    struct Way {
        const char* name;
        std::function<void(MainFrame*&)> giveUp;
    };
    const Way ways[] = {
        {"Close connection",
         [](MainFrame*& f) {
             wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
             f->ProcessWindowEvent(close);
         }},
        {"the window closed",
         [](MainFrame*& f) {
             f->Close(true);
             f = nullptr;
         }},
    };
    const int port = qvtest::freeTcpPort();
    qvtest::SilentPeer silent(port);
    ASSERT_TRUE(silent.listening());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::string holds;  // the give-up's and the longest turn's of each try
        bool heldLong = true;
        for (int attempt = 0; attempt < 3 && heldLong; ++attempt) {
            ConnectStart start;
            start.address = "127.0.0.1";
            start.port = port;
            frame = makeWorkstationWindow(start);
            frame->Show();
            answers = std::make_unique<qvtest::ModalAnswers>(std::vector{qvtest::ModalAnswers::keys("Return")}, 20s);
            workstationOf(frame)->SetupWindow();
            // The connect dialog's turn waits for its answer: the turns are timed from the connect on.
            ASSERT_TRUE(qvtest::WindowTurns().until([&] { return workstationOf(frame)->connecting(); }, 20s))
                << "no connect";
            qvtest::WindowTurns turns;
            EXPECT_FALSE(turns.until([&] { return !workstationOf(frame)->connecting(); }, 500ms))
                << "the connect ended early";
            const qvtest::ThreadHold giving;
            way.giveUp(frame);
            const Clock::duration took = giving.held();
            if (frame) {
                EXPECT_FALSE(workstationOf(frame)->connecting());
                // No new try follows until the user asks.
                EXPECT_FALSE(turns.until([&] { return workstationOf(frame)->connecting(); }, 5500ms));
                frame->Destroy();
                frame = nullptr;
            }
            pump();
            heldLong = took >= qvtest::kHeldWindowBound || turns.longest >= qvtest::kHeldWindowBound;
            holds += " " + std::to_string(duration_cast<milliseconds>(took).count()) + "/" +
                     std::to_string(duration_cast<milliseconds>(turns.longest).count()) + " ms";
        }
        EXPECT_FALSE(heldLong) << "the give-up/the longest turn held:" << holds;
    }
}

}  // namespace
