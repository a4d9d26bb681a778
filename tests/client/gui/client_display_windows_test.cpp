// The live-results board and the announcer on a workstation, against the real server: the
// person runs the listing from "&Reports" with real keys, the server hands the display over,
// and the same windows as QVServer's open on the server's race. A finisher another desk
// stores on the server shows on the board at its next rebuild; typed bibs are looked up on
// the server. The server runs in a process of its own, since the workstation opens the race
// in the test's.

#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "client/core/workstation_outputs.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/ui_host.h"
#include "listing/announcer_model.h"
#include "listing/display_read_failure.h"
#include "listing/live_board_model.h"
#include "support/gui/real_keys_helpers.h"
#include "support/scoped_install.h"
#include "support/served_race_helpers.h"
#include "core/app_globals.h"
#include "client/core/client_settings.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/listing/listing_window.h"
#include "ui/listing/announcer_window.h"
#include "ui/listing/live_board_window.h"
#include "ui/base/command_ids.h"

#include <gtest/gtest.h>

namespace client_display_windows {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 20s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

std::string spaced(const std::string& digits) {
    std::string keys;
    for (char c : digits) keys += std::string(1, c) + " ";
    return keys;
}

class ClientDisplaysWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        qvtest::writeFile(server / "ANN.lst", "ANNOUNCE\nRECORDS PER PAGE    3\nSMS DESTINATION     Bib\n"
                                              "FIELD               Name\n");
        qvtest::writeFile(server / "BOARD.lst", "LIVE RESULTS EX\nSCROLL DELAY        1\nEVENT               5K\n"
                                                "FIELD               Name\n");
        ASSERT_TRUE(server.start());
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(pumpUntil([this] { return workstationOf(frame)->raceOpen(); })) << "the race opened";
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        wxYield();
    }

    // "&Reports" opens the listings window on the server's listings (ANN.lst, BOARD.lst);
    // `keys` move from the first and Return runs the one picked.
    void runReports(const std::string& keys) {
        wxCommandEvent command(wxEVT_MENU, CM_REPORTS);
        frame->ProcessWindowEvent(command);
        ListingWindow* listings = workstationOf(frame)->listingWindow();
        ASSERT_TRUE(listings) << "no listings window";
        qvtest::focusForKeys(*listings);
        ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(*listings); }, 5s)) << "the listings window's focus";
        qvtest::pressKeys("Home");
        ASSERT_TRUE(pumpUntil([&] { return listings->model().cursor() == 0; }, 5s));
        qvtest::pressKeys(keys);
    }

    // The entry line of the window holds the display's keys.
    void focusEntry(wxWindow& window, wxTextCtrl& entry) {
        qvtest::focusForKeys(window);
        entry.SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(window) && wxWindow::FindFocus() == &entry; }, 5s))
            << "the entry line's focus";
    }

    // The display the listing picked by `keys` opens; the server goes, and the display's ticks,
    // before anything else asks the server, find its copy failed (a board's at its rebuild).
    void expectAFailedCopyClosesTheRace(const std::string& keys, const std::function<wxWindow*()>& display) {
        // The workstation's wiring sets what a failed copy does.
        runReports(keys);
        ASSERT_TRUE(pumpUntil([&] { return display() != nullptr; }, 20s)) << "the display opened";
        pumpUntil([] { return false; }, 1500ms);
        const size_t boxes = ui::HeadlessUi::instance().boxes().size();
        server.kill();
        wxTimer timer;
        wxTimerEvent tick(timer);
        for (int i = 0; i < 50; ++i) display()->ProcessWindowEvent(tick);
        ASSERT_TRUE(pumpUntil([&] { return display() == nullptr && !workstationOf(frame)->raceOpen(); }, 10s));
        const long ticks = workstationOf(frame)->mainTicks();
        EXPECT_TRUE(pumpUntil([&] { return workstationOf(frame)->mainTicks() > ticks + 2; }, 5s)) << "the main timer stayed stopped";
        for (size_t i = boxes; i < ui::HeadlessUi::instance().boxes().size(); ++i)
            ADD_FAILURE() << "a box: " << ui::HeadlessUi::instance().boxes()[i].text;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
};

