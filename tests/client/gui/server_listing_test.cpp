// The workstation's "&Reports" command against the real server: the person picks a listing
// with real keys, the server runs it, and its output opens in a text view; a listing whose
// include is missing brings the server's warning up in a box and opens nothing.

#include "client/core/client_settings.h"
#include "client/core/tcp_client.h"
#include "core/ui_host.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "timing/device_rows.h"
#include "ui/client/client_main_frame.h"
#include "ui/client/client_text_view.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

bool pumpFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

class ServerListingWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        if (const char* old = std::getenv("XDG_CACHE_HOME")) cacheBefore = old;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
        ASSERT_TRUE(race.open());
        race.write("RES.lst", "NO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n");
        race.write("WITHINC.lst", ".include            GONE.lst\nFIELD               Name\n");
        port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        wxYield();
        stopRaceServer();
        stopDeviceRows();
        if (cacheBefore) ::setenv("XDG_CACHE_HOME", cacheBefore->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

    // The main window, logged on through its connect dialog (the address and port filled in).
    void logOn() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = new ClientMainFrame(ConnectStart{"127.0.0.1", port, "", 10});
        frame->Show();
        frame->SetupWindow();
        ASSERT_TRUE(pumpFor([this] { return frame->link() && frame->link()->loggedOn(); }));
    }

    ClientTextView* runReports(const std::string& keys) {
        ModalAnswers pick({ModalAnswers::keys(keys)});
        wxCommandEvent command(wxEVT_MENU, ClientMainFrame::CM_REPORTS);
        frame->ProcessWindowEvent(command);
        EXPECT_EQ(pick.answered(), 1);
        wxWindow* text = wxWindow::FindWindowByName("text", frame);
        return text ? dynamic_cast<ClientTextView*>(text->GetParent()) : nullptr;
    }

    qvtest::TempDir cache;
    std::optional<std::string> cacheBefore;
    qvtest::SessionRace race;
    int port = 0;
    ClientMainFrame* frame = nullptr;
};

TEST_F(ServerListingWithRealKeys, ReportsRunsThePickedListingAndShowsItsOutput) {
    logOn();
    ASSERT_TRUE(frame);
    // The list is sorted: RES.lst, then WITHINC.lst.
    ClientTextView* view = runReports("Return");
    ASSERT_TRUE(view) << "no output view";
    const std::filesystem::path kept = clientWorkFolder("127.0.0.1", port) / "QVTMP$$$.TXT";
    EXPECT_EQ(view->text().ToStdString(), qvtest::readFile(kept));
    EXPECT_NE(view->text().Find("JOHN SMITH"), wxNOT_FOUND) << view->text();
    EXPECT_EQ(view->GetTitle(), "QVTMP$$$.TXT");
    view->Destroy();
    wxYield();

    // The server's warning reaches the person; nothing opens; the link stays in step.
    EXPECT_EQ(runReports("Down Return"), nullptr);
    bool warned = false;
    for (const auto& box : ui::HeadlessUi::instance().boxes())
        warned |= box.text == "Warning! Cannot find file: GONE.lst";
    EXPECT_TRUE(warned);
    EXPECT_TRUE(frame->link()->Ping());
}

}  // namespace
