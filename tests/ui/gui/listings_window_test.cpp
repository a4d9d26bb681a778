// The Listings window under a real main window: Reports/Listings opens it over the race's
// listing files, sorted and painted in their colours; its Set Color and Set Priority commands
// rename the files on disk; Auto run schedules the listing, which then flashes and runs on the
// main timer; the custom-results commands upload through the online system or refuse one that
// takes no results, and ask for the Pellmark results race of a listing that names none; the
// column dialog asks what a results column stands for; the window answers real keys and
// clicks: its pop-up menu, F9 into the program's own editor, the arrows after a click on its tab.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "support/scoped_install.h"
#include "core/program_parts.h"
#include "core/registry.h"
#include "ui/base/workspace_state.h"
#include "core/main_loop.h"
#include "ui/listing/column_placeholder_dialog.h"
#include "ui/listing/listing_commands.h"
#include "ui/listing/listing_window.h"
#include "listing/listing_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_outputs.h"
#include "listing/listing_run_flags.h"
#include "listing/prt_ctl.h"
#include "listing/run_listing_file.h"
#include "listing/scheduled_listings.h"
#include "ui/racedb/selection_windows.h"
#include "ui/workspace.h"
#include "core/race_paths.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/editor/edit_file.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/online/online_menus.h"
#include "ui/toolkit_assertions.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>

namespace {

using qvtest::MainWindowTest;

// A fixture with six small listings whose names cover the cases the window tells apart. A test
// opens the window through the menu command, moves the model's cursor to a listing and sends it a
// command, then looks at the files on disk, at the message boxes or at a painting made into a
// bitmap. Outputs and run hooks are replaced by recorders where a test needs to see what a run
// would hand on.
class ListingsWindowTest : public MainWindowTest {
protected:
    // The listings are put in place before the race opens, so the window never lists the sample's
    // own two.
    void SetUp() override {
        MainWindowTest::SetUp();
        // The fixture's own listings in place of the sample race's.
        for (const char* file : {"RESULTS5K.lst", "SEX10K.lst"}) std::filesystem::remove(raceDir() / file);
        // Between the name and ".lst" may stand a digit for the priority or a letter for the
        // colour: R is red and X is grey. A name with neither is a plain listing.
        for (const char* file : {"b.lst", "A.2.lst", "c.1.lst", "a.lst", "Red.R.lst", "Gray.X.lst"})
            qvtest::writeFile(raceDir() / file, "* " + std::string(file) + "\nFIELD               Name\n");
        workspace_->OpenRace(form());
        pump();
        ASSERT_TRUE(raceState().raceOpen);
    }
    // The scheduled listings are shared by the whole program and would otherwise carry over into
    // the next test.
    void TearDown() override {
        scheduledListings().clear();
        MainWindowTest::TearDown();
    }

    // Returns null when the command opened nothing, so each caller asserts the pointer before
    // using it.
    ListingWindow* openListings() {
        EXPECT_TRUE(enabled(CM_REPORTS));
        command(CM_REPORTS);
        pump();
        return ListingWindow::openWindow();
    }

    // Hands the command straight to the window, without a menu or key, and lets the events it
    // causes run before returning.
    void send(ListingWindow& window, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&window);
        window.ProcessWindowEvent(event);
        pump();
    }

