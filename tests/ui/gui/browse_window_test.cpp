// The database browser from the main window's Database menu, over the sample race: the swap
// command and the deletion typed as a person types them, the in-place edit, the column
// sort buttons and the printed list (printed to a PDF file, read back with poppler); the
// duplicates browser that a REMOVE DUPLICATES listing opens.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "ui/base/workspace_state.h"
#include "ui/listing/listing_window.h"
#include "listing/listing_host.h"
#include "support/pdf_test_helpers.h"
#include "ui/racedb/browse_window.h"
#include "ui/base/cell_editor.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <functional>
#include <sstream>

namespace {

using qvtest::MainWindowTest;

class BrowseWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        BrowseModel::recordOrderDescending = BrowseModel::columnOrderDescending = false;
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
    }
    // Opens the browser from the menu command and returns it.
    BrowseWindow* openBrowser() {
        command(CM_BROWSE_DATABASE);
        pump();
        Child* child = frame_->activeChild();
        if (!child) return nullptr;
        return dynamic_cast<BrowseWindow*>(child->workWindow());
    }
    std::vector<std::string> records() { return qvtest::dataFileRecords(raceDir() / "sample.DTA"); }
    // Presses the keys and waits until what they do has happened.
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        EXPECT_TRUE(pressAndWait(keys, done)) << "after " << keys << ", still waiting for " << what;
    }
    // Gives the browser the display's key focus and waits until the focus is inside it.
    bool focusForKeys(BrowseWindow& browser, wxWindow& target) {
        qvtest::focusForKeys(browser);
        target.SetFocus();
        return waitUntil([&] { return qvtest::holdsKeys(browser) && wxWindow::FindFocus() == &target; });
    }
};

using BrowseWindowWithRealKeysTest = BrowseWindowTest;

TEST_F(BrowseWindowWithRealKeysTest, SwapCommandAndDeletionAsTyped) {
    const std::vector<std::string> before = records();
    ASSERT_GT(before.size(), 40u);
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr) << "Browse database opened no browser";
    EXPECT_TRUE(workspaceState().browseOpen);
    EXPECT_FALSE(enabled(CM_BROWSE_DATABASE)) << "a second database browser";
    browser->SetClientSize(900, 500);
    ASSERT_TRUE(focusForKeys(*browser, *browser->searchBox())) << "the search box has no focus";

    press("at s w a p space 1 2 space 3 4 Return", "the swap", [&] { return records()[12] != before[12]; });
    const std::vector<std::string> swapped = records();
    // Each record keeps its bib and takes the other entrant's data.
    EXPECT_EQ(swapped[12].substr(0, 5), before[12].substr(0, 5));
    EXPECT_EQ(swapped[12].substr(5), before[34].substr(5));
    EXPECT_EQ(swapped[34].substr(5), before[12].substr(5));
    EXPECT_TRUE(browser->searchBox()->IsEmpty()) << "a command empties the search box";

    // Ctrl+F2 arms the deletion; F2 then deletes the cursor's record without asking.
    browser->model().setCursor(browser->model().positionOf(20));
    const int count = browser->model().count();
    press("ctrl+F2", "the deletion armed", [&] { return browser->deleteArmed(); });
    headless().reset();
    press("F2", "the deletion", [&] { return browser->model().count() != count; });
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_EQ(records()[20][0], '\\');
    EXPECT_EQ(browser->model().count(), count - 1);
    EXPECT_EQ(browser->model().recordAtCursor(), browser->model().records()[browser->model().positionOf(21)]);

    // Esc closes the browser and clears its flag.
    press("Escape", "the browser closed", [&] { return frame_->activeChild() == nullptr; });
    EXPECT_FALSE(workspaceState().browseOpen);
}

