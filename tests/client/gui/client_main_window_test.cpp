// The workstation's main window against the real server (in a process of its own): Alt+F4
// asks "Exit from Quoravel?" and only Yes ends the program, saving the frame's placement that
// the next start takes back; "C&lose All" of the Window menu closes the work windows; Tools,
// Initialize, Results empties the picked event's results on the server; "View MergeProb.txt
// file" shows the server's file; Esc ("E&xit event") asks "Okay to close this race?" and
// closes the race on OK, and without one asks to end the program, while a failed window's late
// one leaves the program running; an Esc that backs out of a menu closes only the menu.

#include "ui/base/window_placement.h"
#include "racedb/event_choices.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "racedb/selection_dialogs.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/base/child.h"
#include "ui/editor/edit_file.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class ClientMainWindowWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }

    // The main window with its race open, started from the placement saved before.
    void start() {
        ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);  // trust the new server
        ModalAnswers connect({ModalAnswers::keys("Return")});
        frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", server.port(), "", 10});
        frame->Show();
        workstationOf(frame)->SetupWindow();
        ASSERT_TRUE(waitUntil([&] { return frame && workstationOf(frame)->raceOpen(); }, 30s));
    }
    bool holdsKeys() {
        qvtest::focusForKeys(*frame);
        return waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s);
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    wxWeakRef<MainFrame> frame;
};

// Menus of the bar backed out of with Esc on the status screen, one Esc per menu open.
struct MenuEscape {
    const char* name;
    const char* keysToOpen;
    const char* escapes;
};

const MenuEscape kMenuEscapes[] = {
    {"File", "F10", "Escape"},
    {"Tools, Initialize", "F10 Right Right Right Down Down Right", "Escape Escape"},
    {"Window, all grey without a work window", "F10 Right Right Right Right", "Escape"},
};

TEST_F(ClientMainWindowWithRealKeys, EscThatBacksOutOfAMenuClosesOnlyTheMenu) {
    start();
    int opened = 0, closed = 0;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        ++opened;
        e.Skip();
    });
    frame->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& e) {
        ++closed;
        e.Skip();
    });
    for (const MenuEscape& c : kMenuEscapes) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        opened = closed = 0;
        ASSERT_TRUE(holdsKeys());
        qvtest::pressKeys(c.keysToOpen);
        ASSERT_TRUE(waitUntil([&] { return opened > 0; }, 10s)) << "the menu did not open";
        qvtest::pressKeys(c.escapes);
        EXPECT_TRUE(waitUntil([&] { return closed >= opened && !qvtest::keysInFlight(); }, 10s)) << "a menu stayed open";
        pump();
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
        ASSERT_TRUE(workstationOf(frame)->raceOpen()) << "the Esc of a menu closed the connection";
    }
}

TEST_F(ClientMainWindowWithRealKeys, AltF4AsksAndYesKeepsThePlacementForTheNextStart) {
    WindowAttr saved;
    saved.left() = 60;
    saved.top() = 40;
    saved.width() = 640;
    saved.height() = 480;
    writeWindowPlacement(saved, false);
    start();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->IsMaximized());
    EXPECT_EQ(frame->GetSize(), wxSize(640, 480));

    // No keeps the program, and the connection, running.
    ASSERT_TRUE(holdsKeys());
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
    qvtest::pressKeys("alt+F4");
    ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Exit from Quoravel?");
    pump();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(workstationOf(frame)->raceOpen());

    // Yes ends it; the size it had is the next start's.
    frame->SetSize(700, 520);
    pump();
    const wxRect last = frame->GetRect();
    ASSERT_TRUE(holdsKeys());
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    qvtest::pressKeys("alt+F4");
    ASSERT_TRUE(waitUntil([&] { return !frame; }, 10s)) << "the main window stayed";
    WindowAttr attr;
    ASSERT_TRUE(readWindowAttr(attr));
    EXPECT_EQ(wxRect(attr.left(), attr.top(), attr.width(), attr.height()), last);
    EXPECT_FALSE(readStartMaximized());
    start();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), last.GetSize());
}

TEST_F(ClientMainWindowWithRealKeys, CloseAllOfTheWindowMenuClosesTheWorkWindows) {
    start();
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("b");
    ASSERT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 10s));
    ASSERT_TRUE(holdsKeys());
    // File, Tools, Database, Reports, Window: its fourth item.
    qvtest::pressKeys("F10 Right Right Right Right Down Down Down Down Return");
    EXPECT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) == nullptr; }, 10s)) << "the browser stayed";
    EXPECT_TRUE(workstationOf(frame)->raceOpen());
}