    // The colour of the window's painting at a point, drawn into a bitmap of its size.
    static wxColour pixelAt(ListingWindow& window, wxPoint point) {
        // Paints the whole window, not just one point. Callers rely on two side effects: a
        // painting lays out the cells, and each painting swaps the colours of a flashing listing.
        // The point must lie within the client area.
        wxSize size = window.GetClientSize();
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        window.drawTo(dc);
        // The bitmap is released from the drawing context before its pixels are read; wxWidgets
        // wants it deselected for that.
        dc.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        return wxColour(image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y),
                        image.GetBlue(point.x, point.y));
    }

    std::vector<std::string> listingFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(raceDir())) {
            std::string name = entry.path().filename().string();
            if (name.find(".lst") != std::string::npos) names.push_back(name);
        }
        // A directory is read in no particular order, so the names are sorted. This is byte order,
        // with capitals before small letters: "Red.R.lst" comes before "a.lst".
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Covers the order, the colours and the rule that only one Listings window exists.
TEST_F(ListingsWindowTest, ReportsOpensOneWindowWithTheFilesSortedAndColoured) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(enabled(CM_REPORTS)) << "one Listings window at a time";
    window->GetParent()->SetSize(600, 400);
    pump();
    std::vector<std::string> names;
    for (const ListingItem& item : window->model().items()) names.push_back(item.getName());
    // Listings with a digit come first, by that digit: c (1), A (2). The others follow by name
    // without regard to case; in byte order Gray and Red would stand before a and b.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "A", "a", "b", "Gray", "Red"}));

    // Puts the cursor on c, whose cell is then expected in yellow, the current item's colour.
    window->model().moveTo(0);
    // The cells are laid out by a drawing at the present size, whether or not the display has
    // asked for one yet.
    pixelAt(*window, wxPoint(0, 0));
    struct Cell {
        const char* name;
        int index;
        wxColour background;
    } cells[] = {
        {"current item", 0, wxColour(255, 255, 0)},
        {"plain listing", 2, wxColour(0, 0, 255)},
        {"inactive listing", 4, wxColour(192, 192, 192)},
        {"red listing", 5, wxColour(255, 0, 0)},
    };
    // The indexes are those of the sorted list above: 2 is a, 4 is Gray and 5 is Red.
    for (const Cell& c : cells) {
        wxRect rect = window->cellRect(c.index);
        ASSERT_FALSE(rect.IsEmpty()) << c.name;
        // Inside the cell, past its bevel and left of the name's text.
        EXPECT_EQ(pixelAt(*window, wxPoint(rect.GetRight() - 4, rect.GetTop() + rect.GetHeight() / 2)), c.background)
            << c.name;
    }
    // Closing the frame must also clear the pointer to the open window, which enables the command
    // again.
    window->GetParent()->Close();
    pump();
    EXPECT_EQ(ListingWindow::openWindow(), nullptr);
    EXPECT_TRUE(enabled(CM_REPORTS));
}

// The window opens where the last one was ("Listings Attr"), at least half the screen high and
// against the right edge of the work area; what is wider than the area takes its whole width.
TEST_F(ListingsWindowTest, TheWindowOpensWhereTheLastOneWas) {
    const wxSize screen = wxGetDisplaySize();
    const wxSize area(900, screen.y);
    const wxRect fallback(0, 0, 500, screen.y * 7 / 10);
    // With an area 900 wide, a window 500 wide starts at 900 - 500 = 400 and one 300 wide at 600.
    // A height of 40 is raised to half the screen plus one pixel, and a width of 950 is cut to
    // 900, which leaves 0 for the left edge.
    struct Case {
        const char* name;
        std::optional<wxRect> stored;
        wxRect placed;
    } cases[] = {
        {"none stored", std::nullopt, wxRect(400, 0, 500, screen.y * 7 / 10)},
        {"a short window", wxRect(5, 0, 300, 40), wxRect(600, 0, 300, screen.y / 2 + 1)},
        {"a window wider than the area", wxRect(0, 0, 950, screen.y / 2 + 20), wxRect(0, 0, 900, screen.y / 2 + 20)},
    };
    // The case with nothing stored has to come first, as each later one overwrites the stored
    // rectangle and none removes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openRegKey());
        if (c.stored) {
            // Four edges are stored, not a size. The right and bottom of a wxRect are the last
            // pixels inside it: 300 wide from 5 ends at 304.
            const int32_t stored[4] = {c.stored->GetLeft(), c.stored->GetTop(), c.stored->GetRight(),
                                       c.stored->GetBottom()};
            ASSERT_TRUE(writeRegBinary("Listings Attr", stored, sizeof stored));
        }
        ASSERT_TRUE(closeRegKey());
        EXPECT_EQ(listingsPlace(area, fallback), c.placed);
    }
    // A closed window leaves its rectangle for the next.
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    const wxRect last = window->GetParent()->GetRect();
    window->GetParent()->Close();
    pump();
    // The area given is as large as the closed window, so neither limit changes the size. Only the
    // size is compared, since the position follows from the area's right edge.
    EXPECT_EQ(listingsPlace(last.GetSize(), fallback).GetSize(), last.GetSize());
}

