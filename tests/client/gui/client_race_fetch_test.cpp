// The race open of the workstation's main window against a peer that logs it on and then
// stalls or goes away while the race's files come: the window thread keeps answering (no turn
// of its event loop is held as the stalled peer would hold it: kHeldWindowBound), "Close
// connection" gives the open up at once, and a link lost meanwhile ends it with no race open.

#include "client/gui/served_workstation_helpers.h"
#include "support/scripted_server_helpers.h"
#include "client/core/client_settings.h"
#include "core/version.h"
#include "support/test_support.h"
#include "support/gui/window_turns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RaceFetchOverAStalledServerWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // The workstation has its picture, help file and siren already: the open's first
        // request is for the race's files.
        std::filesystem::create_directories(clientFolder());
        for (const char* name : {"qvclient.bmp", "QVServer.chm", "siren.wav"})
            qvtest::writeFile(clientFolder() / name, "");
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    // Starts the window on the peer (its certificate pinned) and waits for the log-on.
    void logOnTo(qvtest::ScriptedServer& peer) {
        ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(peer.port()), peer.fingerprint()));
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", peer.port(), "", 10});
        frame->Show();
        answers = std::make_unique<qvtest::ModalAnswers>(
            std::vector<qvtest::ModalAnswers::Answer>{qvtest::ModalAnswers::keys("Return")}, 20s);
        workstationOf(frame)->SetupWindow();
        pumpWhile([&] { return workstationOf(frame)->link() == nullptr; }, 15s);
        ASSERT_NE(workstationOf(frame)->link(), nullptr) << "no log-on";
    }
    // Runs the event loop while `going` holds, at most `span`; the longest turn it took.
    static Clock::duration pumpWhile(const std::function<bool()>& going, Clock::duration span) {
        qvtest::WindowTurns turns;
        turns.until([&] { return !going(); }, span);
        return turns.longest;
    }

    qvtest::ScopedCacheFolder cache;
    MainFrame* frame = nullptr;
    std::unique_ptr<qvtest::ModalAnswers> answers;
    const std::string hello = "Hello|" + getVersionString();
};

TEST_F(RaceFetchOverAStalledServerWithRealKeys, TheWindowAnswersWhileTheFilesDoNotComeAndCloseGivesUpAtOnce) {
    using qvtest::expectBytes;
    using qvtest::sendBytes;
    // Logged on, then no reply to the first file within the reply time-out (10 s).
    qvtest::ScriptedServer peer(
        {expectBytes(hello), sendBytes("RUN5K"), expectBytes("GetQuoravelFile|KEYS"), qvtest::silence(8000)}, true);
    logOnTo(peer);
    const Clock::duration longest = pumpWhile([] { return true; }, 1500ms);
    EXPECT_LT(longest, qvtest::kHeldWindowBound) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_TRUE(workstationOf(frame)->openingRace());
    EXPECT_FALSE(workstationOf(frame)->raceOpen());

    const qvtest::ThreadHold closing;
    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->ProcessWindowEvent(close);
    EXPECT_LT(closing.held(), qvtest::kHeldWindowBound);
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);
    EXPECT_FALSE(workstationOf(frame)->openingRace());
    // Nothing of the given-up fetch comes back later.
    (void)pumpWhile([] { return true; }, 500ms);
    EXPECT_FALSE(workstationOf(frame)->raceOpen());
    EXPECT_EQ(frame->GetTitle(), "Quoravel");
}

TEST_F(RaceFetchOverAStalledServerWithRealKeys, ALinkLostWhileTheFilesComeEndsTheOpenWithNoRace) {
    using qvtest::expectBytes;
    using qvtest::sendBytes;
    // The server goes away after the first request of the fetch.
    qvtest::ScriptedServer peer({expectBytes(hello), sendBytes("RUN5K"), expectBytes("GetQuoravelFile|KEYS")}, true);
    logOnTo(peer);
    const Clock::duration longest =
        pumpWhile([&] { return workstationOf(frame)->link() != nullptr || workstationOf(frame)->openingRace(); }, 5s);
    EXPECT_LT(longest, qvtest::kHeldWindowBound) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);
    EXPECT_FALSE(workstationOf(frame)->openingRace());
    EXPECT_FALSE(workstationOf(frame)->raceOpen());
    EXPECT_EQ(peer.finish(), "");
}

}  // namespace
