// A race run from two desks against the real server (in a process of its own): the server's
// device row and the workstation's device row feed the 5K, the workstation's data entry adds
// a runner (typed with real keys) whose read then comes in from the workstation's device, and
// the workstation's results editor corrects a time in place and has the server save. The
// server's result files and data file then hold exactly what the test worked out beforehand.

#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "client/gui/served_workstation_helpers.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "ui/base/child.h"
#include "ui/base/wx_ui_host.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/results_editor_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// Bib `bib` read at 10:00:00 plus the hundredths, in the open interface's bib form.
std::string deskBibRead(int bib, int hundredths) {
    const int t = 3600000 + hundredths;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

// A result file's bytes as the server writes them: little-endian values of `size` bytes.
std::string deskResultBytes(const std::vector<int>& values, int size) {
    std::string bytes;
    for (int v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int b = 0; b < size; ++b) bytes.push_back(static_cast<char>(u >> (8 * b) & 0xff));
    }
    return bytes;
}

class TwoDesksWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        saved_ = Settings;
        setSettingsProgram(SettingsProgram::Workstation);
        Settings.autoIncrementBibs = false;
        Settings.autoRefresh = true;
        serverPort = qvtest::freeTcpPort();
        server.withDeviceRow(DEV_OPEN_INTERFACE, serverPort, "2");
        ASSERT_TRUE(server.start());
        // The workstation's first timer line, started with the race, reads into event 2 too.
        workstationPort = qvtest::freeTcpPort();
        Settings.autoEnableTimer = true;
        DeviceRowSettings& line = Settings.deviceRows[0];
        line.device = DEV_OPEN_INTERFACE;
        line.port = workstationPort;
        line.tcp = 1;
        line.lanes = "2";
        line.started = true;
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        stopDeviceReadQueue();
        Settings = saved_;
        setSettingsProgram(SettingsProgram::Server);
    }
    void start() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
        ASSERT_TRUE(deviceRows().findByLine(0)) << "the race start-up started no workstation row";
        ui::HeadlessUi::instance().reset();  // the trust question answered; the run's boxes follow
    }
    bool focusOn(wxWindow& w) {
        qvtest::focusForKeys(w);
        return waitUntil([&] { return qvtest::holdsKeys(w); }, 10s);
    }
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        qvtest::pressKeys(keys);
        ASSERT_TRUE(waitUntil(done, 10s)) << "after " << keys << ", still waiting for " << what;
    }
    ResultsEditorWindow* editor() { return qvtest::shownResultsEditor(*frame); }
    // The results editor on the 5K: R, then the 5K from the events pop-up (its own loop, so
    // its keys come from a timer); null when it did not open with the keys.
    ResultsEditorWindow* openFiveKByKeys() {
        if (!focusOn(*frame)) return nullptr;
        struct PopupKeys : wxTimer {
            void Notify() override { qvtest::pressKeys("Down Down Return"); }
        } choose;
        choose.StartOnce(500);
        qvtest::pressKeys("r");
        ResultsEditorWindow* e = nullptr;
        if (!waitUntil([&] { return (e = editor()) != nullptr; }, 10s)) return nullptr;
        e->GetParent()->SetSize(900, 600);
        qvtest::focusForKeys(*e);
        if (!waitUntil([&] { return e->paintedRows() > 0 && qvtest::holdsKeys(*e); }, 10s)) return nullptr;
        return e->model().event().name == "5K" ? e : nullptr;
    }
    std::vector<std::string> serverRecords() { return qvtest::dataFileRecords(server / "RUN5K.DTA"); }
    // The walk: the 5K emptied, the server's read of 101, the bib 103 typed on the
    // workstation editor's end row, then the server's reads of 102 and 105 going past it. The
    // editor, or null (after the failure) when a step did not come.
    ResultsEditorWindow* typedPlacePassedByServerReads(qvtest::DevicePeer& atServer) {
        fiveKEvent = raceEvents().byName("5K");
        EXPECT_TRUE(fiveKEvent && fiveKEvent->setN_bibs(0, true) && fiveKEvent->setN_times(0, true))
            << "the 5K was not emptied";
        const bool read = fiveKEvent && atServer.connectTo(serverPort) && atServer.send(deskBibRead(101, 100)) &&
                          waitUntil([&] { return fiveKEvent->getN_bibs() == 1 && fiveKEvent->getN_times() == 1; }, 15s);
        EXPECT_TRUE(read) << "the server's first read was not stored";
        ResultsEditorWindow* e = read ? openFiveKByKeys() : nullptr;
        EXPECT_NE(e, nullptr) << "R and the events pop-up opened no 5K editor";
        if (!e) return nullptr;
        press("ctrl+End 1 0 3 Return", "the typed bib on the server", [&] { return fiveKEvent->getN_bibs() == 2; });
        EXPECT_TRUE(atServer.send(deskBibRead(102, 250) + deskBibRead(105, 420)));
        const bool passed = waitUntil([&] { return fiveKEvent->getN_bibs() == 4; }, 15s);
        EXPECT_TRUE(passed) << "the reads were not stored";
        return passed ? e : nullptr;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    EventResults* fiveKEvent = nullptr;  // the 5K of typedPlacePassedByServerReads
    wxWeakRef<MainFrame> frame;
    ProgramSettings saved_;
    int serverPort = 0;
    int workstationPort = 0;
};