// A listing's colour and priority live in its file name, so each command shows as a rename.
TEST_F(ListingsWindowTest, SetColorAndSetPriorityRenameTheFilesOnDisk) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(3);  // b
    ASSERT_EQ(window->model().current()->getName(), "b");
    send(*window, 14842);  // Set Color: Red
    send(*window, 19006);  // Set Priority: 3
    // Both commands worked on b, so the cursor stayed with it through the first rename. The digit
    // stands before the colour letter: b.3.R.lst.
    EXPECT_EQ(listingFiles(),
              (std::vector<std::string>{"A.2.lst", "Gray.X.lst", "Red.R.lst", "a.lst", "b.3.R.lst", "c.1.lst"}));
    window->model().reload();
    std::vector<std::string> names;
    for (const ListingItem& item : window->model().items()) names.push_back(item.getName());
    // With priority 3, b now comes after c (1) and A (2) and before the listings without a digit;
    // its colour has no part in the order.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "A", "b", "a", "Gray", "Red"}));
    window->model().moveTo(2);  // b moved up with its digit
    ASSERT_EQ(window->model().current()->getName(), "b");
    send(*window, 19019);  // Set Priority: None
    // Taking the priority away removes only the digit; the R of the colour stays.
    EXPECT_EQ(listingFiles(),
              (std::vector<std::string>{"A.2.lst", "Gray.X.lst", "Red.R.lst", "a.lst", "b.R.lst", "c.1.lst"}));
}

// The X in the file name makes a listing inactive: the run is refused with a message that gives
// its name without the suffix.
TEST_F(ListingsWindowTest, AGreyListingDoesNotRun) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(4);
    ASSERT_EQ(window->model().current()->getName(), "Gray");
    headless().reset();
    send(*window, LW_PRINT);
    std::vector<ui::HeadlessUi::ShownBox> boxes = headless().boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Can not use a grayed-out listing!\nFile: Gray");
}

// Goes from the command to the run: the listing is scheduled, flashes while it waits, and is run
// once when the main loop finds it due. The clock and the run are replaced, so no real time has to
// pass and no listing is printed.
TEST_F(ListingsWindowTest, AutoRunSchedulesTheListingThatThenRunsOnTheMainTimer) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> runs;
    ScheduledListings& scheduled = scheduledListings();
    // The clock is read through a reference to this variable, so the test makes time pass by
    // assigning to it.
    int64_t now = 5000;
    scheduled.clock = [&now] { return now; };
    scheduled.run = [&runs](const std::string& file, std::unique_ptr<PrtCtl>) {
        runs.push_back(file);
        return 0;
    };
    // The interval pop-up answered with its first entry (10 seconds).
    window->showIntervalMenu = [this] { workspace_->numberedChoice(CM_MENU_CHOICE_FIRST); };
    window->model().moveTo(5);
    send(*window, LW_AUTO_RUN);
    ASSERT_TRUE(scheduled.hasTimedRun("Red.R.lst"));
    // The choice was taken up by the pending command and must not be left waiting for another one.
    EXPECT_FALSE(workspaceState().intervalChoicePending);

    // The scheduled listing flashes: its colours swap on every other painting.
    wxRect rect = window->cellRect(5);
    // The cursor moves away first, because the current item is painted yellow whatever its own
    // colour.
    window->model().moveTo(0);
    wxPoint inside(rect.GetRight() - 4, rect.GetTop() + rect.GetHeight() / 2);
    wxColour first = pixelAt(*window, inside), second = pixelAt(*window, inside);
    EXPECT_NE(first, second);
    // How often the window was painted before is not known, so either of the two paintings may be
    // the red one.
    EXPECT_TRUE(first == wxColour(255, 0, 0) || second == wxColour(255, 0, 0));

    // Scheduled at 5000 with an interval of 10 seconds, the listing is due by 5011.
    now = 5011;
    // The member has the same name as the global function and hides it inside the struct, so the
    // call needs the leading "::"; without it the function would call itself.
    struct Parts : ProgramParts {
        void scheduledListings() override { ::scheduledListings().runDue(); }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    // Up to the loop's next check of the scheduled listings (every 50 ticks).
    for (int i = 0; i < 60; ++i) {
        // Sixty ticks are enough to meet a multiple of 50 from any starting count. The count has
        // already gone up after a tick, hence the minus one, and the loop stops there so that only
        // one check is made.
        mainLoop().tick(TickTime{12, 0, i % 60});
        if ((mainLoop().tickCount() - 1) % 50 == 0) break;
    }
    // The run went to the worker.
    ASSERT_TRUE(scheduled.waitForRuns(std::chrono::seconds(10)));
    // The worker fills this list, so it is read only after waitForRuns has returned. One entry
    // means that the listing ran once.
    EXPECT_EQ(runs, (std::vector<std::string>{"Red.R.lst"}));
    // The replaced clock and run refer to this test's local variables, so a fresh object takes
    // their place before those end.
    scheduled = ScheduledListings{};
}

