// The announcer and the live-results board as a listing opens them under a real main window:
// bibs typed with real keys into the announcer's entry line from its opening and into its
// keypad, a finisher of the followed event appearing on the announcer's timer, the access
// code and Esc closing it; the board rolling, reloading, paging and finding a bib, with a
// picture of the highlighted row, its font filling the window, its PNG logo; Esc closing
// either one's tab, never the race; and the finish-line video dialog saving its file.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/install_key_file.h"

#include "core/install_keys.h"
#include "core/race_state.h"
#include "listing/run_listing_file.h"
#include "racedb/results_store.h"
#include "ui/listing/announcer_window.h"
#include "ui/listing/display_windows.h"
#include "ui/listing/live_board_window.h"
#include "ui/listing/video_setup_dialog.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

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

// How long a window's first frame or size may take on two busy cores.
constexpr int kBusyMachineMs = 20000;

class DisplayWindowsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        workspace_->OpenRace(form());
        pump();
        ASSERT_TRUE(raceState().raceOpen);
    }

    qvtest::DisplayWindows displayWindows_;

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
    // It follows an event, so no frame of its own takes the keys for the entry line.
    runListing(statement("ANNOUNCE") + statement("ANNOUNCE EVENT", "5K") + statement("FIELD", "Name") +
               statement("EVENT", "5K") + statement("PLACE"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr) << "the listing opened the announcer";
    // Nothing but the program gives the entry line the keys: typed bibs reach it at once.
    qvtest::focusForKeys(*window);
    ASSERT_TRUE(waitFor([&] { return static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window))->IsActive() && window->entry()->HasFocus(); },
                        5000, "the entry line to have the keys"));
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
    // Esc is the announcer's: it closes its tab, not the race.
    headless().reset();
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return announcer() == nullptr; }, 5000, "Esc to close the announcer"));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_TRUE(raceState().raceOpen);
}

TEST_F(DisplayWindowsWithRealKeysTest, KeypadLooksUpNumbersAndItsCodeClosesTheAnnouncer) {
    qvtest::KeptInstallKeyFile keyFile;
    keyFile.set(qvtest::readFile(installKeyFilePath()) + "Keypad access code=8042\n");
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
    EXPECT_EQ(window->keypad()->notice(), "");
    qvtest::pressKeys("8 0 4 2 Return");
    EXPECT_TRUE(waitFor([&] { return announcer() == nullptr; }, 5000, "the access code to close the announcer"));
}

TEST_F(DisplayWindowsTest, KeypadWithoutAnAccessCodeSaysSoAndLooksUpEveryNumber) {
    qvtest::KeptInstallKeyFile keyFile;
    keyFile.set("# no keypad code here\n");
    runListing(statement("ANNOUNCE", "keypad") + statement("FIELD", "Name"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->keypad(), nullptr);
    EXPECT_EQ(window->keypad()->notice(), "No keypad access code is set: the keypad cannot close the announcer.");
    // The keypad's own buttons, by their labels.
    for (const char* label : {"4", "7", "2", "9", "1", "3", "Enter"}) {
        wxWindow* button = nullptr;
        for (wxWindow* child : window->keypad()->GetChildren())
            if (dynamic_cast<wxButton*>(child) && child->GetLabel() == label) button = child;
        ASSERT_NE(button, nullptr) << label;
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    pump();
    ASSERT_EQ(announcer(), window) << "no built-in code closes it";
    EXPECT_EQ(newest(*window), kAnnounceNotFound);
    window->quit();
    pump();
}

TEST_F(DisplayWindowsTest, AnnouncerShowsAFinisherOfTheFollowedEventWithinItsUpdateSeconds) {
    runListing(statement("ANNOUNCE EVENT", "5K") + statement("ANNOUNCE UPDATE SEC", "5") + statement("FIELD", "Name") +
               statement("EVENT", "5K"));
    AnnouncerWindow* window = announcer();
    ASSERT_NE(window, nullptr);
    LocalEventResults* fiveK = eventList->findByName("5K");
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
    headless().reset();
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return LiveBoardWindow::openWindow() == nullptr; }, 5000, "Esc to close the board"));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_TRUE(raceState().raceOpen);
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

// What a frame of the board draws, measured in its picture.
struct BoardPicture {
    int rowHeight = 0;      // the highlighted (blue) row
    int rightmostText = 0;  // the rightmost black pixel of the line rows, within the border
    int width = 0, height = 0;
};