TEST_F(BrowseWindowWithRealKeysTest, InPlaceEditRefusesADuplicateBibAndStoresAName) {
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    browser->SetClientSize(900, 500);
    const std::vector<std::string> before = records();
    const int bibColumn = 9, nameColumn = 8 + 5 + 1 + 1;  // record band, then the 5-wide bib
    browser->model().setCursor(browser->model().positionOf(5));
    browser->editFieldAt(bibColumn);
    ASSERT_NE(browser->cellEditor(), nullptr);
    ASSERT_TRUE(focusForKeys(*browser, *browser->cellEditor())) << "the in-place edit has no focus";
    headless().reset();
    press("ctrl+a 7 Return", "the refusal", [&] { return !headless().boxes().empty(); });
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Field Bib must be unique");
    EXPECT_EQ(records(), before);
    // The edit moved on to the next row; a name goes in as typed, padded.
    EXPECT_EQ(browser->model().recordAtCursor(), 6);
    browser->editFieldAt(nameColumn);
    ASSERT_NE(browser->cellEditor(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() == browser->cellEditor(); }))
        << "the in-place edit has no focus";
    press("ctrl+a Z E D Return", "the name stored",
          [&] { return records()[6].substr(5, 24) == "ZED                     "; });
    CellEditor* next = browser->cellEditor();
    press("Escape", "the edit ended", [&] { return !frame_->activeChild() || browser->cellEditor() != next; });
    ASSERT_NE(frame_->activeChild(), nullptr) << "Esc in the edit only ends the edit";
}

// A browser left open at the finish line paints when something changes, not over and over:
// setting its scroll bar from the painting used to ask for the next painting at once.
TEST_F(BrowseWindowTest, AnIdleBrowserDoesNotRepaint) {
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    // Opening and a late layout paint a few times, more on a loaded machine; a painting loop
    // (75 in 1.5 s unloaded) never leaves the browser a quiet second.
    using Clock = std::chrono::steady_clock;
    int paints = 0;
    Clock::time_point lastPaint = Clock::now();
    browser->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        lastPaint = Clock::now();
        event.Skip();
    });
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() - lastPaint < std::chrono::seconds(1) && Clock::now() < deadline) wait(100);
    const bool quiet = Clock::now() - lastPaint >= std::chrono::seconds(1);
    EXPECT_TRUE(quiet) << paints << " paintings and never a quiet second in 10 s";
    paints = 0;
    wxKeyEvent down(wxEVT_CHAR_HOOK);  // a change still repaints
    down.m_keyCode = WXK_DOWN;
    browser->ProcessWindowEvent(down);
    EXPECT_TRUE(waitUntil([&] { return paints >= 1; })) << "a change did not repaint";
}

TEST_F(BrowseWindowTest, HeaderButtonsSortAndPrintingGivesEveryRecord) {
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    browser->SetClientSize(900, 500);
    pump();
    // The first header button is the bib's, the second the name's.
    std::vector<wxButton*> headers;
    for (wxWindow* w : browser->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetId() == 1031) headers.push_back(b);
    ASSERT_GE(headers.size(), 2u);
    EXPECT_EQ(headers[1]->GetLabel(), "Name");
    for (bool descending : {false, true}) {
        wxCommandEvent click(wxEVT_BUTTON, headers[1]->GetId());
        click.SetEventObject(headers[1]);
        headers[1]->ProcessWindowEvent(click);
        std::vector<std::string> names;
        const auto all = records();
        for (int r : browser->model().records()) names.push_back(all[static_cast<size_t>(r)].substr(5, 24));
        if (descending) EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
        else EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        EXPECT_EQ(browser->columnChooser()->GetValue(), "Name");
    }

    // File Print goes the printing road; here into the "Print to file" PDF.
    const std::string pdf = (dir_.path() / "browse.pdf").string();
    qvtest::ScopedSetting toFile("Print to file", pdf);
    command(CM_FILE_PRINT);
    const int rows = browser->model().count();
    ASSERT_GT(rows, 200);
    const std::vector<std::string> pages = pdftest::pageTexts(pdf);
    ASSERT_EQ(pages.size(), static_cast<size_t>((rows + 97) / 98)) << "98 records a page";
    const auto all = records();
    const std::vector<int>& listed = browser->model().records();
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string& page = pages[i / 98];
        EXPECT_NE(page.find("RecNo"), std::string::npos) << "every page has the headings";
        const std::string name = all[static_cast<size_t>(listed[i])].substr(5, 24);
        EXPECT_NE(page.find(name.substr(0, name.find_last_not_of(' ') + 1)), std::string::npos)
            << "record " << listed[i] << " on page " << i / 98 + 1;
    }
}