TEST_F(ListingsWindowTest, CustomResultsGoOnlineOnlyForASystemThatTakesThem) {
    // The meet_id line in the header is expected again in the uploaded TFRRS document as
    // "meet_id":77.
    qvtest::writeFile(raceDir() / "Online.lst", "HEADER\nmeet_id: 77\n.end\nFIELD               Name\n");
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->model().reload();
    const auto& items = window->model().items();
    // Looked up by name, since the added file shifts the indexes of the sorted list.
    auto online =
        std::find_if(items.begin(), items.end(), [](const ListingItem& i) { return i.getName() == "Online"; });
    ASSERT_NE(online, items.end());
    window->model().moveTo(static_cast<int>(online - items.begin()));
    // Records the calls in order instead of uploading. The destination is recorded too, to show
    // that the report is given the file the run wrote.
    struct Outputs : ListingOutputs {
        std::vector<std::string> calls;
        bool storeResultsPlatform() override {
            calls.push_back("results platform");
            return true;
        }
        void externalReport(int code, const PrtCtl& prt) override {
            calls.push_back("report:" + std::to_string(code) + "|" + prt.destination);
        }
    } outputs;
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    std::vector<std::string>& calls = outputs.calls;
    // The window and then the run store the results platform; the run writes its document to the
    // temporary output in the program's current folder.
    const std::filesystem::path output = std::filesystem::current_path() / "QVTMP$$$.TXT";
    // A system that takes results gives three calls: the platform stored by the window, stored
    // again by the run, then the report. For one without uploads the window stores the platform
    // and stops with a message, so there is a single call and no document.
    struct Case {
        const char* name;
        int platform;
        std::vector<std::string> calls;
        const char* box;       // the message shown, or null
        const char* document;  // what the uploaded document holds, or null when nothing runs
    } cases[] = {
        {"TFRRS",
         kPlatformTfrrs,
         {"results platform", "results platform", "report:12|QVTMP$$$.TXT"},
         nullptr,
         "\"meet_id\":77"},
        {"ChronoTrack Live",
         kPlatformCtLive,
         {"results platform", "results platform", "report:1|QVTMP$$$.TXT"},
         nullptr,
         "\"segments\":[{"},
        {"a system without uploads",
         3,
         {"results platform"},
         "The selected online system has\nno results upload capability",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        headless().reset();
        // Removed before each case, so that a document found afterwards was written by this case.
        std::filesystem::remove(output);
        raceState().onlineSystem = c.platform;
        send(*window, LW_TO_ONLINE);
        EXPECT_EQ(calls, c.calls);
        std::vector<ui::HeadlessUi::ShownBox> boxes = headless().boxes();
        if (c.box) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().text, c.box);
        } else {
            // Google Test evaluates the streamed text only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        }
        // A flag left set would send the next ordinary run online or to the file as well.
        EXPECT_FALSE(listingRunFlags().customResults) << "the flags last one command";
        EXPECT_FALSE(listingRunFlags().outputToFile);
        const bool written = std::filesystem::exists(output);
        EXPECT_EQ(written, c.document != nullptr);
        if (written && c.document) {
            const std::string document = qvtest::readFile(output);
            EXPECT_NE(document.find(c.document), std::string::npos) << document;
        }
    }
    // The race state outlives the test body, so the platform is put back to none.
    raceState().onlineSystem = 0;
}

