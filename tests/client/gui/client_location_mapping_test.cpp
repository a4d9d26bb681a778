// The location mapping of the workstation's race against the real server (in a process of its
// own): the race open fetches the server's "events_mapping.ini" and the engine's location
// look-up finds its events there, without a question; the mapping goes with the connection.

#include "client/core/client_race_parts.h"
#include "core/dictionary.h"
#include "racedb/event_definitions.h"
#include "racedb/results_store.h"
#include "support/gui/real_keys_helpers.h"
#include "support/scoped_install.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class ClientLocationMappingWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    void openRace() {
        ASSERT_TRUE(server.start());
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    wxWeakRef<MainFrame> frame;
};

TEST_F(ClientLocationMappingWithRealKeys, TheRaceOpenLoadsTheServersMappingWithoutAskingAndTheCloseDropsIt) {
    qvtest::writeFile(server / "events_mapping.ini", "MAT1=5K\nno pair here\nfinish=Start5K=x\n");
    openRace();
    Dictionary* mapping = raceParts().locationMapping();
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->get("mat1"), "5K");
    EXPECT_EQ(mapping->get("FINISH"), "Start5K=x");
    EXPECT_EQ(mapping->get("no pair here"), std::nullopt);
    for (const ui::HeadlessUi::ShownBox& box : ui::HeadlessUi::instance().boxes())
        EXPECT_EQ(box.text.find("mapping"), std::string::npos) << box.text;

    // The engine's location look-up finds the mapped event.
    const LocationEvent found = lookUpLocation("MAT1", "reader");
    ASSERT_EQ(found.state, LocationEvent::State::Found);
    ASSERT_NE(found.event, nullptr);
    EXPECT_EQ(found.event->name, "5K");

    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(raceParts().locationMapping(), nullptr);
}

TEST_F(ClientLocationMappingWithRealKeys, AServerWithoutAMappingGivesAnEmptyOne) {
    openRace();
    Dictionary* mapping = raceParts().locationMapping();
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->get("MAT1"), std::nullopt);
}

}  // namespace