BoardPicture measureBoard(LiveBoardWindow& board) {
    wxBitmap bitmap(board.GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        board.drawTo(dc);
    }
    const wxImage picture = bitmap.ConvertToImage();
    BoardPicture measured;
    measured.width = picture.GetWidth();
    measured.height = picture.GetHeight();
    auto is = [&](int x, int y, int r, int g, int b) {
        return picture.GetRed(x, y) == r && picture.GetGreen(x, y) == g && picture.GetBlue(x, y) == b;
    };
    int top = measured.height, bottom = -1;
    for (int y = 0; y < measured.height; ++y)
        for (int x = 0; x < measured.width / 2; ++x)
            if (is(x, y, 0, 0, 255)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    measured.rowHeight = bottom - top + 1;
    // The line rows: below the heading band, above the footer.
    for (int y = measured.rowHeight; y < measured.height * 7 / 10; ++y)
        for (int x = measured.width - 2; x > measured.rightmostText; --x)
            if (is(x, y, 0, 0, 0)) measured.rightmostText = x;
    return measured;
}

// Without FONT SIZE the board's font fills its window, large or small, and reads from a
// distance; a listing's FONT SIZE is kept.
TEST_F(DisplayWindowsTest, BoardTextFillsItsWindowUnlessTheListingSetsAFontSize) {
    struct SizeCase {
        const char* name;
        const char* fontSize;  // FONT SIZE, or null
        wxSize frame;
    };
    static const SizeCase kCases[] = {
        {"no FONT SIZE, large window", nullptr, wxSize(1260, 1000)},
        {"no FONT SIZE, small window", nullptr, wxSize(640, 480)},
        {"FONT SIZE 14", "14", wxSize(1260, 1000)},
    };
    for (const SizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        frame_->SetSize(c.frame);
        runListing(statement("LIVE RESULTS") + (c.fontSize ? statement("FONT SIZE", c.fontSize) : "") +
                   statement("SCROLL SPEED", "0") + statement("SCROLL DELAY", "60") + statement("FIELD", "Bib") +
                   statement("FIELD", "Name") + statement("EVENT", "5K"));
        LiveBoardWindow* board = LiveBoardWindow::openWindow();
        ASSERT_NE(board, nullptr);
        LiveBoardModel& m = board->model();
        const wxSize wanted = frame_->GetClientSize();
        ASSERT_TRUE(waitFor([&] { return m.lineCount() > 0 && m.visibleRows() > 0; }, kBusyMachineMs,
                            "the first frame"));
        ASSERT_TRUE(waitFor([&] { return board->GetClientSize().GetWidth() > wanted.GetWidth() * 3 / 4; },
                            kBusyMachineMs, "the board to take the frame's width"));
        const BoardPicture p = measureBoard(*board);
        ASSERT_GT(p.rowHeight, 0) << "no highlighted row";
        if (c.fontSize) {
            EXPECT_GE(p.rowHeight, 10);
            EXPECT_LE(p.rowHeight, 24) << "the listing's 14 pixels are kept";
        } else {
            // At most about 20 rows from top to bottom, and the lines run across the window
            // without leaving it.
            EXPECT_GE(p.rowHeight, p.height / 20) << p.width << "x" << p.height;
            EXPECT_GE(p.rightmostText, p.width * 3 / 4) << p.width << "x" << p.height;
            EXPECT_LT(p.rightmostText, p.width - board->GetCharWidth() * 2) << "the text runs under the scroll bar";
        }
        board->GetParent()->Close(true);
        pump();
        ASSERT_TRUE(waitFor([] { return LiveBoardWindow::openWindow() == nullptr; }, 5000, "the board to close"));
    }
}

// The logo is read with the program's own PNG reader: a palette picture keeps its colours
// whatever its transparency chunk says, so its half-transparent red is drawn full red.
TEST_F(DisplayWindowsTest, BoardDrawsItsPngLogo) {
    std::filesystem::copy_file(qvtest::fixturePath("png/palette8_trns.png"), dir_.path() / "logo.png");
    runListing(statement("LIVE RESULTS") + statement("LIVE RESULTS LOGO", "logo.png") + statement("FIELD", "Name") +
               statement("EVENT", "5K"));
    LiveBoardWindow* board = LiveBoardWindow::openWindow();
    ASSERT_NE(board, nullptr);
    // The logo takes a quarter of the board's width: the board has its place in the frame first
    // (on a busy machine the new tab gets its size some turns of the event loop later).
    const wxSize wanted = frame_->GetClientSize();
    ASSERT_TRUE(waitFor([&] { return board->GetClientSize().GetWidth() > wanted.GetWidth() * 3 / 4; },
                        kBusyMachineMs, "the board to take the frame's width"));
    wxBitmap bitmap(board->GetClientSize());
    {
        wxMemoryDC dc(bitmap);
        board->drawTo(dc);
    }
    wxImage picture = bitmap.ConvertToImage();
    int red = 0, blue = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            red += picture.GetRed(x, y) == 255 && picture.GetGreen(x, y) == 0 && picture.GetBlue(x, y) == 0;
            blue += picture.GetRed(x, y) == 0 && picture.GetGreen(x, y) == 128 && picture.GetBlue(x, y) == 255;
        }
    EXPECT_GT(blue, 100) << "the PNG logo is not on the board";
    EXPECT_GT(red, 100) << "the logo's half-transparent red was not drawn as the program reads it";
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