// The results race comes from the user's choice or from the listing's own ##number## line. In both
// cases it must reach the document, and a cancelled choice must stop the upload.
TEST_F(ListingsWindowTest, PellmarkOnlineAsksForTheResultsRaceUnlessTheListingNamesOne) {
    qvtest::writeFile(
        raceDir() / "PellmarkResultSets.txt",
        R"({"data": [{"name": "Marathon", "resultsRaceId": 111}, {"name": "Half", "resultsRaceId": 222}]})");
    qvtest::writeFile(raceDir() / "Plain.lst", "HEADER\nOverall\n.end\nFIELD               Name\n");
    qvtest::writeFile(raceDir() / "Named.lst", "HEADER\n##333##\nOverall\n.end\nFIELD               Name\n");
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> asked, calls;
    std::optional<int> answer;
    // Stands in for the chooser: it notes the names offered and returns the current case's answer,
    // an index into them or nothing for a cancel.
    window->chooseResultsRace = [&](const std::vector<std::string>& names) {
        asked.insert(asked.end(), names.begin(), names.end());
        return answer;
    };
    struct Outputs : ListingOutputs {
        std::vector<std::string>& calls;
        explicit Outputs(std::vector<std::string>& c) : calls(c) {}
        void externalReport(int code, const PrtCtl&) override { calls.push_back(std::to_string(code)); }
    } outputs{calls};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    raceState().onlineSystem = kPlatformPellmark;
    const std::filesystem::path output = std::filesystem::current_path() / "QVTMP$$$.TXT";
    // Answer 1 is the second entry, Half, whose resultsRaceId 222 becomes ##222## in the document.
    // The listing Named brings ##333##, so nothing is asked and its missing answer does not
    // matter.
    struct Case {
        const char* name;
        const char* listing;
        std::optional<int> answer;
        std::vector<std::string> asked;
        const char* header;  // the sub-event line of the uploaded document, or null when nothing runs
    } cases[] = {
        {"chosen race", "Plain", 1, {"Marathon", "Half"}, "\"##222##\""},
        {"cancelled", "Plain", std::nullopt, {"Marathon", "Half"}, nullptr},
        {"listing names its own", "Named", std::nullopt, {}, "\"##333##\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        calls.clear();
        // The chooser reads this variable by reference, so it has to be set before the command is
        // sent.
        answer = c.answer;
        std::filesystem::remove(output);
        window->model().reload();
        const auto& items = window->model().items();
        auto item =
            std::find_if(items.begin(), items.end(), [&](const ListingItem& i) { return i.getName() == c.listing; });
        ASSERT_NE(item, items.end());
        window->model().moveTo(static_cast<int>(item - items.begin()));
        send(*window, LW_PELLMARK_ONLINE);
        EXPECT_EQ(asked, c.asked);
        // One report with code 13 when the upload runs, and none after a cancel.
        EXPECT_EQ(calls, c.header ? std::vector<std::string>{"13"} : std::vector<std::string>{});
        if (c.header) {
            const std::string document = qvtest::readFile(output);
            EXPECT_NE(document.find(c.header), std::string::npos) << document;
        }
    }
    raceState().onlineSystem = 0;
}

// The dialog gives two results, the answer and the ignore flag, and together they tell the buttons
// apart. OK returns the chosen text, Ignore an empty text with the flag set, and both Cancel and
// Ignore All no text at all with the flag clear.
TEST_F(ListingsWindowTest, ColumnDialogGivesThePlaceholderIgnoreOrCancel) {
    qvtest::writeFile(raceDir() / "PellmarkMapping.txt",
                      R"({"data": [{"fieldLabel": "Final Time", "fieldId": "ft-1"}, {"fieldLabel": "Gun Time", )"
                      R"("fieldId": 77}]})");
    struct Case {
        const char* name;
        int platform;
        int button;
        std::optional<std::string> answer;
        bool ignore;
    } cases[] = {
        {"OK", 0, DialogModel::kOk, std::string("[LAST_NAME]"), false},
        {"Ignore", 0, ColumnChoice::IDC_IGNORE, std::string(), true},
        {"Cancel", 0, DialogModel::kCancel, std::nullopt, false},
        {"Ignore all remaining fields", 0, ColumnChoice::IDC_IGNORE_ALL, std::nullopt, false},
        {"MyLaps offers its own placeholders", kPlatformMyLaps, DialogModel::kOk, std::string("[CATEGORY]"), false},
        {"Pellmark answers the result field's id", kPlatformPellmark, DialogModel::kOk, std::string("77"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raceState().onlineSystem = c.platform;
        // Set up before the question is asked, because the call that shows the dialog returns only
        // after it has closed.
        whenModal<ColumnChoiceWindow>([&c](ColumnChoiceWindow& d) {
            // The mapping file written above has two Pellmark fields, so the second is chosen
            // there and the third entry elsewhere. The second field's id is a number in the file
            // and is expected back as the text "77".
            d.list()->SetSelection(c.platform == kPlatformPellmark ? 1 : 2);
            d.command(c.button);
        });
        // Starts as the opposite of what is expected, so the check passes only if the call really
        // sets the flag.
        bool ignore = !c.ignore;
        EXPECT_EQ(askPlaceholderWithDialog("Place", ignore), c.answer);
        EXPECT_EQ(ignore, c.ignore);
    }
    raceState().onlineSystem = 0;
}

// Runs a results listing with a column not yet mapped: the dialog has to come up during the run,
// and its answer has to be saved in the mapping file.
TEST_F(ListingsWindowTest, AResultsListingAsksForItsNewColumnsInTheColumnDialog) {
    qvtest::writeFile(raceDir() / "Report.lst", "EXTERNAL REPORT TO  runsignup\nFIELD               Name\n");
    struct Windows : ListingWindows {
        std::optional<std::optional<std::string>> askPlaceholder(const std::string& heading, bool& ignore) override {
            // The outer optional says that a dialog was there to ask, the inner one whether it
            // gave an answer. Building the inner one in place keeps a cancelled dialog apart from
            // no dialog at all.
            return std::optional<std::optional<std::string>>(std::in_place, askPlaceholderWithDialog(heading, ignore));
        }
    } windows;
    qvtest::ScopedInstall<ListingWindows> installed(listingWindowsSlot(), windows);
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->model().reload();
    const auto& items = window->model().items();
    auto report =
        std::find_if(items.begin(), items.end(), [](const ListingItem& i) { return i.getName() == "Report"; });
    ASSERT_NE(report, items.end());
    window->model().moveTo(static_cast<int>(report - items.begin()));
    std::vector<std::string> asked;
    whenModal<ColumnChoiceWindow>([&asked](ColumnChoiceWindow& d) {
        asked.push_back(WxUiHost::fromWx(d.list()->GetString(0)));
        d.list()->SetSelection(0);
        d.command(DialogModel::kOk);
    });
    send(*window, LW_PRINT);
    // One entry means that the dialog came up once, for the listing's single column.
    EXPECT_EQ(asked, (std::vector<std::string>{"[NAME]"}));
    // The column's heading stands on the left of the saved line and the chosen placeholder on the
    // right.
    EXPECT_EQ(qvtest::readFile(raceDir() / "RunSignUp_placeholder_mapping.ini"), "Name=[NAME]\n");
}

// Every pop-up the program builds carries ids the toolkit takes: the Listings window's for each
// online system, the online systems' own and the Workspace's.
TEST_F(ListingsWindowTest, EveryPopUpMenuIsBuiltWithoutAToolkitAssertion) {
    // The count runs for the whole program, so only the difference over this test matters.
    const int before = toolkitAssertionCount();
    for (int platform = 0; platform < kOnlineSystemCodes; ++platform) {
        // A pop-up that is built but never shown has no owner, so the pointer deletes it.
        std::unique_ptr<wxMenu> menu(ListingWindow::popupMenu(platform));
        EXPECT_GT(menu->GetMenuItemCount(), 0u);
    }
    std::vector<int> resources = {MENU_MISCELLANEOUS, MENU_INITIALIZE};
    for (const MenuResource& online : onlineMenuResources()) resources.push_back(online.id);
    for (int resource : resources) {
        std::unique_ptr<wxMenu> menu(buildPopupMenu(resource));
        EXPECT_NE(menu, nullptr) << resource;
    }
    EXPECT_EQ(toolkitAssertionCount(), before) << lastToolkitAssertion();
    assertionsBefore_ = toolkitAssertionCount();  // reported above
}

// The same fixture under a suite name of its own, for the tests that send keys and clicks to the
// window on the screen.
class ListingsWindowWithRealKeysTest : public ListingsWindowTest {};

// The sample race as it comes: its Listings window lists its two listings, and F5 previews
// what the one at the cursor lists, the race's finishers.
class SampleListingsWithRealKeysTest : public MainWindowTest {};

// Uses the plain main window fixture, because ListingsWindowTest would remove the two listings
// checked here.
TEST_F(SampleListingsWithRealKeysTest, TheSampleRacesListingsAreListedAndF5PreviewsOne) {
    workspace_->OpenRace(form());
    pump();
    ASSERT_TRUE(raceState().raceOpen);
    std::vector<std::string> previewed;
    struct Outputs : ListingOutputs {
        std::vector<std::string>& previewed;
        explicit Outputs(std::vector<std::string>& p) : previewed(p) {}
        // The file is read during the call, so the text is kept whatever later happens to the
        // file.
        bool preview(const std::string& file, const PrtCtl&) override {
            previewed.push_back(qvtest::readFile(file));
            return true;
        }
    } outputs{previewed};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    command(CM_REPORTS);
    pump();
    ListingWindow* window = ListingWindow::openWindow();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> names;
    for (const ListingItem& item : window->model().items()) names.push_back(item.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"RESULTS5K", "SEX10K"}));
    window->model().moveTo(0);
    qvtest::focusForKeys(*window);
    ASSERT_TRUE(waitFor([&] { return qvtest::holdsKeys(*window); }));
    EXPECT_TRUE(pressAndWait("F5", [&] { return !previewed.empty(); })) << "F5 previewed nothing";
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_NE(previewed[0].find("5K results"), std::string::npos) << previewed[0];
    // Looks for a line that starts with a padded 1, the first place; a heading alone would not
    // pass.
    EXPECT_NE(previewed[0].find("\n    1 "), std::string::npos) << "no winner listed\n" << previewed[0];
}

// Each step depends on the cursor left by the one before: b is found by its letter, F7 sends it to
// the editor, Down goes on to Gray, and Return tries to run that one and is refused.
TEST_F(ListingsWindowWithRealKeysTest, TypeAheadF7EnterAndEscapeWork) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    std::vector<std::string> edited;
    struct Outputs : ListingOutputs {
        std::vector<std::string>& edited;
        explicit Outputs(std::vector<std::string>& e) : edited(e) {}
        bool toEditor(const std::string& file) override {
            edited.push_back(file);
            return true;
        }
    } outputs{edited};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    qvtest::focusForKeys(*window);
    wait(300);
    struct Step {
        const char* keys;
        const char* current;  // the listing at the cursor afterwards
    } steps[] = {{"b", "b"}, {"F7", "b"}, {"Down", "Gray"}, {"Return", "Gray"}};
    headless().reset();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys);
        qvtest::pressKeys(s.keys);
        // A fixed wait, since F7 and Return leave the cursor where it is and so give no change to
        // wait for.
        wait(400);
        ASSERT_NE(window->model().current(), nullptr);
        EXPECT_EQ(window->model().current()->getName(), s.current);
    }
    EXPECT_EQ(edited, (std::vector<std::string>{"QVTMP$$$.TXT"})) << "F7 sends the output to the editor";
    std::vector<ui::HeadlessUi::ShownBox> boxes = headless().boxes();
    // Exactly one box: the run of b by F7 must not have shown a message of its own.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can not use a grayed-out listing!\nFile: Gray") << "Enter runs the listing at the cursor";
    qvtest::pressKeys("Escape");
    // Closing takes some turns of the event loop, so the window is given up to 50 times 100 ms to
    // go.
    for (int i = 0; i < 50 && ListingWindow::openWindow(); ++i) wait(100);
    EXPECT_EQ(ListingWindow::openWindow(), nullptr) << "Escape closes the window";
}

