// The workstation's main window over the real server (in a process of its own): after the
// connect dialog (and the logon dialog of a server with users) it logs on over TLS, opens the
// server's race and names database, log-on and role in the caption; a race key the role lacks
// the right for is refused in the status bar, naming the right, and Q or Esc closes the
// connection; when the server goes away and comes back, the
// window closes the race, connects again and reopens it.

#include "client/core/client_settings.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/gui/logon_answer_helpers.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/listing/listing_window.h"
#include "ui/base/master_window.h"
#include "ui/racedb/browse_window.h"
#include "ui/racedb/enter_window.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class ClientRaceWindowWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        if (withUsers) {
            qvtest::writeFile(server / "QVClients.xml",
                              clientsFileText({{"desk1", hashPassword("Secret1", 1000), role.name}}));
            qvtest::writeFile(server / "QVRoles.xml", rolesFileText({role}));
        }
        ASSERT_TRUE(server.start());
        // The server is trusted already: its certificate's fingerprint is pinned.
        std::shared_ptr<ServerTls> tls = ServerTls::load(ServerTls::userFolder());
        ASSERT_TRUE(tls);
        ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(server.port()), tls->fingerprint()));
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }

    // The main window as the program starts it; its connect dialog is answered with Return,
    // then the dialogs that follow.
    void startWindow(std::vector<ModalAnswers::Answer> more = {}, const std::string& login = {}) {
        ConnectStart start;
        start.address = "127.0.0.1";
        start.port = server.port();
        start.savedLogin = login;  // "/login="
        frame = makeWorkstationWindow(start);
        frame->Show();
        more.insert(more.begin(), ModalAnswers::keys("Return"));
        answers = std::make_unique<ModalAnswers>(std::move(more), 20s);
        workstationOf(frame)->SetupWindow();
    }

    std::string caption() const { return frame->GetTitle().ToStdString(); }

    // A desk that enters names but may not touch results.
    static protocol::RoleRecord deskRole() {
        protocol::RoleRecord desk = protocol::RoleRecord::withoutRights("Desk");
        desk.enter = {1, 1, 1, 0};
        return desk;
    }

    bool withUsers = false;
    protocol::RoleRecord role = deskRole();
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
};

TEST_F(ClientRaceWindowWithRealKeys, TheRaceOpensWithItsCaptionAndQClosesTheConnection) {
    startWindow();
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(answers->answered(), 1);
    EXPECT_EQ(caption(), "RUN5K, (no name), Default") << "a server without users, no name given or kept";
    const std::filesystem::path work = clientWorkFolder("127.0.0.1", server.port());
    EXPECT_TRUE(std::filesystem::exists(work / "Events.xml"));
    // The main timer runs: the clock shows, "connected" blinks.
    auto pane = [](ui::StatusPane p) { return ui::HeadlessUi::instance().paneText(p); };
    EXPECT_TRUE(waitUntil([&] { return pane(ui::StatusPane::Clock).ends_with("M"); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return pane(ui::StatusPane::Clients) == "connected"; }, 5s));
    // Connect is disabled while the race is open.
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(Workstation::CM_CONNECT));

    // A letter that is no race key changes nothing; Q closes the connection and the race.
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    qvtest::pressKeys("x");
    EXPECT_FALSE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 500ms));
    qvtest::pressKeys("q");
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s));
    EXPECT_EQ(caption(), "Quoravel");
    EXPECT_EQ(workstationOf(frame)->link(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(work / "Events.xml")) << "the work copies go with the race";
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(Workstation::CM_CONNECT));
}

// The desk's name given with "/login=" names it in the caption on a server without users, on
// the new connection that reopens the race too.
TEST_F(ClientRaceWindowWithRealKeys, TheServerStoppedAndStartedAgainTheRaceOpensAgain) {
    startWindow({}, "desk3");
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(caption(), "RUN5K, desk3, Default");
    server.kill();
    // The keep-alive finds the server gone within two of its periods.
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 20s));
    EXPECT_EQ(caption(), "Quoravel");
    ASSERT_TRUE(server.start());
    // The connect cycle tries again every 5 s and reopens the race.
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(caption(), "RUN5K, desk3, Default");
    EXPECT_EQ(answers->answered(), 1) << "the connect dialog shows only once";
}

