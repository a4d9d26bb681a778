// The workstation's database browser over the real server (in a process of its own): B in the
// race window opens QVServer's browser over the server's race; a name typed into a field
// reaches the server's data file; the role's browse rights decide whether the browser opens
// and whether F2 deletes.

#include "client/core/client_settings.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/logon_answer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/pdf_test_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/base/cell_editor.h"
#include "ui/base/child.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/listing/listing_window.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/browse_window.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <optional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// Columns of the grid: the record band, then the 5-wide bib and the 20-wide name.
constexpr int kNameColumn = 15;

class ClientBrowserWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }

    // Serves the race; with a role, the user "desk1" logs on with it.
    void serve(std::optional<protocol::RoleRecord> role = std::nullopt) {
        qvtest::serveWorkstation(server, role, frame, answers);
    }

    // B typed into the race window.
    void pressBrowseKey() {
        qvtest::focusForKeys(*frame);
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
        qvtest::pressKeys("b");
    }
    // B typed, and the browser it opened at a size that shows every record; null when none.
    BrowseWindow* openBrowser() {
        pressBrowseKey();
        if (!waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 10s)) return nullptr;
        qvtest::databaseBrowser(*frame)->SetClientSize(900, 400);
        return qvtest::databaseBrowser(*frame);
    }
    // Gives the browser's search box the display's keys.
    bool searchBoxHoldsKeys(BrowseWindow& browser) {
        qvtest::focusForKeys(browser);
        browser.searchBox()->SetFocus();
        return waitUntil([&] { return qvtest::holdsKeys(browser) && wxWindow::FindFocus() == browser.searchBox(); }, 10s);
    }

    // The in-place edit of the record's name, holding the display's keys.
    bool editNameOf(BrowseWindow& browser, int record) {
        browser.model().setCursor(browser.model().positionOf(record));
        browser.editFieldAt(kNameColumn);
        if (!browser.cellEditor()) return false;
        qvtest::focusForKeys(browser);
        browser.cellEditor()->SetFocus();
        return waitUntil([&] { return wxWindow::FindFocus() == browser.cellEditor(); }, 10s);
    }

    // "&Reports", and Enter on the first listing of the listings window; returns once `ran`.
    void runFirstListing(const std::function<bool()>& ran) {
        frame->ProcessCommand(CM_REPORTS);
        ListingWindow* listings = workstationOf(frame)->listingWindow();
        ASSERT_NE(listings, nullptr);
        qvtest::focusForKeys(*listings);
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*listings); }, 10s));
        EXPECT_TRUE(qvtest::pressKeysAndWait("Home Return")) << "the keys were not taken";
        EXPECT_TRUE(waitUntil(ran, 10s)) << "the listing did not run";
    }

    bool browseEnabled() {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->GetMenuBar()->IsEnabled(CM_BROWSE_DATABASE);
    }

    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        qvtest::pressKeys(keys);
        EXPECT_TRUE(waitUntil(done, 10s)) << "after " << keys << ", still waiting for " << what;
    }

    std::vector<std::string> serverRecords() { return qvtest::dataFileRecords(server / "RUN5K.DTA"); }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
};

TEST_F(ClientBrowserWithRealKeys, ANameTypedInTheBrowserReachesTheServersDataFile) {
    serve();
    EXPECT_TRUE(browseEnabled());
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr) << "B opened no browser";
    EXPECT_FALSE(browseEnabled()) << "a second database browser";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
    // The server's record index: its live records, the deleted one left out.
    EXPECT_EQ(browser->model().records(), (std::vector<int>{1, 2, 3, 5}));

    const std::vector<std::string> before = serverRecords();
    ASSERT_EQ(before.size(), 6u);
    ASSERT_TRUE(editNameOf(*browser, 2));
    press("ctrl+a Z E D Return", "the name in the server's file",
          [&] { return serverRecords()[2].substr(5, 20) == "ZED                 "; });
    std::vector<std::string> after = serverRecords();
    ASSERT_EQ(after.size(), before.size());
    // Only the name changed; the server keeps the bib and the rest of the record.
    EXPECT_EQ(after[2].substr(0, 5), before[2].substr(0, 5));
    EXPECT_EQ(after[2].substr(25, 20), before[2].substr(25, 20));
    for (size_t i : {1u, 3u, 5u}) EXPECT_EQ(after[i], before[i]) << "record " << i;
    // The edit moved on to the next row.
    EXPECT_EQ(browser->model().recordAtCursor(), 3);

    // Esc ends the edit, a second Esc closes the browser and Browse is enabled again.
    CellEditor* next = browser->cellEditor();
    press("Escape", "the edit ended", [&] { return browser->cellEditor() != next; });
    press("Escape", "the browser closed", [&] { return qvtest::databaseBrowser(*frame) == nullptr; });
    EXPECT_TRUE(browseEnabled());
}