// The pop-up takes over the input while it is open, so the test cannot go on step by step. A timer
// set up before the click presses the keys from inside the menu's loop, guided by the highlight
// events.
TEST_F(ListingsWindowWithRealKeysTest, RightClickShowsThePopupWhoseCommandsWork) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->GetParent()->SetSize(600, 400);
    // An unpainted grid has empty cells, and the click below needs a real rectangle.
    ASSERT_TRUE(waitFor([&] { return !window->cellRect(3).IsEmpty(); })) << "the grid was not painted";
    // The event menu is replaced by nothing, so that no second pop-up waits for an answer after
    // the command.
    window->showEventMenu = [] {};
    const int assertions = toolkitAssertionCount();
    // Once the pop-up is open: Down, one at a time, until "Incremental run" is highlighted,
    // then Enter.
    bool open = false;
    // The two start with different values, so that the first Down is sent although nothing is
    // highlighted yet. After that a Down goes out only when the highlight has changed, which keeps
    // the keys from running ahead of the menu.
    int highlighted = wxID_NONE, pressedAt = wxID_ANY;
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        open = open || e.IsPopup();
        e.Skip();
    });
    window->Bind(wxEVT_MENU_HIGHLIGHT, [&](wxMenuEvent& e) {
        // Only positive ids are commands; for anything else the last highlighted command is kept.
        // Skip lets the window handle the event as usual.
        if (e.GetMenuId() > 0) highlighted = e.GetMenuId();
        e.Skip();
    });
    int ticks = 0;
    wxTimer keys;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Ticks are counted only while the menu is open. The first two are let pass, so the first
        // key goes out about 0.3 seconds after the opening.
        if (!open || ++ticks < 3) return;  // the menu's grab reaches the X server first
        if (highlighted == LW_INCREMENTAL_RUN) {
            keys.Stop();
            qvtest::pressKeys("Return");
        } else if (ticks > 100) {
            // After 100 ticks, about 10 seconds, Escape closes the menu, so that a command that is
            // not found fails the test instead of blocking it.
            keys.Stop();
            qvtest::pressKeys("Escape");
        } else if (highlighted != pressedAt) {
            pressedAt = highlighted;
            qvtest::pressKeys("Down");
        }
    });
    keys.Start(100);
    qvtest::focusForKeys(*window);
    const wxRect cell = window->cellRect(3);
    // Button 3 is the right one. The cell is index 3, b, while the cursor stands elsewhere, so the
    // check of the cursor below shows that the click moved it.
    qvtest::clickAt(*window, wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2), 3);
    const std::string file = window->model().items()[3].getFileName();
    EXPECT_TRUE(waitFor([&] { return scheduledListings().hasPartialPrint(file); }))
        << "the pop-up's Incremental run did not schedule " << file << (open ? "" : " (no pop-up opened)");
    keys.Stop();
    EXPECT_EQ(window->model().cursor(), 3) << "the right click selects the cell";
    EXPECT_EQ(toolkitAssertionCount(), assertions) << lastToolkitAssertion();
    EXPECT_EQ(ListingWindow::openWindow(), window) << "the window lives on";
}

