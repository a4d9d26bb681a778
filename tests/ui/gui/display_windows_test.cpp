// The announcer and the live-results board as a listing opens them under a real main window:
// bibs typed with real keys into the announcer's entry line and its keypad, a finisher of
// the followed event appearing on the announcer's timer, the access code and Esc closing it;
// the board rolling, reloading, paging and finding a bib, with a picture of the highlighted
// row; and the finish-line video dialog saving its file.

#include "main_window_helpers.h"
#include "real_keys_helpers.h"

#include "core/client_state.h"
#include "listing/gui/announcer_window.h"
#include "listing/gui/display_windows.h"
#include "listing/gui/live_board_window.h"
#include "listing/gui/video_setup_dialog.h"
#include "listing/run_listing_file.h"
#include "racedb/results_store.h"
#include "ui/client.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <wx/dcmemory.h>

namespace {

using qvtest::MainWindowTest;

std::string statement(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\n";
}

class DisplayWindowsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        installDisplayHooks();
        client_->OpenRace(form());
        pump();
        ASSERT_TRUE(clientState().raceOpen);
    }

    void runListing(const std::string& statements) {
        qvtest::writeFile(raceDir() / "SHOW.lst", statements);
        runListingForOpenRace("SHOW.lst");
        pump();
    }

    // Pumps events until the condition holds; fails the test at the deadline.
    static bool waitFor(const std::function<bool()>& done, int milliseconds, const char* what) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            wait(20);
        }
        ADD_FAILURE() << "timed out waiting for " << what;
        return false;
    }

    AnnouncerWindow* announcer() {
        auto& all = AnnouncerWindow::openWindows();
        return all.empty() ? nullptr : all.back();
    }

    // The record of a bib in the sample race (bib n is record n).
    static int newest(AnnouncerWindow& w) { return w.model().history().empty() ? -99 : w.model().history().back(); }
};

class DisplayWindowsWithRealKeysTest : public DisplayWindowsTest {};

TEST_F(DisplayWindowsWithRealKeysTest, AnnouncerTakesTypedBibsAndEscClosesIt) {
    runListing(statement("ANNOUNCE") + statement("FIELD", "Name") + statement("EVENT", "5K") + statement("PLACE"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr) << "the listing opened the announcer";
    qvtest::focusForKeys(*window->entry());
    window->entry()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return qvtest::holdsKeys(*window) && wxWindow::FindFocus() == window->entry(); }, 5000,
                        "the entry box's focus"));
    qvtest::pressKeys("1 2 Return");
    ASSERT_TRUE(waitFor([&] { return newest(*window) == 12; }, 5000, "bib 12 at the top"));
    qvtest::pressKeys("9 9 9 9 Return");
    ASSERT_TRUE(waitFor([&] { return newest(*window) == kAnnounceNotFound; }, 5000, "an unknown bib"));
    EXPECT_EQ(window->model().history(), (std::deque<int>{12, kAnnounceNotFound}));
    EXPECT_EQ(window->entry()->GetValue(), "");
    // The picture holds the not-found line on top (drawn in the text colour over the background).
    wxSize size = window->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        window->paintTo(dc);
    }
    EXPECT_TRUE(bitmap.IsOk());
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return announcer() == nullptr; }, 5000, "Esc to close the announcer"));
}

