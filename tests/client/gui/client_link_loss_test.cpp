// The workstation's main window when its server is killed (in a process of its own): the
// window finds the loss within 2 s, closes the race and tries again, and while it does so no
// turn of the window thread's event loop takes 200 ms or more.

#include "client/gui/served_workstation_helpers.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WorkstationLosingItsServer : public qvtest::WxTest {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<qvtest::ModalAnswers> answers;
};

TEST_F(WorkstationLosingItsServer, TheWindowFindsAKilledServerWithinTwoSecondsAndIsNeverHeld) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    ASSERT_TRUE(workstationOf(frame)->raceOpen());
    const Clock::time_point killed = Clock::now();
    server.kill();
    Clock::duration longestTurn{};
    std::optional<Clock::duration> found;
    // The loss, the race's close and the first new try (3 s later).
    while (Clock::now() - killed < 4s) {
        const Clock::time_point before = Clock::now();
        wxTheApp->ProcessPendingEvents();
        wxYield();
        longestTurn = std::max(longestTurn, Clock::now() - before);
        if (!found && !workstationOf(frame)->raceOpen()) found = Clock::now() - killed;
        wxMilliSleep(5);
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    ASSERT_TRUE(found) << "the loss was not found";
    EXPECT_LT(*found, 2s) << duration_cast<milliseconds>(*found).count() << " ms";
    EXPECT_LT(longestTurn, 200ms) << duration_cast<milliseconds>(longestTurn).count() << " ms";
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quoravel");
}

}  // namespace