TEST_F(ListingsWindowWithRealKeysTest, F9OpensTheListingInTheProgramsEditor) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(3);
    // The folder and the file name are joined as they stand, so raceFolder has to end with its
    // separator for the editor to be found by this path.
    const std::string path = raceFolder + window->model().current()->getFileName();
    qvtest::focusForKeys(*window);
    ASSERT_TRUE(waitFor([&] { return window->HasFocus(); })) << "the Listings window has no focus";
    qvtest::pressKeys("F9");
    ASSERT_TRUE(waitFor([&] { return workspace_->findEditFile(path) != nullptr; })) << path << " is not in an editor";
    auto* editor = dynamic_cast<EditFile*>(workspace_->findEditFile(path)->workWindow());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text()->GetLineText(0).utf8_string(), "* b.lst");
    // The listing's columns line up: every character is as wide as any other.
    wxClientDC dc(editor->text());
    // The drawing context has a font of its own; without this line the widths would not be those
    // of the editor's text.
    dc.SetFont(editor->text()->GetFont());
    // Ten narrow letters are as wide as ten broad ones only in a fixed-pitch font.
    EXPECT_EQ(dc.GetTextExtent("iiiiiiiiii").x, dc.GetTextExtent("MMMMMMMMMM").x) << "not a fixed-pitch font";
    EXPECT_TRUE(waitFor([this] {
        const std::vector<std::string> titles = menuTitles();
        return std::find(titles.begin(), titles.end(), "Search") != titles.end();
    })) << "the editor's menus are not in the menu bar";
}