// REMOVE DUPLICATES run from the Listings window's Print command: with records that share the
// compared field, "Browse Duplicates" opens over exactly those records; without, the run says
// so and no browser opens.
TEST_F(BrowseWindowTest, RemoveDuplicatesFromTheListingsWindowBrowsesTheDuplicates) {
    // As the program wires the hook and its start makes the main window the listings' own.
    struct Windows : ListingWindows {
        bool browseDuplicates(const std::vector<int>& records) override {
            Workspace::BrowseDuplicates(records);
            return true;
        }
    } windows;
    qvtest::ScopedInstall<ListingWindows> installed(listingWindowsSlot(), windows);
    workspace_->hookListingBrowser(true);
    std::map<std::string, std::vector<int>> byName;
    const auto all = records();
    for (size_t r = 1; r < all.size(); ++r) byName[all[r].substr(5, 24)].push_back(static_cast<int>(r));
    std::vector<int> duplicates;
    for (const auto& [name, group] : byName)
        if (group.size() > 1) duplicates.insert(duplicates.end(), group.begin(), group.end());
    std::sort(duplicates.begin(), duplicates.end());
    ASSERT_GT(duplicates.size(), 10u);

    struct Case {
        const char* name;
        const char* field;
        bool found;
    } cases[] = {
        {"bibs are all different", "Bib", false},
        {"names shared by several runners", "Name", true},
    };
    command(CM_REPORTS);
    pump();
    ListingWindow* listings = ListingWindow::openWindow();
    ASSERT_NE(listings, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::writeFile(raceDir() / "Dups.lst",
                          std::string("REMOVE DUPLICATES\nFIELD               ") + c.field + "\n");
        listings->model().reload();
        const auto& items = listings->model().items();
        auto dups =
            std::find_if(items.begin(), items.end(), [](const ListingItem& i) { return i.getName() == "Dups"; });
        ASSERT_NE(dups, items.end());
        listings->model().moveTo(static_cast<int>(dups - items.begin()));
        headless().reset();
        wxCommandEvent print(wxEVT_MENU, LW_PRINT);
        print.SetEventObject(listings);
        listings->ProcessWindowEvent(print);
        pump();
        std::vector<BrowseWindow*> browsers;
        for (Child* child : frame_->children()) {
            auto* browser = dynamic_cast<BrowseWindow*>(child->workWindow());
            if (browser && child->GetTitle() == "Browse Duplicates") browsers.push_back(browser);
        }
        if (!c.found) {
            ASSERT_FALSE(headless().boxes().empty());
            EXPECT_EQ(headless().boxes().back().text, "No duplicates found");
            EXPECT_TRUE(browsers.empty()) << "no browser opens";
            continue;
        }
        ASSERT_EQ(browsers.size(), 1u) << "one browser opens";
        std::vector<int> shown = browsers[0]->model().records();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, duplicates);
    }
    workspace_->hookListingBrowser(false);
}

}  // namespace

// Every field's value, as long as the field, ends before the line that starts the next field,
// and the footer's count is drawn where no control covers it.
TEST_F(BrowseWindowTest, ValuesKeepToTheirColumnsAndTheCountShowsWhole) {
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    browser->SetClientSize(900, 500);
    pump();
    const int cw = browser->cellWidth();
    for (const BrowseColumn& c : browser->model().columns()) {
        SCOPED_TRACE(c.name);
        // The next field's line is 2 pixels before its first cell.
        for (const wxChar letter : {'0', 'W', 'M'})
            EXPECT_LE(browser->GetTextExtent(wxString(letter, static_cast<size_t>(c.length))).x,
                      (c.length + 1) * cw - 2);
    }
    const wxRect footer = browser->footerTextArea();
    const wxSize total = browser->GetTextExtent(wxString::Format("Total: %d", browser->model().count()));
    const wxRect count(footer.GetPosition(), total);
    EXPECT_TRUE(wxRect(browser->GetClientSize()).Contains(count));
    for (wxWindow* control : browser->GetChildren()) {
        if (!control->IsShown()) continue;
        EXPECT_FALSE(control->GetRect().Intersects(count)) << control->GetClassInfo()->GetClassName();
    }
}