TEST_F(ClientBrowserWithRealKeys, F2DeletesTheRecordOnTheServer) {
    serve();
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(searchBoxHoldsKeys(*browser));
    browser->model().setCursor(browser->model().positionOf(3));
    // Ctrl+F2 arms the deletion: F2 then deletes without asking.
    press("ctrl+F2", "the deletion armed", [&] { return browser->deleteArmed(); });
    ui::HeadlessUi::instance().reset();
    press("F2", "the record deleted on the server", [&] { return serverRecords()[3].starts_with("\\"); });
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << ui::HeadlessUi::instance().boxes().front().text;
    EXPECT_EQ(browser->model().records(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(browser->model().recordAtCursor(), 5);
}

TEST_F(ClientBrowserWithRealKeys, F2WithAnEditOpenDeletesThatRecordAndDropsTheEdit) {
    serve();
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    const std::vector<std::string> before = serverRecords();
    ASSERT_TRUE(editNameOf(*browser, 2));
    press("ctrl+F2", "the deletion armed", [&] { return browser->deleteArmed(); });
    ASSERT_NE(browser->cellEditor(), nullptr);
    press("ctrl+a Z E D", "the name typed", [&] { return browser->cellEditor()->GetValue() == "ZED"; });
    // The edited record goes; its unsaved name is not written first, nor does the row after it go.
    press("F2", "the record deleted on the server", [&] { return serverRecords()[2].starts_with("\\"); });
    EXPECT_EQ(browser->cellEditor(), nullptr);
    EXPECT_EQ(browser->model().records(), (std::vector<int>{1, 3, 5}));
    const std::vector<std::string> after = serverRecords();
    EXPECT_EQ(after[2].substr(5, 20), before[2].substr(5, 20));
    EXPECT_EQ(after[3], before[3]);
}

TEST_F(ClientBrowserWithRealKeys, TheSearchBoxAndTheSortButtonsAskTheServer) {
    BrowseModel::recordOrderDescending = BrowseModel::columnOrderDescending = false;
    serve();
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    const std::vector<std::string> choices = browser->model().searchChoices();
    ASSERT_GE(choices.size(), 3u);
    EXPECT_EQ(choices[0], "Record");
    EXPECT_EQ(choices[1], "Bib");
    EXPECT_EQ(choices[2], "Name");

    // A bib typed into the search box, searched in the Bib column.
    browser->columnChooser()->SetSelection(1);
    ASSERT_TRUE(searchBoxHoldsKeys(*browser));
    press("1 0 5 Return", "the bib found", [&] { return browser->model().recordAtCursor() == 5; });
    // A record number in the Record column; a search leaves its text in the box.
    browser->searchBox()->Clear();
    browser->columnChooser()->SetSelection(0);
    press("2 Return", "the record found", [&] { return browser->model().recordAtCursor() == 2; });
    ui::HeadlessUi::instance().reset();
    browser->searchBox()->Clear();
    browser->columnChooser()->SetSelection(2);
    press("N O B O D Y Return", "the failed search told",
          [&] { return !ui::HeadlessUi::instance().boxes().empty(); });
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Not found ");
    EXPECT_EQ(browser->model().recordAtCursor(), 2);

    // The Name column's button: the server sorts the list by name.
    wxButton* nameButton = nullptr;
    for (wxWindow* w : browser->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == "Name") nameButton = b;
    ASSERT_NE(nameButton, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, nameButton->GetId());
    click.SetEventObject(nameButton);
    nameButton->ProcessWindowEvent(click);
    EXPECT_EQ(browser->model().records(), (std::vector<int>{3, 5, 1, 2}));
    EXPECT_EQ(browser->columnChooser()->GetSelection(), 2);
}

// The server's registration ids of records 1 to 5 in its race.ini.
std::vector<std::string> serverRegistrationIds(const std::filesystem::path& profile) {
    Json::Value root;
    std::istringstream in(qvtest::readFile(profile));
    std::vector<std::string> ids;
    if (!(in >> root) || !root["registration_id"].isArray()) return ids;
    for (Json::ArrayIndex i = 1; i < root["registration_id"].size(); ++i) ids.push_back(root["registration_id"][i].asString());
    return ids;
}

TEST_F(ClientBrowserWithRealKeys, SwapInTheSearchBoxTradesTheBibsAndTheRegistrationIdsGoWithTheEntrants) {
    qvtest::writeFile(server / "race.ini", R"({"registration_id":["","R1","R2","R3","R4","R5"]})");
    server.withOnlineProfile();
    serve();
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    const std::vector<std::string> before = serverRecords();
    ASSERT_TRUE(searchBoxHoldsKeys(*browser));
    press("at s w a p space 1 0 1 space 1 0 3 Return", "the swap on the server",
          [&] { return serverRegistrationIds(server / "race.ini")[0] == "R3"; });
    const std::vector<std::string> after = serverRecords();
    // Each record keeps its bib and takes the other entrant's data.
    EXPECT_EQ(after[1].substr(0, 5), before[1].substr(0, 5));
    EXPECT_EQ(after[1].substr(5, 20), before[3].substr(5, 20));
    EXPECT_EQ(after[3].substr(5, 20), before[1].substr(5, 20));
    EXPECT_EQ(serverRegistrationIds(server / "race.ini"), (std::vector<std::string>{"R3", "R2", "R1", "R4", "R5"}));
    EXPECT_EQ(browser->searchBox()->GetValue(), "");
}

// The boxes of the tests, with the browser painted while a question is up, as the screen
// repaints the windows under a modal box.
struct RepaintingUi : ui::HeadlessUi {
    std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                         const std::string& initial, int maxLength) override {
        if (meanwhile) meanwhile();
        return HeadlessUi::inputLine(title, prompt, initial, maxLength);
    }
    std::function<void()> meanwhile;
};

TEST_F(ClientBrowserWithRealKeys, TheBrowserPaintsWhileAListingOnTheServerAsksAQuestion) {
    qvtest::writeFile(server / "ASK.lst", "RECORDS/PAGE        ?Per page\nNO PAGE NUMBERS\nEVENT               5K\n"
                                          "FIELD               Name\n");
    serve();
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    RepaintingUi ui;
    int painted = 0;
    ui.meanwhile = [&] {
        // The link is busy with the run on this thread: the painting must not wait for it.
        browser->Refresh();
        browser->Update();
        ++painted;
    };
    ui.scriptInput("20");
    ui::installUiHost(&ui);
    runFirstListing([&] { return ui.inputPrompts().size() == 1u; });
    ui::installUiHost(&ui::HeadlessUi::instance());
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(ui.inputPrompts().size(), 1u);
    EXPECT_TRUE(workstationOf(frame)->raceOpen()) << "the run ended and the link lives";
}

TEST_F(ClientBrowserWithRealKeys, AListingToTheBrowserOpensABrowserOverItsRecords) {
    qvtest::writeFile(server / "NAMES.lst", "EVENT               5K\nDESTINATION         BROWSER\nFIELD               Name\n");
    serve();
    runFirstListing([] { return true; });
    BrowseWindow* shown = nullptr;
    std::function<void(wxWindow&)> find = [&](wxWindow& w) {
        if (auto* child = dynamic_cast<Child*>(&w); child && child->GetTitle() == "Browse Listing")
            shown = dynamic_cast<BrowseWindow*>(child->workWindow());
        for (wxWindow* inner : w.GetChildren()) find(*inner);
    };
    auto listingBrowser = [&] {
        find(*frame);
        return shown != nullptr;
    };
    ASSERT_TRUE(waitUntil(listingBrowser, 10s)) << "the listing opened no browser";
    // The records the run selected, in its order.
    EXPECT_EQ(shown->model().records(), (std::vector<int>{1, 2, 5}));
    // It starts at record 0, which it does not list: the cursor is on the last row.
    EXPECT_EQ(shown->model().recordAtCursor(), 5);
    EXPECT_EQ(qvtest::databaseBrowser(*frame), nullptr) << "a listing's browser is no database browser";
    EXPECT_TRUE(browseEnabled());
    // It goes with the race.
    wxWeakRef<wxWindow> gone(shown);
    frame->ProcessCommand(Workstation::CM_CLOSE_CONNECTION);
    EXPECT_TRUE(waitUntil([&] { return !gone; }, 10s));
}

TEST_F(ClientBrowserWithRealKeys, PrintPrintsTheActiveBrowser) {
    serve();
    ASSERT_NE(openBrowser(), nullptr);
    qvtest::TempDir out;
    const std::filesystem::path pdf = out / "browser.pdf";
    qvtest::ScopedSetting toFile("Print to file", pdf.string());
    frame->ProcessCommand(CM_FILE_PRINT);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(pdf); }, 10s)) << "nothing printed";
    EXPECT_EQ(pdftest::checkWithPeers(pdf.string()), 1);
}

