// A device read that comes while a question of a listing run on the server is up at the
// workstation is stored on the server before the person answers: the workstation's log-on
// opened the clock's connection beside the main link with the password typed once, and the
// read goes on it while the main link waits for the answer. The real server runs in a process
// of its own with a logon; a second workstation's link looks at the event meanwhile.

#include "client/core/device_read_queue.h"
#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/results_replies.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/version.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "served_workstation_helpers.h"
#include "support/device_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/test_support.h"
#include "ui/base/wx_ui_host.h"
#include "ui/client/modal_showing.h"
#include "ui/listing/listing_window.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;
namespace op = protocol::results_op;

class ListingQuestionReadsWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // A device row of the workstation starts with the race.
        devicePort = qvtest::listenOnFirstDeviceRow();
        qvtest::writeFile(server / "ASK.lst", ".prompt             ?EVENT\nFROM PAGE NUMBER    ?First page\n"
                                              "NO PAGE NUMBERS\nFIELD               Name\n");
        qvtest::serveWorkstation(server, protocol::RoleRecord("Timer"), frame, logon);
    }
    void TearDown() override {
        ui::installUiHost(&ui::HeadlessUi::instance());
        wxTheApp->SetTopWindow(nullptr);
        if (frame) frame->Destroy();
        wxYield();
        stopDeviceReadQueue();
    }
    // The 5K's finishers as another workstation's link reads them on the server.
    std::optional<int> finishersOnTheServer(TCPClient& other) {
        return resultsNumber(other, *protocol::resultsRequest("5K", op::kGetNBibs, {}));
    }

    // Put back after TearDown, once the window and its rows are gone.
    qvtest::SavedDeviceRows savedRows_;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    qvtest::TempDir out;
    qvtest::ScopedSetting toFile{"Print to file", (out / "printed.pdf").string()};
    int devicePort = 0;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> logon;
};

TEST_F(ListingQuestionReadsWithRealKeys, AReadDuringTheRunsQuestionIsStoredBeforeTheBoxIsAnswered) {
    ASSERT_TRUE(frame);
    TCPClient* link = workstationOf(frame)->link();
    ASSERT_TRUE(link);
    // The password was asked once: the clock's connection logged on with it, asking nothing.
    EXPECT_EQ(logon->answered(), 2);
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return link->readsLink() != nullptr; }, 10s)) << "no clock connection";
    EXPECT_TRUE(link->readsLink()->loggedOn());
    EXPECT_EQ(link->readsLink()->logonName(), "desk1");

    TCPClient other("127.0.0.1", server.port(), qvtest::plainLink());
    LogonQuestions desk;
    desk.askLogon = [](std::string& name, std::string& password) {
        name = "desk1";
        password = "Secret1";
        return true;
    };
    ASSERT_EQ(other.Hello(getVersionString(), "", desk), TCPClient::LogonStatus::Ok);
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_TRUE(fiveK && fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    ASSERT_EQ(finishersOnTheServer(other), 0);

    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    wxCommandEvent reports(wxEVT_MENU, CM_REPORTS);
    frame->ProcessWindowEvent(reports);
    ListingWindow* listings = workstationOf(frame)->listingWindow();
    ASSERT_TRUE(listings) << "no listings window";
    qvtest::focusForKeys(*listings);
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return qvtest::holdsKeys(*listings); }, 10s));
    qvtest::pressKeys("Home");
    ASSERT_TRUE(qvtest::pumpedUntil([&] { return listings->model().cursor() == 0; }, 10s));

    ui::installUiHost(&WxUiHost::instance());
    bool sent = false, modal = false;
    std::optional<int> storedWhileUp;
    {
        // The person takes their time at the run's first question; a bib is read meanwhile.
        // The box is answered once the server has the read, or after the deadline.
        ModalAnswers answers({[&](wxDialog& dialog) {
                                  modal = modalShowing();
                                  sent = device.send("QVBI,103,10:00:02.50\r\n");
                                  const auto end = std::chrono::steady_clock::now() + 10s;
                                  while (std::chrono::steady_clock::now() < end) {
                                      storedWhileUp = finishersOnTheServer(other);
                                      if (storedWhileUp == 1) break;
                                      wxTheApp->Yield(true);
                                      wxMilliSleep(20);
                                  }
                                  ModalAnswers::keys("5 K Return")(dialog);
                              },
                              ModalAnswers::keys("a b c Return")},
                             40s);
        qvtest::pressKeys("Return");
        EXPECT_TRUE(qvtest::pumpedUntil([&] { return answers.answered() == 2; }, 30s));
    }
    ui::installUiHost(&ui::HeadlessUi::instance());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(modal) << "the question was no box of the run";
    EXPECT_EQ(storedWhileUp, 1) << "the read did not reach the server while the question was up";
    // The run went on to its output, and the read is stored once.
    ASSERT_TRUE(qvtest::pumpedUntil(
        [&] { return std::filesystem::exists(out / "printed.pdf") && std::filesystem::file_size(out / "printed.pdf") > 0; },
        20s))
        << "nothing printed";
    EXPECT_TRUE(qvtest::pumpedUntil([&] { return deviceReadQueue().waiting() == 0; }, 10s));
    EXPECT_EQ(fiveK->getN_bibs(), 1);
    EXPECT_EQ(fiveK->getFin(1), 3);
    EXPECT_TRUE(link->Ping());
}

}  // namespace
