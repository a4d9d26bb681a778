// Times of the server's events file as the workstation reads them at race open, against the
// real server (in a process of its own): a bare number in MIN or MAX is seconds on the
// workstation, where the server reads hundredths.

#include "core/settings.h"
#include "racedb/event_choices.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "ui/client/client_main_frame.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class WorkstationEventTimes : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        setSettingsProgram(SettingsProgram::Workstation);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        setSettingsProgram(SettingsProgram::Server);
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    wxWeakRef<ClientMainFrame> frame;
};

TEST_F(WorkstationEventTimes, ABareNumberInTheEventsFileIsSeconds) {
    std::filesystem::remove(server / "Events.xml");
    qvtest::writeFile(server / "EVENTS", "Start START\n5K FIN MIN 90 MAX 1:30\n");
    ASSERT_TRUE(server.start());
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
    ModalAnswers connect({ModalAnswers::keys("Return")});
    frame = new ClientMainFrame(ConnectStart{"127.0.0.1", server.port(), "", 10});
    frame->Show();
    frame->SetupWindow();
    ASSERT_TRUE(waitUntil([&] { return frame && frame->raceOpen(); }, 30s));
    EventResults* fiveK = eventAtPosition(raceEvents().first(), 2);
    ASSERT_NE(fiveK, nullptr);
    ASSERT_EQ(fiveK->name, "5K");
    EXPECT_EQ(fiveK->time_1, 9000);
    EXPECT_EQ(fiveK->time_2, 9000);
}

}  // namespace
