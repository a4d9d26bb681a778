// The workstation's timing devices from its main window with real keys, against the real
// server (in a process of its own): Tools, Initialize, External Timers has four lines; OK
// starts a TCP row whose reads the main window's poll stores on the server, its settings
// saved at once; OK again with the
// line as shown keeps the running row running; "Connected devices ..." lists the row; Scroll Lock with the internal timer running
// adds the timer's reading to the first event's times on the server; while a box is open on
// the workstation (Tools, Preferences), a device's reads are stored on the server all the same;
// Esc while a row reads asks "Okay to close this race?" with Cancel the default.

#include "client/core/device_read_queue.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "platform/settings_store.h"
#include "racedb/event_choices.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "timing/device_rows.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/server/tcp_dialog.h"
#include "ui/timing/external_timers_dialog.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class ClientDevicesWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        saved_ = Settings.deviceRows;
        savedAutoEnable_ = Settings.autoEnableTimer;
        setSettingsProgram(SettingsProgram::Workstation);
        ASSERT_TRUE(server.start());
    }
    void start() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    }
    void TearDown() override {
        internalTimer = 0;
        if (frame) frame->Destroy();
        pump();
        // The queue's worker ends as at program end (its thread's TLS state goes with it).
        stopDeviceReadQueue();
        Settings.deviceRows = saved_;
        Settings.autoEnableTimer = savedAutoEnable_;
        setSettingsProgram(SettingsProgram::Server);
    }
    bool holdsKeys() {
        qvtest::focusForKeys(*frame);
        return waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s);
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    wxWeakRef<MainFrame> frame;
    std::array<DeviceRowSettings, kDeviceRowCount> saved_;
    bool savedAutoEnable_ = false;
};

// Bib `bib` read at 10:00:00 plus the hundredths, in the open interface's bib form.
std::string openBibRead(int bib, int hundredths) {
    const int t = 3600000 + hundredths;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

TEST_F(ClientDevicesWithRealKeys, ExternalTimersStartARowWhoseReadsReachTheServerAndOkKeepsItRunning) {
    start();
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK);
    ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    const int port = qvtest::freeTcpPort();
    int lines = 0;
    std::string shownFirst;
    {
        ModalAnswers answers({[&](wxDialog& d) {
            auto& timers = dynamic_cast<ExternalTimersDialog&>(d);
            for (int i = 0; i < kDeviceRowCount && timers.device(i); ++i) ++lines;
            timers.device(0)->SetValue("Quoravel Open");
            timers.port(0)->SetValue(std::to_string(port));
            timers.event(0)->SetValue("5K");
            timers.startStop(0)->SetValue("Start");
            timers.tcp(0)->SetValue(true);
            d.FindWindow(wxID_OK)->SetFocus();
            qvtest::pressKeys("Return");
        }});
        ASSERT_TRUE(holdsKeys());
        // Tools, Initialize, its second item.
        qvtest::pressKeys("F10 Right Right Right Down Down Right Down Return");
        ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1; }, 10s)) << "no External Timers dialog";
        ASSERT_TRUE(waitUntil([&] { return deviceRows().findByLine(0) != nullptr; }, 10s));
    }
    EXPECT_EQ(lines, 4);
    SerialIO* row = deviceRows().findByLine(0);
    ASSERT_TRUE(row);
    // The row as set is in the settings file at once, not only after a clean exit.
    {
        char port_hex[16];
        std::snprintf(port_hex, sizeof port_hex, "%08x", port);
        const std::string saved = qvtest::readFile(platform::SettingsStore::userStorePath());
        EXPECT_NE(saved.find(std::string("\"COM_1\"=dword:") + port_hex), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"TCP_1\"=dword:00000001"), std::string::npos) << saved;
    }

    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    ASSERT_TRUE(device.send(openBibRead(102, 250) + openBibRead(101, 300)));
    ASSERT_TRUE(waitUntil([&] { return deviceReadQueue().waiting() == 0 && fiveK->getN_bibs() == 2; }, 15s))
        << "stored " << fiveK->getN_bibs();
    EXPECT_EQ(fiveK->getFin(1), 2);
    EXPECT_EQ(fiveK->getFin(2), 1);
    EXPECT_EQ(fiveK->getTime(1), 3600250);
    EXPECT_EQ(fiveK->getTime(2), 3600300);

    // Tools, "Connected devices ...": the row on its port.
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("F10 Right Right Right Down Down Down Down Down Down Return");
    TCPDialog* connections = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<TCPDialog*>(w); d && d->IsShown()) connections = d;
            return connections != nullptr;
        },
        10s));
    auto* list = dynamic_cast<wxListBox*>(connections->FindWindow(TCPDialog::IDC_LIST));
    ASSERT_TRUE(list);
    ASSERT_GE(list->GetCount(), 1u);
    EXPECT_NE(list->GetString(0).ToStdString().find(std::to_string(port)), std::string::npos)
        << list->GetString(0).ToStdString();
    connections->Hide();
    pump();

    // Opened again, the running line shows Start; OK leaves it running and reading.
    {
        ModalAnswers answers({[&](wxDialog& d) {
            shownFirst = dynamic_cast<ExternalTimersDialog&>(d).startStop(0)->GetValue().ToStdString();
            d.FindWindow(wxID_OK)->SetFocus();
            qvtest::pressKeys("Return");
        }});
        ASSERT_TRUE(holdsKeys());
        qvtest::pressKeys("F10 Right Right Right Down Down Right Down Return");
        ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1; }, 10s));
        pump();
    }
    EXPECT_EQ(shownFirst, "Start");
    EXPECT_EQ(deviceRows().findByLine(0), row) << "OK stopped or restarted the running row";
    ASSERT_TRUE(device.send(openBibRead(103, 400)));
    EXPECT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == 3; }, 15s));
}

