// The fingerprint a timer at a workstation is asked to compare is where the person at
// QVServer can read it: on the status screen while the race is served, and in Help > About,
// whose button copies it to the clipboard.

#include "apps/qvserver/server_wiring.h"
#include "core/race_state.h"
#include "core/settings.h"
#include "racedb/race_session_from_master.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "server/server_tls.h"
#include "support/gui/real_keys_helpers.h"
#include "support/loopback_socket.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/base/about_dialog.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ServerFingerprint : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        wireServerProgram();
        fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race_, fs::copy_options::recursive);
        port_ = Settings.tcpServerPort;
        Settings.tcpServerPort = qvtest::freeTcpPort();
        installRaceSession(&session_);
        frame_ = new MainFrame();
        frame_->Show();
        pump();
    }
    void TearDown() override {
        if (raceState().raceOpen) frame_->workspace()->CmRaceClose(false, true);
        frame_->Destroy();
        pump();
        installRaceSession(nullptr);
        Settings.tcpServerPort = port_;
    }

    qvtest::TempDir dir_;
    qvtest::ScopedCurrentDir cwd_{dir_.path()};
    fs::path race_ = dir_ / "race";
    MasterRaceSession session_;
    MainFrame* frame_ = nullptr;
    int port_ = 0;
};

TEST_F(ServerFingerprint, TheStatusScreenAndAboutShowItAndAboutCopiesIt) {
    frame_->workspace()->OpenRace((race_ / "sample.frm").string());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_TRUE(waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
    ASSERT_TRUE(tls);
    const std::string fingerprint = tls->fingerprint();
    ASSERT_EQ(fingerprint.size(), 95u);

    Workspace* screen = frame_->workspace();
    EXPECT_TRUE(waitUntil(
        [&] {
            screen->Refresh();
            screen->Update();
            return screen->shownFingerprint() == fingerprint;
        },
        10s))
        << "the status screen shows \"" << screen->shownFingerprint() << "\"";

    std::string shown;
    qvtest::ModalAnswers about({[&](wxDialog& d) {
        auto* text = dynamic_cast<wxTextCtrl*>(d.FindWindow(AboutDlg::IDC_FINGERPRINT));
        shown = text ? text->GetValue().ToStdString() : "<no fingerprint>";
        wxCommandEvent copy(wxEVT_BUTTON, AboutDlg::IDC_COPY_FINGERPRINT);
        d.ProcessWindowEvent(copy);
        d.EndModal(wxID_OK);
    }});
    wxCommandEvent open(wxEVT_MENU, CM_HELP_ABOUT);
    screen->ProcessWindowEvent(open);
    ASSERT_TRUE(waitUntil([&] { return about.answered() == 1; }, 10s));
    EXPECT_EQ(shown, fingerprint);
    std::string copied;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) copied = data.GetText().ToStdString();
        wxTheClipboard->Close();
    }
    EXPECT_EQ(copied, fingerprint);
}

}  // namespace