TEST_F(TwoDesksWithRealKeys, BothDevicesTheEditorAndDataEntryLeaveExactlyTheExpectedFiles) {
    // What the race must end with, worked out first. The fixture's data file holds records
    // 1..5 (bibs 101..105, 104 deleted); the runner typed in becomes record 6, bib 106.
    struct Read {
        bool atServer;
        int bib;
        int hundredths;
        int record;
    };
    const std::vector<Read> before = {{true, 101, 100, 1}, {false, 102, 250, 2}};
    const std::vector<Read> after = {{false, 106, 300, 6}, {true, 105, 420, 5}};
    const int corrected = 3600150;  // the first finisher's time, corrected in the editor
    std::vector<int> expectedFins, expectedTimes;
    for (const auto* reads : {&before, &after})
        for (const Read& r : *reads) {
            expectedFins.push_back(r.record);
            expectedTimes.push_back(3600000 + r.hundredths);
        }
    expectedTimes[0] = corrected;
    const std::vector<std::string> fixtureRecords = serverRecords();
    ASSERT_EQ(fixtureRecords.size(), 6u);
    // The new record: bib, name, sex and birth date as typed; age on the race date and the
    // division as the race's update rules give them.
    const std::string newBib = "  106", newName = "NEW RUNNER          ", newSexDob = "M1990-01-01";
    const std::string newAge = " 34", newDivision = "M0139 ";

    start();
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK);
    // The fixture's finishers go: the reads of this test are all the event holds.
    ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));

    qvtest::DevicePeer atServer, atWorkstation;
    ASSERT_TRUE(atServer.connectTo(serverPort));
    ASSERT_TRUE(atWorkstation.connectTo(workstationPort));
    int stored = 0;
    auto feed = [&](const Read& r) {
        ASSERT_TRUE((r.atServer ? atServer : atWorkstation).send(deskBibRead(r.bib, r.hundredths)));
        ++stored;
        ASSERT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == stored && fiveK->getN_times() == stored; }, 15s))
            << "read of " << r.bib << " not stored";
    };
    for (const Read& r : before) feed(r);

    // Data entry: E in the race window, the runner typed in, F12 saves it on the server.
    ASSERT_TRUE(focusOn(*frame));
    qvtest::pressKeys("e");
    ASSERT_TRUE(waitUntil([] { return EnterWindow::current() != nullptr; }, 10s)) << "E opened no data entry";
    EnterWindow* entry = EnterWindow::current();
    ASSERT_TRUE(focusOn(*entry));
    entry->model().focusFirstField();
    qvtest::pressKeys("1 0 6 Tab N E W space R U N N E R Tab M 1 9 9 0 minus 0 1 minus 0 1");
    pump();
    press("F12", "the runner in the server's file", [&] { return serverRecords().size() == 7u; });
    press("Escape", "data entry closed", [] { return EnterWindow::current() == nullptr; });

    for (const Read& r : after) feed(r);

    // The results editor on the 5K.
    ResultsEditorWindow* e = openFiveKByKeys();
    ASSERT_NE(e, nullptr) << "R and the events pop-up opened no 5K editor";
    ASSERT_EQ(e->model().cursor(), 4);

    // Times mode, the first row, its time edited in place.
    press("F4 ctrl+Home", "the first row", [&] { return e->model().cursor() == 0; });
    press("ctrl+e", "the in-place edit", [&] { return e->model().inPlaceEdit().open; });
    qvtest::pressKeys("ctrl+a 1 0 colon 0 0 colon 0 1 period 5 0");
    pump();
    press("Return", "the corrected time on the server", [&] { return fiveK->getTime(1) == corrected; });

    // F10: the server saves the event's files.
    const std::string wantedFins = deskResultBytes(expectedFins, 2);
    const std::string wantedTimes = deskResultBytes(expectedTimes, 4);
    ASSERT_TRUE(focusOn(*e));
    press("F10", "the server's result files",
          [&] { return qvtest::readFile(server / "5K.TM4").size() == wantedTimes.size(); });
    ASSERT_TRUE(deviceReadQueue().drain(std::chrono::steady_clock::now() + 10s));

    EXPECT_EQ(qvtest::readFile(server / "5K.FN2"), wantedFins);
    EXPECT_EQ(qvtest::readFile(server / "5K.TM4"), wantedTimes);
    const std::vector<std::string> records = serverRecords();
    ASSERT_EQ(records.size(), 7u);
    for (size_t i = 0; i < fixtureRecords.size(); ++i) EXPECT_EQ(records[i], fixtureRecords[i]) << "record " << i;
    const std::string& added = records[6];
    EXPECT_EQ(added.substr(0, 5), newBib);
    EXPECT_EQ(added.substr(5, 20), newName);
    EXPECT_EQ(added.substr(25, 11), newSexDob);
    EXPECT_EQ(added.substr(36, 3), newAge);
    EXPECT_EQ(added.substr(39, 6), newDivision);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
}