TEST_F(ClientBrowserWithRealKeys, TheBrowserGoesWithTheConnection) {
    serve();
    ASSERT_NE(openBrowser(), nullptr);
    frame->ProcessCommand(Workstation::CM_CLOSE_CONNECTION);
    EXPECT_FALSE(workstationOf(frame)->raceOpen());
    ASSERT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) == nullptr; }, 10s));
}

TEST_F(ClientBrowserWithRealKeys, ARoleWithoutTheBrowseRightCannotOpenTheBrowser) {
    protocol::RoleRecord desk = protocol::RoleRecord::withoutRights("Desk");
    desk.enter = {1, 1, 1, 0};
    serve(desk);
    EXPECT_FALSE(browseEnabled());
    pressBrowseKey();
    EXPECT_FALSE(waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 1s));
    // The command itself tests the right too.
    frame->ProcessCommand(CM_BROWSE_DATABASE);
    pump();
    EXPECT_EQ(qvtest::databaseBrowser(*frame), nullptr);
    // So does F6 in data entry, which says the right the role lacks.
    ASSERT_NE(qvtest::openEntryByKey(*frame), nullptr);
    press("F6", "the refusal", [] {
        return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status) ==
               "Refused: the role \"Desk\" lacks the right Browse: Access (the database browser).";
    });
    EXPECT_EQ(qvtest::databaseBrowser(*frame), nullptr);
}

TEST_F(ClientBrowserWithRealKeys, ARoleThatMayOnlyLookIsToldF2DoesNotDelete) {
    protocol::RoleRecord viewer = protocol::RoleRecord::withoutRights("Viewer");
    viewer.browse = {0, 1, 0, 0};
    serve(viewer);
    EXPECT_TRUE(browseEnabled());
    BrowseWindow* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    const std::vector<std::string> before = serverRecords();
    const int count = browser->model().count();
    ASSERT_TRUE(searchBoxHoldsKeys(*browser));
    ui::HeadlessUi::instance().reset();
    press("F2", "the refusal", [&] { return !ui::HeadlessUi::instance().boxes().empty(); });
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "This client's role does\nnot allow you to delete a record.");
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Refused: the role \"Viewer\" lacks the right Browse: Delete (deleting an entrant).");
    EXPECT_EQ(browser->model().count(), count);
    EXPECT_EQ(serverRecords(), before);
    // The popup menu's items follow the rights.
    wxUpdateUIEvent edit(11300), remove(9006);
    browser->ProcessWindowEvent(edit);
    browser->ProcessWindowEvent(remove);
    EXPECT_FALSE(edit.GetEnabled());
    EXPECT_FALSE(remove.GetEnabled());
}

}  // namespace