TEST_F(ClientDisplaysWithRealKeys, TheBoardShowsTheServersFinishersAndFindsTypedBibsThere) {
    // Times in "0H:MM:SS.1", which the workstation formats as the server does.
    qvtest::writeFile(server / "BOARD.lst", "LIVE RESULTS EX\nSCROLL DELAY        1\nEVENT               5K\n"
                                            "TIME FORMAT         0H:MM:SS.1\nFIELD               Name\n");
    runReports("Down Return");
    ASSERT_TRUE(pumpUntil([] { return LiveBoardWindow::openWindow() != nullptr; }, 20s)) << "the board opened";
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    ASSERT_NE(board, nullptr) << "the board opened";
    LiveBoardModel& m = board->model();
    // The fixture's 5K: records 1, 2 and 5 finished.
    ASSERT_TRUE(pumpUntil([&] { return m.lineCount() == 3; })) << m.lineCount();
    const BoardLine* first = m.line(1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->text.find("JOHN SMITH"), std::string::npos) << first->text;

    // Another desk stores a finisher; the board shows it at its next rebuild.
    LinkOptions plain;
    plain.tls = false;
    TCPClient desk("127.0.0.1", server.port(), plain);
    ASSERT_EQ(desk.Hello(getVersionString(), "", {}), TCPClient::LogonStatus::Ok);
    RemoteEvent finish(desk, "5K");
    ASSERT_GE(finish.setFin(3), 0);
    ASSERT_GE(finish.setTime(210000), 0);
    ASSERT_TRUE(pumpUntil([&] { return m.lineCount() == 4; })) << "the new finisher on the board";
    const BoardLine* fourth = m.line(4);
    ASSERT_NE(fourth, nullptr);
    EXPECT_NE(fourth->text.find("ANN SMITHERS"), std::string::npos) << fourth->text;
    EXPECT_NE(fourth->text.find("00:35:00.0"), std::string::npos) << fourth->text;
    EXPECT_EQ(m.fieldTime(1, 3), 210000);

    // Typed bibs are searched on the server and looked for among the board's lines.
    focusEntry(*board, *board->entry());
    qvtest::pressKeys("ctrl+Home");
    ASSERT_TRUE(pumpUntil([&] { return m.currentLine() == 0; }, 5s)) << "Ctrl+Home";
    qvtest::pressKeys(spaced("102") + "Return");
    EXPECT_TRUE(pumpUntil([&] { return m.currentLine() == 1; }, 5s)) << "bib 102 on line 2";
    // "Not found" stands in the entry line until the board's next frame.
    auto notFound = std::make_shared<bool>(false);
    board->Bind(wxEVT_PAINT, [notFound, board](wxPaintEvent& event) {
        *notFound = *notFound || board->entry()->GetValue() == "Not found";
        event.Skip();
    });
    qvtest::pressKeys(spaced("999") + "Return");
    EXPECT_TRUE(pumpUntil([&] { return *notFound; }, 5s)) << "an unknown bib";
    EXPECT_TRUE(workstationOf(frame)->link() && workstationOf(frame)->link()->Ping());

    // The board goes with the race: it reads the race's events.
    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->ProcessWindowEvent(close);
    EXPECT_EQ(LiveBoardWindow::openWindow(), nullptr);
    pumpUntil([] { return false; }, 1500ms);
    EXPECT_FALSE(workstationOf(frame)->raceOpen());
}

// The board's logo: the program's folder lacks it, so it comes from the server to the
// workstation's own folder, and the board shows it; a second board finds it there.
TEST_F(ClientDisplaysWithRealKeys, TheBoardsLogoComesFromTheServer) {
    wxImage picture(16, 8);
    picture.SetRGB(wxRect(0, 0, 16, 8), 0, 0, 200);
    ASSERT_TRUE(picture.SaveFile(wxString((server / "boardlogo.png").string()), wxBITMAP_TYPE_PNG));
    qvtest::writeFile(server / "BOARD.lst", "LIVE RESULTS EX\nLIVE RESULTS LOGO   boardlogo.png\n"
                                            "SCROLL DELAY        1\nEVENT               5K\nFIELD               Name\n");
    ASSERT_FALSE(std::filesystem::exists(homePath + "boardlogo.png"));
    runReports("Down Return");
    ASSERT_TRUE(pumpUntil([] { return LiveBoardWindow::openWindow() != nullptr; }, 20s)) << "the board opened";
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    EXPECT_TRUE(pumpUntil([&] { return board->hasLogo(); }, 10s)) << "the board shows no logo";
    EXPECT_TRUE(std::filesystem::exists(clientFolder() / "boardlogo.png"));
    EXPECT_FALSE(std::filesystem::exists(homePath + "boardlogo.png")) << "the program's folder is left alone";
}

