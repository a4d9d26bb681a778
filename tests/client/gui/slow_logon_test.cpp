// A timer at a second desk who takes their time: under a window manager, with the real server
// and real keys, the trust question is answered 15 s after it shows and the password typed
// 5 s after the logon dialog shows, where the keyboard already is (the name given with
// "/login=" offered, the focus in the password box). The workstation logs on at the first
// try, without a warning, although the server allows only 10 s to log on.

#include "client/core/client_settings.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/gui/logon_answer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/client/connect_dialogs.h"

#include <gtest/gtest.h>
#include <wx/generic/msgdlgg.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The person at the workstation: answers each dialog once it has the keyboard, after reading
// it for a while. Every key goes where the focus is; the person never clicks.
class SlowPerson : public wxTimer {
public:
    SlowPerson() { Start(100); }
    ~SlowPerson() override { Stop(); }

    void Notify() override {
        wxDialog* shown = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShownOnScreen()) shown = d;
        if (!shown || shown == answered_) return;
        if (shown != seen_) {
            seen_ = shown;
            since_ = Clock::now();
        }
        // The window manager gives the dialog the keyboard; the person waits for it.
        if (!qvtest::holdsKeys(*shown)) return;
        if (dynamic_cast<ConnectDialog*>(shown)) {
            answer(*shown, "Return");
        } else if (auto* logon = dynamic_cast<LogonDialog*>(shown)) {
            if (Clock::now() - since_ < 5s) return;
            auto* name = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("login", logon));
            wxWindow* focus = wxWindow::FindFocus();
            nameOffered = name ? name->GetValue().ToStdString() : "";
            focusIn = focus ? focus->GetName().ToStdString() : "";
            ++logonDialogs;
            answer(*shown, qvtest::keysFor("Secret1") + " Return");
        } else if (!trusted) {
            // The fingerprint is read and compared: 15 s. Alt+Y is the box's Yes.
            if (Clock::now() - since_ < 15s) return;
            trusted = true;
            answer(*shown, "alt+y");
        } else {
            auto* box = dynamic_cast<wxGenericMessageDialog*>(shown);
            otherBoxes.push_back(box ? box->GetMessage().ToStdString() : shown->GetTitle().ToStdString());
            answer(*shown, "Return");
        }
    }

    bool trusted = false;
    int logonDialogs = 0;
    std::string nameOffered;
    std::string focusIn;
    std::vector<std::string> otherBoxes;

private:
    void answer(wxDialog& dialog, const std::string& keys) {
        answered_ = &dialog;
        qvtest::pressKeys(keys);
    }

    wxDialog* seen_ = nullptr;
    wxDialog* answered_ = nullptr;
    Clock::time_point since_;
};

class SlowLogonWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        protocol::RoleRecord desk = protocol::RoleRecord::withoutRights("Desk");
        desk.enter = {1, 1, 1, 0};
        qvtest::writeFile(server / "QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", 1000), "Desk"}}));
        qvtest::writeFile(server / "QVRoles.xml", rolesFileText({desk}));
        ASSERT_TRUE(server.start());
        // The person's boxes are the program's own.
        ui::installUiHost(&WxUiHost::instance());
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        ui::installUiHost(&ui::HeadlessUi::instance());
    }

    qvtest::WindowManager windowManager;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
};

TEST_F(SlowLogonWithRealKeys, TrustAnsweredAfter15sAndThePasswordTypedLateLogOnAtTheFirstTry) {
    ASSERT_TRUE(windowManager.running());
    ConnectStart start;
    start.address = "127.0.0.1";
    start.port = server.port();
    start.savedLogin = "desk1";  // "/login=desk1"
    frame = makeWorkstationWindow(start);
    frame->Show();
    SlowPerson person;
    workstationOf(frame)->SetupWindow();
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 60s))
        << "boxes: " << (person.otherBoxes.empty() ? "none" : person.otherBoxes[0]) << ", logon dialogs "
        << person.logonDialogs;
    EXPECT_TRUE(person.trusted);
    EXPECT_EQ(person.logonDialogs, 1) << "the first log-on worked";
    EXPECT_EQ(person.nameOffered, "desk1");
    EXPECT_EQ(person.focusIn, "password");
    EXPECT_TRUE(person.otherBoxes.empty()) << person.otherBoxes[0];
    EXPECT_EQ(frame->GetTitle(), "RUN5K, desk1, Desk");
    const std::string server = "127.0.0.1:" + std::to_string(this->server.port());
    EXPECT_EQ(pinnedFingerprint(server), ServerTls::load(ServerTls::userFolder())->fingerprint());
}

}  // namespace