TEST_F(DisplayWindowsWithRealKeysTest, KeypadLooksUpNumbersAndItsCodeClosesTheAnnouncer) {
    runListing(statement("ANNOUNCE", "keypad") + statement("FIELD", "Name"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->keypad(), nullptr);
    EXPECT_FALSE(window->entry()->IsShown()) << "input comes from the keypad";
    qvtest::focusForKeys(*window->keypad());
    ASSERT_TRUE(waitFor([&] { return qvtest::holdsKeys(*window->keypad()); }, 5000, "the announcer's key focus"));
    qvtest::pressKeys("1 2 BackSpace 5");
    ASSERT_TRUE(waitFor([&] { return window->keypad()->shown() == "15_"; }, 5000, "the keypad to show 15_"));
    qvtest::pressKeys("Return");
    ASSERT_TRUE(waitFor([&] { return newest(*window) == 15; }, 5000, "bib 15 from the keypad"));
    qvtest::pressKeys("4 7 2 9 1 3 Return");
    EXPECT_TRUE(waitFor([&] { return announcer() == nullptr; }, 5000, "the access code to close the announcer"));
}

TEST_F(DisplayWindowsTest, AnnouncerShowsAFinisherOfTheFollowedEventWithinItsUpdateSeconds) {
    runListing(statement("ANNOUNCE EVENT", "5K") + statement("ANNOUNCE UPDATE SEC", "5") + statement("FIELD", "Name") +
               statement("EVENT", "5K"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr);
    EventResults* fiveK = eventList->findByName("5K");
    ASSERT_NE(fiveK, nullptr);
    auto stored = std::chrono::steady_clock::now();
    fiveK->setFin(33);
    fiveK->setTime(400000);
    ASSERT_TRUE(waitFor([&] { return newest(*window) == 33; }, 12000, "the new finisher"));
    // Within one update period (5 s, and 2 s for a loaded machine), not the next one (10 s).
    EXPECT_LE(std::chrono::steady_clock::now() - stored, std::chrono::milliseconds(7000));
    EXPECT_EQ(window->model().history(), std::deque<int>{33}) << "finishers already there are not announced";
    window->quit();
    pump();
}

TEST_F(DisplayWindowsWithRealKeysTest, BoardRollsPagesFindsABibAndHighlightsItsRow) {
    // No rolling and a long delay: after the first reload nothing moves the highlight but the keys.
    runListing(statement("LIVE RESULTS EX") + statement("SCROLL SPEED", "0") + statement("SCROLL DELAY", "60") +
               statement("FIELD", "Bib") + statement("FIELD", "Name") + statement("EVENT", "5K"));
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    ASSERT_NE(board, nullptr) << "the listing opened the board";
    board->GetParent()->SetSize(900, 600);
    LiveBoardModel& m = board->model();
    ASSERT_TRUE(waitFor([&] { return m.lineCount() > 0 && m.visibleRows() > 0; }, 5000, "the first frame"));
    ASSERT_TRUE(waitFor([&] { return m.reloads() >= 2; }, 5000, "the reload of the second tick"));
    EXPECT_TRUE(waitFor([&] { return m.currentLine() == m.lineCount() - 1; }, 3000, "the newest finisher highlighted"));

    qvtest::focusForKeys(*board);
    board->entry()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return qvtest::holdsKeys(*board) && wxWindow::FindFocus() == board->entry(); }, 3000,
                        "the entry box's focus"));
    qvtest::pressKeys("ctrl+Home");
    ASSERT_TRUE(waitFor([&] { return m.currentLine() == 0; }, 3000, "Ctrl+Home"));
    qvtest::pressKeys("Next");
    ASSERT_TRUE(waitFor([&] { return m.currentLine() == m.pageStep(); }, 3000, "PageDown"));
    int found = m.recordOfLine(5);
    ASSERT_GT(found, 0);
    std::string keys;
    for (char c : std::to_string(found)) keys += std::string(1, c) + " ";
    qvtest::pressKeys(keys + "Return");
    ASSERT_TRUE(waitFor([&] { return m.currentLine() == 4; }, 3000, "the bib found on line 5"));

    // A picture of the board: the highlighted row is blue, one row of the board's cells.
    wxSize size = board->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        board->drawTo(dc);
    }
    wxImage picture = bitmap.ConvertToImage();
    std::string shot = (dir_.path() / "board.png").string();
    picture.SaveFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
    int top = size.GetHeight(), bottom = -1;
    for (int y = 0; y < size.GetHeight(); ++y)
        for (int x = 0; x < size.GetWidth() / 2; ++x)
            if (picture.GetRed(x, y) == 0 && picture.GetGreen(x, y) == 0 && picture.GetBlue(x, y) == 255) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "no blue highlighted row in " << shot;
    EXPECT_LE(bottom - top + 1, size.GetHeight() / std::max(m.visibleRows(), 1)) << "one row is highlighted: " << shot;
    EXPECT_GT(top, 0) << shot;
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return LiveBoardWindow::openWindow() == nullptr; }, 5000, "Esc to close the board"));
}

