// The workstation's "&Reports" command against the real server: the person picks a listing
// with real keys, the server runs it, and its output opens in a text view; a listing whose
// include is missing brings the server's warning up in a box and opens nothing. The server
// runs in a process of its own, since the workstation opens the race in the test's.

#include "client/core/client_settings.h"
#include "client/core/tcp_client.h"
#include "core/ui_host.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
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
        // The server runs in a process of its own: the workstation opens the race here.
        qvtest::writeFile(server / "RES.lst", "NO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n");
        qvtest::writeFile(server / "WITHINC.lst", ".include            GONE.lst\nFIELD               Name\n");
        ASSERT_TRUE(server.start());
        port = server.port();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        wxYield();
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

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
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
