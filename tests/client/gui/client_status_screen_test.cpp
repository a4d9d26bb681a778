// The workstation's status screen, its main window's Workspace, against the real server (in a
// process of its own): before a connection it paints the titles, the version, the update link
// and how to connect; with the server's race open the hint gives way to the race, the server,
// the log-on, the race keys and the race's figures; a work window takes the client area and
// the screen comes back once the work windows and the connection have gone.

#include "core/version.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "racedb/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

const std::vector<std::string> kUnconnectedScreen{"Quoravel", "Client", "Version " + getVersionString(),
                                                  "Check for updates", "Connect from menu item \"File\""};

class ClientStatusScreenWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    // The workstation's window connected to the server, the race open.
    void connect() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    }
    bool paints(const std::vector<std::string>& texts) {
        Workspace& screen = *frame->workspace();
        screen.Refresh();
        return waitUntil([&] { return screen.IsShownOnScreen() && screen.paintedTexts() == texts; }, 10s);
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    wxWeakRef<MainFrame> frame;
};

TEST_F(ClientStatusScreenWithRealKeys, TheScreenSaysHowToConnectUntilTheRaceIsOpenAndGivesWayToWorkWindows) {
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
    frame->Show();
    ASSERT_NE(frame->workspace(), nullptr);
    EXPECT_TRUE(paints(kUnconnectedScreen)) << "the status screen was not painted";
    EXPECT_FALSE(frame->workspace()->linkArea(2).IsEmpty());

    // Connected, the hint goes.
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
    ModalAnswers connect({ModalAnswers::keys("Return")});
    workstationOf(frame)->SetupWindow();
    ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    // Connected, the hint gives way to the race, the server, the log-on and the race keys, and
    // the race's figures come from the server.
    Workstation& desk = *workstationOf(frame);
    const std::vector<std::string> race = desk.raceTexts();
    ASSERT_EQ(race.size(), 3u);
    EXPECT_EQ(race[0], "Race " + desk.link()->databaseName() + " on 127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(race[1], "Logged on as (no name), role Default");
    EXPECT_EQ(race[2], "B: Browse   E: Enter/Edit Names   L: Listings   R: Results   I: Initialize   M: Miscellaneous   "
                       "Q: Close connection");
    std::vector<std::string> connected = kUnconnectedScreen;
    connected.pop_back();
    connected.insert(connected.end(), race.begin(), race.end());
    EXPECT_TRUE(paints(connected)) << "the hint stayed with the race open, or the race is not named";
    EXPECT_TRUE(waitUntil(
        [&] {
            const RaceFigures& figures = frame->workspace()->raceFigures();
            return figures.entrants > 0 && std::any_of(figures.events.begin(), figures.events.end(),
                                                       [](const RaceFigures::Event& e) { return e.name == "5K"; });
        },
        10s))
        << "the race's figures were not taken";
    // The Workspace holds the workstation's Esc, not QVServer's: it asks before it closes the
    // connection (Cancel keeps it), where QVServer's would close a race of this process.
    const size_t boxes = ui::HeadlessUi::instance().boxes().size();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Cancel);
    wxCommandEvent escape(wxEVT_MENU, CM_ESCAPE);
    frame->ProcessWindowEvent(escape);
    pump();
    ASSERT_TRUE(frame && workstationOf(frame)->raceOpen());
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), boxes + 1);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().back().text, "Okay to close this race?");
    ui::HeadlessUi::instance().reset();

    // The browser takes the client area; closing the connection gives it back.
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    qvtest::pressKeys("b");
    ASSERT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !frame->workspace()->IsShown(); }, 10s)) << "the screen covers the browser";
    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->GetEventHandler()->ProcessEvent(close);
    ASSERT_FALSE(workstationOf(frame)->raceOpen());
    EXPECT_TRUE(paints(kUnconnectedScreen)) << "the screen did not come back";
}