TEST_F(ClientDisplaysWithRealKeys, TheAnnouncerLooksTypedBibsUpOnTheServer) {
    runReports("Return");
    ASSERT_TRUE(pumpUntil([] { return !AnnouncerWindow::openWindows().empty(); }, 20s)) << "the announcer opened";
    AnnouncerWindow* window = AnnouncerWindow::openWindows().back();
    focusEntry(*window, *window->entry());
    auto newest = [&] { return window->model().history().empty() ? -99 : window->model().history().back(); };
    qvtest::pressKeys(spaced("102") + "Return");
    ASSERT_TRUE(pumpUntil([&] { return newest() == 2; }, 5s)) << "bib 102 is record 2";
    EXPECT_NE(window->model().block(2).text.find("MARY JONES"), std::string::npos) << window->model().block(2).text;
    qvtest::pressKeys(spaced("999") + "Return");
    ASSERT_TRUE(pumpUntil([&] { return newest() == kAnnounceNotFound; }, 5s)) << "an unknown bib";
    EXPECT_EQ(window->model().history(), (std::deque<int>{2, kAnnounceNotFound}));
    EXPECT_EQ(window->entry()->GetValue(), "");

    // The runner's number field holds a number: without a provider the person is told; with
    // one the server is asked to send it and nothing is shown.
    auto providerBoxes = [] {
        int n = 0;
        for (const auto& box : ui::HeadlessUi::instance().boxes())
            n += box.text == "Unknown or no SMS provider specified";
        return n;
    };
    EXPECT_EQ(providerBoxes(), 1) << "the text message of bib 102";
    const std::string provider = Settings.smsProvider;
    Settings.smsProvider = "BulkSMS";
    WorkstationListingOutputs outputs([this] { return workstationOf(frame)->link(); });
    {
        qvtest::ScopedInstall<ListingOutputs> sending(listingOutputsSlot(), outputs);
        qvtest::pressKeys(spaced("101") + "Return");
        ASSERT_TRUE(pumpUntil([&] { return newest() == 1; }, 5s)) << "bib 101 is record 1";
    }
    Settings.smsProvider = provider;
    EXPECT_EQ(providerBoxes(), 1);
    EXPECT_TRUE(workstationOf(frame)->link() && workstationOf(frame)->link()->Ping()) << "the server's answer to sendSMS was read whole";

    wxCommandEvent close(wxEVT_MENU, Workstation::CM_CLOSE_CONNECTION);
    frame->ProcessWindowEvent(close);
    EXPECT_TRUE(AnnouncerWindow::openWindows().empty()) << "the announcer goes with the race";
    pumpUntil([] { return false; }, 1500ms);
}

// A display whose copy of the results fails on a lost link closes the race and starts the main
// timers again, as the editor's failed refresh does (commands 27 and 11914), with no box.
TEST_F(ClientDisplaysWithRealKeys, ABoardWhoseRequestFailsClosesTheConnectionAndRestartsTheMainTimers) {
    expectAFailedCopyClosesTheRace("Down Return",
                                   [] { return static_cast<wxWindow*>(LiveBoardWindow::openWindow()); });
}

TEST_F(ClientDisplaysWithRealKeys, AnAnnouncerWhoseRequestFailsClosesTheConnectionAndRestartsTheMainTimers) {
    expectAFailedCopyClosesTheRace("Return", [] {
        auto& open = AnnouncerWindow::openWindows();
        return open.empty() ? nullptr : static_cast<wxWindow*>(open.back());
    });
}

}  // namespace client_display_windows