class ClientRaceWindowOfARoleWithRealKeys : public ClientRaceWindowWithRealKeys {
protected:
    ClientRaceWindowOfARoleWithRealKeys() { withUsers = true; }
};

TEST_F(ClientRaceWindowOfARoleWithRealKeys, TheCaptionNamesTheLogonAndRoleAndEscClosesTheConnection) {
    startWindow({qvtest::logonAnswer("desk1", "Secret1")});
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(answers->answered(), 2);
    EXPECT_EQ(caption(), "RUN5K, desk1, Desk");
    // Esc closes the connection once "Okay to close this race?" is answered OK.
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Ok);
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s));
    EXPECT_EQ(caption(), "Quoravel");
}

class ClientRaceKeysWithoutResultsWithRealKeys : public ClientRaceWindowWithRealKeys {
protected:
    ClientRaceKeysWithoutResultsWithRealKeys() {
        withUsers = true;
        role = protocol::RoleRecord("Timer");
        role.results.access = 0;
    }

    // A letter typed while the race window has the keys (no work window open).
    void raceKey(const std::string& key) {
        ASSERT_TRUE(waitUntil([&] { return frame->GetActiveChild() == nullptr; }, 10s)) << "a work window stayed";
        qvtest::focusForKeys(*frame);
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
        qvtest::pressKeys(key);
    }

    void closeWorkWindows() {
        frame->ProcessCommand(CM_CLOSE_CHILDREN);
        pump();
    }

    static std::string status() { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); }
};

TEST_F(ClientRaceKeysWithoutResultsWithRealKeys, TheRaceKeysFollowTheRoleAndQClosesTheConnection) {
    startWindow({qvtest::logonAnswer("desk1", "Secret1")});
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(caption(), "RUN5K, desk1, Timer");
    auto* race = dynamic_cast<MasterWindow*>(wxWindow::FindWindowByName("Master Menu", frame));
    ASSERT_NE(race, nullptr) << "no race window";
    EXPECT_FALSE(race->IsShown());

    // Without the results right R opens nothing: the status bar names the right.
    ASSERT_TRUE(waitUntil([&] { return frame->GetActiveChild() == nullptr; }, 10s));
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    EXPECT_TRUE(qvtest::pressKeysAndWait("r"));
    pump();
    EXPECT_EQ(frame->GetActiveChild(), nullptr);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(status(), "Refused: the role \"Timer\" lacks the right Results: Access (the results editor).");
    EXPECT_TRUE(race->keyCommand('R')) << "the race window dropped R";

    // B, E and L open their work windows.
    raceKey("b");
    EXPECT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 10s)) << "B opened no browser";
    closeWorkWindows();
    raceKey("e");
    EXPECT_TRUE(waitUntil([&] { return EnterWindow::current() != nullptr; }, 10s)) << "E opened no data entry";
    closeWorkWindows();
    raceKey("l");
    EXPECT_TRUE(waitUntil([&] { return workstationOf(frame)->listingWindow() != nullptr; }, 10s)) << "L opened no listings";
    closeWorkWindows();
    EXPECT_TRUE(workstationOf(frame)->raceOpen());

    // Q closes the connection, and the race window goes with it.
    wxWeakRef<wxWindow> gone(race);
    raceKey("Q");
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s));
    EXPECT_EQ(caption(), "Quoravel");
    EXPECT_FALSE(gone);
}

