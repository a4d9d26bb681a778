// The workstation's main window when its server is killed (in a process of its own): the
// window finds the loss within 2 s, closes the race and tries again, and while it does so no
// turn of the window thread's event loop is held (waits) as a dead link would hold it
// (kHeldWindowBound: seconds, where a busy machine holds a turn a fraction of one); the results
// editors and the listings window that were open come back with the race.

#include "client/gui/served_workstation_helpers.h"
#include "racedb/event_results.h"
#include "ui/base/child.h"
#include "ui/listing/listing_window.h"
#include "ui/racedb/results_editor_window.h"
#include "support/gui/window_turns.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using WorkstationLosingItsServer = qvtest::ServedWorkstationTest;

TEST_F(WorkstationLosingItsServer, TheWindowFindsAKilledServerWithinTwoSecondsAndIsNeverHeld) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    ASSERT_TRUE(workstationOf(frame)->raceOpen());
    const Clock::time_point killed = Clock::now();
    server.kill();
    qvtest::WindowTurns turns;
    std::optional<Clock::duration> found;
    // The loss, the race's close and the first new try (3 s later).
    turns.until(
        [&] {
            if (!found && !workstationOf(frame)->raceOpen()) found = Clock::now() - killed;
            return false;
        },
        4s);
    const Clock::duration longestTurn = turns.longest;
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    ASSERT_TRUE(found) << "the loss was not found";
    EXPECT_LT(*found, 2s) << duration_cast<milliseconds>(*found).count() << " ms";
    EXPECT_LT(longestTurn, qvtest::kHeldWindowBound) << duration_cast<milliseconds>(longestTurn).count() << " ms";
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);
    EXPECT_EQ(frame->GetTitle(), "Quoravel");
}

// The names of the events whose results editors are open on the workstation.
std::vector<std::string> openEditors(MainFrame& frame) {
    std::vector<std::string> events;
    for (Child* child : frame.children())
        if (auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow()))
            events.push_back(editor->model().event().name);
    std::sort(events.begin(), events.end());
    return events;
}

TEST_F(WorkstationLosingItsServer, TheResultsEditorsAndTheListingsWindowComeBackWithTheRace) {
    qvtest::serveWorkstation(server, std::nullopt, frame, answers);
    Workstation& desk = *workstationOf(frame);
    ASSERT_NE(qvtest::openResultsEditor(*frame, 1), nullptr);
    ASSERT_NE(qvtest::openResultsEditor(*frame, 2), nullptr);
    desk.raceCommand(CM_REPORTS);
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return desk.listingWindow() != nullptr; }, 10s));
    const std::vector<std::string> before = openEditors(*frame);
    ASSERT_EQ(before, (std::vector<std::string>{"5K", "Start"}));

    server.kill();
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return !desk.raceOpen(); }, 10s)) << "the loss was not found";
    EXPECT_TRUE(openEditors(*frame).empty());
    EXPECT_EQ(desk.listingWindow(), nullptr);
    // Started again once no try runs: its process inherits no lock of the try's thread.
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return !desk.connecting(); }, 15s));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return desk.raceOpen(); }, 30s)) << frame->GetTitle();
    EXPECT_TRUE(qvtest::pumpedUntil([&] { return openEditors(*frame) == before; }, 10s))
        << "the results editors did not come back";
    EXPECT_NE(desk.listingWindow(), nullptr) << "the listings window did not come back";
}

}  // namespace