TEST_F(ClientDevicesWithRealKeys, ARowStartedWithTheRaceShowsStartAndOkKeepsItRunning) {
    // "Auto enable timer": the saved line starts when the race opens.
    const int port = qvtest::listenOnFirstDeviceRow();
    Settings.deviceRows[0].started = true;
    start();
    SerialIO* row = deviceRows().findByLine(0);
    ASSERT_TRUE(row) << "the race start-up started no row";
    std::string shown;
    {
        ModalAnswers answers({[&](wxDialog& d) {
            shown = dynamic_cast<ExternalTimersDialog&>(d).startStop(0)->GetValue().ToStdString();
            d.FindWindow(wxID_OK)->SetFocus();
            qvtest::pressKeys("Return");
        }});
        ASSERT_TRUE(holdsKeys());
        qvtest::pressKeys("F10 Right Right Right Down Down Right Down Return");
        ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1; }, 10s));
        pump();
    }
    EXPECT_EQ(shown, "Start");
    EXPECT_EQ(deviceRows().findByLine(0), row) << "OK stopped the row the race start-up started";
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    ASSERT_TRUE(device.send(openBibRead(105, 500)));
    EXPECT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == 1; }, 15s));
    EXPECT_EQ(fiveK->getFin(1), 5);
}

// Esc on the status screen while a row reads asks first, Cancel the default: Cancel keeps the
// row reading; OK closes the connection and stops the row.
TEST_F(ClientDevicesWithRealKeys, EscWhileARowReadsAsksWithCancelTheDefault) {
    const int port = qvtest::listenOnFirstDeviceRow();
    start();
    ASSERT_TRUE(deviceRows().findByLine(0)) << "the race start-up started no row";
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Cancel);
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s)) << "no question";
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Okay to close this race?");
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].kind, ui::BoxKind::OkCancelDefaultCancel);
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    ASSERT_TRUE(device.send(openBibRead(105, 500)));
    EXPECT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == 1; }, 15s)) << "Cancel stopped the row";

    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Ok);
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s)) << "OK kept the race";
    EXPECT_EQ(deviceRows().findByLine(0), nullptr) << "OK kept the row";
}

TEST_F(ClientDevicesWithRealKeys, TheStatusBarCountsTheReadsStoredOnTheServer) {
    const int port = qvtest::listenOnFirstDeviceRow();
    start();
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    const DeviceReadQueue::Counts before = deviceReadQueue().counts();
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    ASSERT_TRUE(device.send(openBibRead(102, 250) + openBibRead(101, 300) + openBibRead(105, 400)));
    ASSERT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == 3; }, 15s));
    const std::string expected =
        "5K:" + std::to_string(before.stored + 3) + "/" + std::to_string(before.read + 3);
    const auto shown = [] { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Activity); };
    EXPECT_TRUE(waitUntil([&] { return shown() == expected; }, 5s))
        << "shown \"" << shown() << "\", expected \"" << expected << "\"";
}

TEST_F(ClientDevicesWithRealKeys, ABoxOpenOnTheWorkstationStopsNoDeviceRead) {
    const int port = qvtest::listenOnFirstDeviceRow();
    start();
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(port));
    bool sent = false;
    int storedWhileUp = -1;
    {
        // The person leaves Preferences open while the device reads; the box is closed only
        // once the reads were stored, or after the deadline.
        ModalAnswers answers({[&](wxDialog& d) {
                                 sent = device.send(openBibRead(102, 250) + openBibRead(101, 300) +
                                                    openBibRead(105, 400));
                                 (void)waitUntil([&] { return sent && fiveK->getN_bibs() == 3; }, 20s);
                                 storedWhileUp = fiveK->getN_bibs();
                                 ModalAnswers::keys("Escape")(d);
                             }},
                             60s);
        ASSERT_TRUE(holdsKeys());
        // Tools, Preferences.
        qvtest::pressKeys("F10 Right Right Right Down Return");
        // The box's loop, and the answer's wait inside it, run inside this wait.
        ASSERT_TRUE(waitUntil([&] { return storedWhileUp >= 0; }, 50s)) << "no Preferences box";
        EXPECT_FALSE(answers.timedOut());
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(storedWhileUp, 3) << "reads stored on the server while the box was up";
    EXPECT_EQ(fiveK->getFin(1), 2);
}

TEST_F(ClientDevicesWithRealKeys, ScrollLockStoresTheInternalTimersReadingOnTheServer) {
    start();
    EventResults* first = raceEvents().first();
    ASSERT_TRUE(first);
    const int before = first->getN_times();
    // Without the internal timer, nothing.
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Scroll_Lock");
    pump();
    {
        ModalAnswers answers({ModalAnswers::keys("Return")});
        ASSERT_TRUE(holdsKeys());
        // Tools, Initialize, its fourth item: Start Internal Timer.
        qvtest::pressKeys("F10 Right Right Right Down Down Right Down Down Down Return");
        ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1; }, 10s));
    }
    ASSERT_TRUE(waitUntil([] { return internalTimer.load() != 0; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return deviceReadQueue().waiting() == 0; }, 10s));
    EXPECT_EQ(first->getN_times(), before);
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Scroll_Lock");
    EXPECT_TRUE(waitUntil([&] { return first->getN_times() == before + 1; }, 10s))
        << "the time did not reach the server";
}

}  // namespace