TEST_F(ClientRaceKeysWithoutResultsWithRealKeys, IAndMShowTheInitializeAndMiscellaneousPopUps) {
    // The Initialize pop-up's first item asks for the event; the question is cancelled.
    startWindow({qvtest::logonAnswer("desk1", "Secret1"), ModalAnswers::keys("Escape")});
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    ui::HeadlessUi::instance().reset();
    {
        qvtest::KeysFromTimer choose("Down Return");
        raceKey("i");
        EXPECT_TRUE(waitUntil([&] { return answers->answered() == 3; }, 10s)) << "Initialize Results did not run";
    }
    // The Miscellaneous pop-up's first item: the server has no MergeProb.txt.
    {
        qvtest::KeysFromTimer choose("Down Return");
        raceKey("m");
        ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s)) << "nothing shown";
        EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "MergeProb.txt doesn't exist");
    }
    EXPECT_TRUE(workstationOf(frame)->raceOpen());
}

// A role that may only look at the results (it reads the race's records for them): each other
// race key of a right is refused, naming the right it lacks, and the status screen offers only
// the keys the role has.
class ClientRaceKeysOfARoleWithoutRightsWithRealKeys : public ClientRaceKeysWithoutResultsWithRealKeys {
protected:
    ClientRaceKeysOfARoleWithoutRightsWithRealKeys() {
        role = protocol::RoleRecord::withoutRights("Look");
        role.results.access = 1;
    }
};

TEST_F(ClientRaceKeysOfARoleWithoutRightsWithRealKeys, AKeyWithoutItsRightIsRefusedNamingTheRight) {
    startWindow({qvtest::logonAnswer("desk1", "Secret1")});
    ASSERT_TRUE(waitUntil([&] { return workstationOf(frame)->raceOpen(); }, 30s)) << caption();
    EXPECT_EQ(workstationOf(frame)->raceTexts().at(2), "R: Results   M: Miscellaneous   Q: Close connection");
    struct Case {
        const char* key;
        const char* right;
    };
    const Case cases[] = {
        {"b", "Browse: Access (the database browser)"},
        {"e", "Data entry: Access (the data entry)"},
        {"l", "Listings: Access (the listings window)"},
        {"i", "Initialize timers or Initialize results (the Initialize menu)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string told = std::string("Refused: the role \"Look\" lacks the right ") + c.right + ".";
        // The Initialize pop-up shown all the same would hold the keys: it is closed.
        wxTimer escape;
        escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (status() != told && workstationOf(frame)->raceOpen()) qvtest::pressKeys("Escape");
        });
        if (c.key == std::string("i")) escape.StartOnce(3000);
        raceKey(c.key);
        EXPECT_TRUE(waitUntil([&] { return status() == told; }, 10s)) << status();
        EXPECT_EQ(frame->GetActiveChild(), nullptr) << "a work window opened";
    }
    EXPECT_TRUE(workstationOf(frame)->raceOpen());
}

// A role with no access in any area may not read the race's records: the server refuses the
// reads, and the workstation says so once instead of taking the refusal for a lost link.
class ClientRaceOfARoleWithoutAccessWithRealKeys : public ClientRaceKeysWithoutResultsWithRealKeys {
protected:
    ClientRaceOfARoleWithoutAccessWithRealKeys() { role = protocol::RoleRecord::withoutRights("Idle"); }
};

TEST_F(ClientRaceOfARoleWithoutAccessWithRealKeys, TheRefusalIsToldAndNoReconnectStarts) {
    startWindow({qvtest::logonAnswer("desk1", "Secret1")});
    const std::string told = "Refused: the role \"Idle\" lacks the right Access in Data entry, Browse, Listings "
                             "or Results (reading the race's records).";
    ASSERT_TRUE(waitUntil([&] { return status() == told; }, 20s)) << status();
    // The link stays: no connect cycle starts.
    EXPECT_FALSE(waitUntil([&] { return status() != told || !workstationOf(frame)->link(); }, 4s)) << status();
    EXPECT_EQ(answers->answered(), 2) << "the connect dialog came again";
    EXPECT_TRUE(workstationOf(frame)->raceOpen());
    EXPECT_EQ(caption(), "RUN5K, desk1, Idle");
}

}  // namespace
