// The workstation's main window with a device row started with the race, its link to the
// real server (in a process of its own) running through a network that is cut and mended: the
// race closes on the cut, the row goes on reading, the status bar says how many reads wait for
// the server, and once the workstation is logged on again every read is stored once and the
// row still runs.

#include "client/core/device_read_queue.h"
#include "core/settings.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "support/device_peer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "timing/device_rows.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace client_row_link_cut {

using namespace std::chrono_literals;

// Runner n's bib read at 10:00:00 plus n hundredths: each read known by its time.
std::string bibRead(int n) { return qvtest::openBibRead(qvtest::ServedRace::kFirstAddedBib + n, n); }

class WorkstationRowThroughACut : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        setSettingsProgram(SettingsProgram::Workstation);
        server.addRunners(kReads);
        ASSERT_TRUE(server.start());
        relay = std::make_unique<qvtest::CuttableRelay>(server.port());
        devicePort = qvtest::listenOnFirstDeviceRow();
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        qvtest::ModalAnswers connect({qvtest::ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", relay->port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(pumped([&] { return workstationOf(frame)->raceOpen() && deviceRows().size() == 1; }, 30s));
        EventResults* fiveK = raceEvents().byName("5K");
        ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        stopDeviceReadQueue();
        relay.reset();
        setSettingsProgram(SettingsProgram::Server);
    }
    bool pumped(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pump();
            wxMilliSleep(5);
        }
        return true;
    }
    static std::string activity() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Activity); }
    // How many reads the status bar says wait for the server; 0 when it says none do.
    static int shownWaiting() {
        const std::string text = activity();
        const size_t at = text.find(", ");
        return at == std::string::npos || text.find("for the server") == std::string::npos ? 0 : std::atoi(text.c_str() + at + 2);
    }

    static constexpr int kReads = 100;
    qvtest::SavedDeviceRows rows;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    std::unique_ptr<qvtest::CuttableRelay> relay;
    wxWeakRef<MainFrame> frame;
    int devicePort = 0;
};

TEST_F(WorkstationRowThroughACut, TheRowReadsOnThroughACutAndEveryReadIsStoredOnceAfterIt) {
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    std::atomic<int> sent{0};
    // About 20 reads a second.
    std::thread feed([&] {
        for (int n = 1; n <= kReads; ++n) {
            if (!device.send(bibRead(n))) return;
            sent = n;
            std::this_thread::sleep_for(50ms);
        }
    });
    struct Joined {
        std::thread& t;
        ~Joined() {
            if (t.joinable()) t.join();
        }
    } joined{feed};
    ASSERT_TRUE(pumped([&] { return sent >= 20; }, 20s));
    SerialIO* row = deviceRows().findByLine(0);
    relay->cut();
    ASSERT_TRUE(pumped([&] { return !workstationOf(frame)->raceOpen(); }, 10s)) << "the cut was not found";
    EXPECT_EQ(deviceRows().findByLine(0), row) << "the row stopped with the race";
    // What the row reads meanwhile waits, and the status bar says how much.
    EXPECT_TRUE(pumped([&] { return shownWaiting() >= 10; }, 10s)) << "shown: \"" << activity() << "\"";
    const int shown = shownWaiting();
    EXPECT_TRUE(pumped([&] { return shownWaiting() > shown; }, 10s)) << "the count stays at " << shown;
    relay->mend();
    ASSERT_TRUE(pumped([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << "not logged on again";
    ASSERT_TRUE(pumped([&] { return sent == kReads; }, 20s));
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    EXPECT_TRUE(pumped([&] { return fiveK->getN_times() >= kReads && shownWaiting() == 0; }, 30s))
        << fiveK->getN_times() << " stored; shown: \"" << activity() << "\"";
    std::vector<int> times = fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times()).value_or(std::vector<int>{});
    std::sort(times.begin(), times.end());
    std::vector<int> expected;
    for (int n = 1; n <= kReads; ++n) expected.push_back(3600000 + n);
    EXPECT_EQ(times, expected) << "every read once";
    EXPECT_EQ(deviceRows().findByLine(0), row) << "the row runs after the log-on";
}

}  // namespace client_row_link_cut