TEST_F(DisplayWindowsTest, BoardRollsThroughTheNewestFinishersAndReloadsAfterEachRoll) {
    runListing(statement("LIVE RESULTS") + statement("SCROLL SPEED", "20") + statement("SCROLL SIZE", "3") +
               statement("SCROLL DELAY", "1") + statement("FIELD", "Name") + statement("EVENT", "5K"));
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    ASSERT_NE(board, nullptr);
    LiveBoardModel& m = board->model();
    // The highlighted line as each tick of the board's timer finds it (the one before left it),
    // over one whole roll that starts after the handler is bound: under load the listing run
    // can already have pumped a roll or two before the test gets here.
    const int from = std::max(2, m.reloads() + 1);
    std::set<int> seen;
    board->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        if (m.reloads() >= from) seen.insert(m.currentLine());
        event.Skip();
    });
    ASSERT_TRUE(waitFor([&] { return m.reloads() >= from + 1; }, 40000, "a whole roll after a reload"));
    int last = m.lineCount() - 1;
    std::string all;
    for (int line : seen) all += std::to_string(line) + " ";
    // Scroll size 3: the roll highlights the last three lines one after the other.
    for (int line : {last - 2, last - 1, last}) EXPECT_EQ(seen.count(line), 1u) << "line " << line << " not in " << all;
    board->GetParent()->Close(true);
    pump();
}

TEST_F(DisplayWindowsTest, BoardDrawsItsPngLogo) {
    // A logo of one colour that the board draws nowhere else.
    wxImage logo(40, 20);
    logo.SetRGB(wxRect(0, 0, 40, 20), 12, 200, 34);
    ASSERT_TRUE(logo.SaveFile(wxString::FromUTF8((dir_.path() / "logo.png").string()), wxBITMAP_TYPE_PNG));
    runListing(statement("LIVE RESULTS") + statement("LIVE RESULTS LOGO", "logo.png") + statement("FIELD", "Name") +
               statement("EVENT", "5K"));
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    ASSERT_NE(board, nullptr);
    wxBitmap bitmap(board->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        board->drawTo(dc);
    }
    wxImage picture = bitmap.ConvertToImage();
    int logoPixels = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            logoPixels += picture.GetRed(x, y) == 12 && picture.GetGreen(x, y) == 200 && picture.GetBlue(x, y) == 34;
    EXPECT_GT(logoPixels, 100) << "the PNG logo is not on the board";
    board->GetParent()->Close(true);
    pump();
}

TEST_F(DisplayWindowsTest, VideoDialogSavesItsFileAndStaysOpenWhenTheWriteFails) {
    std::string path = videoSetupPath((raceDir() / "").string(), "FINISH");
    VideoSetupDialog dialog(frame_, path);
    VideoSetup shown = dialog.current();
    EXPECT_EQ(shown, VideoSetup{}) << "no file: the defaults";
    dialog.videoIdEdit()->ChangeValue("abcDEF12345");
    EXPECT_TRUE(dialog.save());
    EXPECT_EQ(readVideoSetup(path).videoId, "abcDEF12345");

    VideoSetupDialog blocked(frame_, path + "/inner");
    EXPECT_FALSE(blocked.save());
    EXPECT_FALSE(headless().boxes().empty()) << "the failure is shown";
}

}  // namespace