// A click on the tab takes the keyboard away from the grid, which has to get it back by itself for
// the arrows to work.
TEST_F(ListingsWindowWithRealKeysTest, ArrowKeysMoveTheCursorAfterAClickOnTheTab) {
    ListingWindow* window = openListings();
    ASSERT_NE(window, nullptr);
    window->GetParent()->SetSize(600, 400);
    ASSERT_TRUE(waitFor([&] { return !window->cellRect(3).IsEmpty(); })) << "the grid was not painted";
    window->model().moveTo(0);
    qvtest::focusForKeys(*window);
    // The tab of the Listings frame, at the top left of the frames' area.
    wxWindow* tabs = frame_->GetClientWindow();
    bool clicked = false;
    // Bound before the click so that the moment of focus is not missed; Skip passes the event on
    // to the handling under test.
    tabs->Bind(wxEVT_SET_FOCUS, [&clicked](wxFocusEvent& e) {
        clicked = true;
        e.Skip();
    });
    qvtest::clickAt(*tabs, wxPoint(20, 10));
    // This has to come before the next check: the window had the focus already, so without proof
    // that the click arrived HasFocus could be true at once and show nothing.
    ASSERT_TRUE(waitFor([&] { return clicked; })) << "the click did not reach the tabs";
    EXPECT_TRUE(waitFor([&] { return window->HasFocus(); })) << "the keyboard stays with the tabs";
    // Two steps down from index 0 end at index 2.
    qvtest::pressKeys("Down Down");
    EXPECT_TRUE(waitFor([&] { return window->model().cursor() == 2; }))
        << "the cursor is at " << window->model().cursor();
}

}  // namespace