// The Entrants figure is the server's race's entrants at every moment: once the workstation has
// connected (the server then builds its index of records for the connection), after an entrant
// is added and after one is deleted from the workstation.
TEST_F(ClientStatusScreenWithRealKeys, TheEntrantsFigureIsTheRacesEntrantsAfterConnectingAddingAndDeleting) {
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
    frame->Show();
    ASSERT_NO_FATAL_FAILURE(connect());
    // The fixture's records 1 to 5, record 4 deleted.
    const auto entrants = [&](int n) {
        return waitUntil([&] { return frame->workspace()->raceFigures().entrants == n; }, 10s);
    };
    EXPECT_TRUE(entrants(4)) << "once connected: " << frame->workspace()->raceFigures().entrants;
    int added = 0;
    ASSERT_EQ(recordStore().add(qvtest::sessionRecord("106", "NEW RUNNER"), added), RecordStatus::Ok);
    EXPECT_TRUE(entrants(5)) << "after an entrant was added: " << frame->workspace()->raceFigures().entrants;
    char firstByte = 0;
    ASSERT_EQ(recordStore().remove(1, firstByte), RecordStatus::Ok);
    EXPECT_TRUE(entrants(4)) << "after an entrant was deleted: " << frame->workspace()->raceFigures().entrants;
}

// On a screen of 1280 x 800 the workstation's panes show every event's line and both TCP rows
// of one family whole, one a line; the server's race holds a time of 0, which the timer is told
// of once as the race opens (not again when a lost link opens it again), and which the
// Finishers pane counts as waiting.
TEST_F(ClientStatusScreenWithRealKeys, OnA1280By800ScreenThePanesShowEveryEventAndRowWhole) {
    // The fixture's 5K: three places; the second one's time is 0.
    const int32_t times[] = {180000, 0, 201234};
    qvtest::writeFile(server / "5K.TM4", std::string(reinterpret_cast<const char*>(times), sizeof times));
    server.kill();
    ASSERT_TRUE(server.start());
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
    frame->SetSize(0, 0, 1280, 800);
    frame->Show();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
    ModalAnswers connect({ModalAnswers::keys("Return")});
    workstationOf(frame)->SetupWindow();
    ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    const auto told = [] {
        std::vector<std::string> texts;
        for (const auto& notice : ui::HeadlessUi::instance().notices())
            if (notice.text.find("time of 0") != std::string::npos) texts.push_back(notice.text);
        return texts;
    };
    ASSERT_EQ(told().size(), 1u);
    EXPECT_TRUE(told()[0].starts_with("5K place 2 holds a time of 0 in the result files")) << told()[0];

    std::string error;
    for (int row = 0; row < 2; ++row)
        ASSERT_TRUE(init_ext_timer(row, false, qvtest::freeTcpPort(), 9600, true, false, DEV_OPEN_INTERFACE, "*", error))
            << error;
    Workspace& screen = *frame->workspace();
    const auto painted = [&] {
        if (screen.raceFigures().devices.size() != 2u) return false;
        screen.Refresh();
        screen.Update();
        return screen.paintedPanes().size() >= 3;
    };
    EXPECT_TRUE(waitUntil(painted, 10s)) << "the panes were not painted with both rows";
    ASSERT_GE(screen.paintedPanes().size(), 3u);
    // The lines as texts, for what a failure prints.
    const auto texts = [](const std::vector<wxString>& lines) {
        std::vector<std::string> out;
        for (const wxString& line : lines) out.push_back(line.utf8_string());
        return out;
    };
    EXPECT_EQ(texts(screen.paintedPanes()[1].lines),
              (std::vector<std::string>{"5K: 3 finished, 2 times, 1 waits", "Start: 0 finished, 0 times"}));
    EXPECT_EQ(texts(screen.paintedPanes()[2].lines), screen.raceFigures().devices)
        << "a device row is cut, wrapped or hidden";
    for (const Workspace::PaintedPane& pane : screen.paintedPanes()) EXPECT_EQ(pane.hidden, 0);
    stopDeviceRows();

    // The link lost and made again opens the race again: the timer is not told a second time.
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen() && !workstationOf(frame)->connecting(); }, 10s))
        << "the loss was not seen";
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << "the race was not opened again";
    EXPECT_EQ(told().size(), 1u) << "told again at the reopening";
}

}  // namespace