TEST_F(ClientMainWindowWithRealKeys, InitializeResultsEmptiesThePickedEventOnTheServer) {
    start();
    EventResults* start5K = eventAtPosition(raceEvents().all(), 1);
    EventResults* fiveK = eventAtPosition(raceEvents().all(), 2);
    ASSERT_TRUE(start5K && fiveK);
    ASSERT_EQ(fiveK->name, "5K");
    ASSERT_GT(fiveK->getN_bibs(), 0);
    ASSERT_GT(fiveK->getN_times(), 0);
    const int startTimes = start5K->getN_times();
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    // "Select Event": the second line, 5K.
    ModalAnswers pick({[](wxDialog& d) {
        if (wxWindow* list = d.FindWindow(GetEvent::IDC_LIST)) list->SetFocus();
        ModalAnswers::keys("Home Down Return")(d);
    }});
    ASSERT_TRUE(holdsKeys());
    // Tools, Initialize, its first item.
    qvtest::pressKeys("F10 Right Right Right Down Down Right Return");
    ASSERT_TRUE(waitUntil([&] { return pick.answered() == 1 && !ui::HeadlessUi::instance().boxes().empty(); }, 10s));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text,
              "You are about to destroy all the times and places for event 5K\nin order to initialize for a new "
              "race.\nIf this is okay, press Y");
    EXPECT_TRUE(waitUntil([&] { return fiveK->getN_bibs() == 0; }, 10s));
    EXPECT_EQ(fiveK->getN_times(), 0);
    EXPECT_EQ(start5K->getN_times(), startTimes) << "the other event was left as it was";
}

TEST_F(ClientMainWindowWithRealKeys, ViewMergeProbOpensTheServersFileInTheEditorOrSaysItIsMissing) {
    start();
    ui::HeadlessUi::instance().reset();
    auto view = [&]() -> EditFile* {
        auto* child = dynamic_cast<Child*>(frame->GetActiveChild());
        return child ? dynamic_cast<EditFile*>(child->workWindow()) : nullptr;
    };
    // Tools: Preferences, Initialize, then this one.
    const std::string keys = "F10 Right Right Right Down Down Down Return";
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys(keys);
    ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "MergeProb.txt doesn't exist") << "no merge problems yet";
    EXPECT_EQ(view(), nullptr);

    qvtest::writeFile(server / "MergeProb.txt", "Bib 104 read twice\n");
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys(keys);
    ASSERT_TRUE(waitUntil([&] { return view() != nullptr; }, 10s));
    EXPECT_EQ(view()->text()->GetValue(), "Bib 104 read twice\n");
    EXPECT_EQ(std::filesystem::path(view()->fileName()).filename(), "MergeProb.txt");
}

TEST_F(ClientMainWindowWithRealKeys, EscAsksBeforeItClosesTheRaceThenAsksToExitWhileALateFailedWindowsExitDoesNothing) {
    start();
    ASSERT_TRUE(frame);
    // Esc asks as QVServer does; Cancel keeps the connection, the race and the device rows.
    for (const ui::BoxAnswer answer : {ui::BoxAnswer::Cancel, ui::BoxAnswer::Ok}) {
        ASSERT_TRUE(holdsKeys());
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(answer);
        qvtest::pressKeys("Escape");
        ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s)) << "no question";
        const ui::HeadlessUi::ShownBox box = ui::HeadlessUi::instance().boxes()[0];
        EXPECT_EQ(box.text, "Okay to close this race?");
        EXPECT_EQ(box.caption, "Close");
        EXPECT_EQ(box.kind, ui::BoxKind::OkCancel) << "Cancel is the default only while devices read";
        if (answer == ui::BoxAnswer::Cancel) {
            pump();
            ASSERT_TRUE(workstationOf(frame)->raceOpen()) << "Cancel closed the race";
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !workstationOf(frame)->raceOpen(); }, 10s)) << "the race stayed open";
    pump();
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u) << "closing the race asks nothing more";
    ui::HeadlessUi::instance().reset();

    // The 27 of a live window whose request failed, arriving after the race closed.
    workstationOf(frame)->exitEvent(Workstation::ExitFrom::FailedWindow);
    pump();
    ASSERT_TRUE(frame) << "a late exit ended the program";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());

    // Without a race, Esc asks; No keeps the program, Yes ends it.
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([] { return !ui::HeadlessUi::instance().boxes().empty(); }, 10s));
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Exit from Quoravel?");
    pump();
    ASSERT_TRUE(frame);
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    ASSERT_TRUE(holdsKeys());
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !frame; }, 10s)) << "the main window stayed";
}

}  // namespace