// The walk on a workstation: the timer types the bib of a runner without a chip on the
// workstation editor's end row; the server's device then stores more chip reads. Each chip
// finisher keeps its own read's time, the typed place waits for a time (0 in the server's
// .TM4), and the workstation's editor says where it is and that reads went past it.
TEST_F(TwoDesksWithRealKeys, ABibTypedOnTheWorkstationsEndRowWaitsWhileTheServersReadsGoPast) {
    start();
    qvtest::DevicePeer atServer;
    // Bib 103 (record 3) typed on the end row.
    ResultsEditorWindow* e = typedPlacePassedByServerReads(atServer);
    ASSERT_NE(e, nullptr);
    EventResults* fiveK = fiveKEvent;
    const std::vector<int> fins{1, 3, 2, 5};
    const std::vector<int> times{3600100, 0, 3600250, 3600420};
    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, 4), fins);
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, 4), times);
    const std::string said = "Place 2 (103) waits for a time: 2 reads went past it";
    EXPECT_TRUE(waitUntil(
        [&] {
            e->repaint();
            return e->shownWaits() == said;
        },
        10s))
        << said;
    EXPECT_EQ(e->model().rows(1, 1, 80).at(0).timeText.substr(0, 8), "--:--:--");

    ASSERT_TRUE(focusOn(*e));
    press("F10", "the server's result files",
          [&] { return qvtest::readFile(server / "5K.TM4").size() == times.size() * 4; });
    EXPECT_EQ(qvtest::readFile(server / "5K.FN2"), deskResultBytes(fins, 2));
    EXPECT_EQ(qvtest::readFile(server / "5K.TM4"), deskResultBytes(times, 4));
}

// Item 3 on a workstation: the typed place waits while the server's reads go past it; Up to it,
// F2 in numbers mode and Alt+Y in the question delete the whole place on the server, and every
// later chip finisher keeps his own read's time there and in the server's files.
TEST_F(TwoDesksWithRealKeys, F2AndAltYOnTheWorkstationDeleteAPlaceThatWaitsWhole) {
    qvtest::WindowManager wm;
    ASSERT_TRUE(wm.running());
    Settings.autoRefresh = false;
    ASSERT_NO_FATAL_FAILURE(start());
    qvtest::DevicePeer atServer;
    ResultsEditorWindow* e = typedPlacePassedByServerReads(atServer);
    ASSERT_NE(e, nullptr);
    EventResults* fiveK = fiveKEvent;
    ASSERT_EQ(e->model().mode(), kEditBibs);

    press("ctrl+End Up Up Up", "the cursor on the waiting place", [&] { return e->model().cursor() == 1; });
    ui::installUiHost(&WxUiHost::instance());
    std::string asked;
    ModalAnswers answers({[&](wxDialog& d) {
                             if (auto* box = dynamic_cast<wxMessageDialogBase*>(&d))
                                 asked = box->GetMessage().utf8_string();
                             ModalAnswers::keys("alt+y")(d);
                         }},
                         10s);
    qvtest::pressKeys("F2");
    const bool deleted = waitUntil([&] { return fiveK->getN_bibs() == 3; }, 15s);
    ui::installUiHost(&ui::HeadlessUi::instance());
    ASSERT_TRUE(deleted) << "the place was not deleted on the server";
    EXPECT_NE(asked.find("Do you really want to delete this bib and/or time?"), std::string::npos) << asked;
    const std::vector<int> fins{1, 2, 5};
    const std::vector<int> times{3600100, 3600250, 3600420};
    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, 3), fins);
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, 3), times) << "the place's no-time stayed on the server";

    ASSERT_TRUE(focusOn(*e));
    press("F10", "the server's result files", [&] {
        return qvtest::readFile(server / "5K.FN2") == deskResultBytes(fins, 2) &&
               qvtest::readFile(server / "5K.TM4") == deskResultBytes(times, 4);
    });
}

}  // namespace
