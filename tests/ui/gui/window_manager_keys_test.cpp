// Keys under a window manager, which gives the focus to each new window as a desktop does:
// the Listings window opened from the menu takes the arrows and F5; the announcer that a
// listing opens from it takes typed bibs in its entry line; the text editor opened by F9
// takes its own Esc and closes alone, the race staying open, and the Listings window behind
// it takes the arrows again; F5 previews the file a listing names in the race folder; B, E, R and
// L on the status screen open their windows; the results editor's Alt+L brings the Listings
// window to the front; the notice window closes on Esc or Enter.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"

#include "core/race_paths.h"
#include "listing/listing_outputs.h"
#include "support/scoped_install.h"
#include "core/race_state.h"
#include "ui/base/command_ids.h"
#include "ui/base/child.h"
#include "ui/editor/edit_file.h"
#include "ui/listing/announcer_window.h"
#include "ui/listing/listing_window.h"
#include "ui/racedb/browse_window.h"
#include "ui/racedb/enter_window.h"
#include "ui/base/edit_box.h"
#include "ui/base/notice_window.h"
#include "ui/base/wx_ui_host.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qvtest::MainWindowTest;

class UnderWindowManagerWithRealKeysTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(wm_.running());
        qvtest::writeFile(raceDir() / "a.lst", "* a\nFIELD               Name\n");
        qvtest::writeFile(raceDir() / "b.lst", "* b\nFIELD               Name\n");
        qvtest::writeFile(raceDir() / "c.lst", "* c\nFIELD               Name\n");
        workspace_->OpenRace(form());
        pump();
        ASSERT_TRUE(raceState().raceOpen);
        ASSERT_TRUE(qvtest::takeKeys(*frame_)) << "the main window has no key focus";
    }

    // The Listings window, opened as a person does: Alt+L, then Reports.
    ListingWindow* openListingsFromTheMenu() {
        int opened = 0;
        auto count = [&opened](wxMenuEvent& e) {
            ++opened;
            e.Skip();
        };
        frame_->Bind(wxEVT_MENU_OPEN, count);
        EXPECT_TRUE(pressAndWait("alt+l", [&] { return opened > 0; })) << "Alt+L opened no menu";
        frame_->Unbind(wxEVT_MENU_OPEN, count);
        qvtest::pressKeys("Return");
        EXPECT_TRUE(waitFor([] { return ListingWindow::openWindow() != nullptr; })) << "no Listings window";
        return ListingWindow::openWindow();
    }

    AnnouncerWindow* announcer() {
        auto& all = AnnouncerWindow::openWindows();
        return all.empty() ? nullptr : all.back();
    }

    qvtest::WindowManager wm_;
    qvtest::DisplayWindows displayWindows_;
};

TEST_F(UnderWindowManagerWithRealKeysTest, ListingsFromTheMenuTakeTheArrowsAndF5) {
    std::vector<std::string> previewed;
    struct Outputs : ListingOutputs {
        std::vector<std::string>& previewed;
        explicit Outputs(std::vector<std::string>& p) : previewed(p) {}
        bool preview(const std::string& file, const PrtCtl&) override {
            previewed.push_back(file);
            return true;
        }
    } outputs{previewed};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    ListingWindow* window = openListingsFromTheMenu();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(0);
    EXPECT_TRUE(pressAndWait("Down", [&] { return window->model().cursor() == 1; }))
        << "Down: the cursor is at " << window->model().cursor();
    EXPECT_TRUE(pressAndWait("Up", [&] { return window->model().cursor() == 0; }))
        << "Up: the cursor is at " << window->model().cursor();
    EXPECT_TRUE(pressAndWait("F5", [&] { return !previewed.empty(); })) << "F5 previewed nothing";
}

TEST_F(UnderWindowManagerWithRealKeysTest, AnnouncerOpenedByEnterTakesTypedBibs) {
    qvtest::writeFile(raceDir() / "announce.lst", "ANNOUNCE\nFIELD               Name\n");
    ListingWindow* window = openListingsFromTheMenu();
    ASSERT_NE(window, nullptr);
    int at = -1;
    for (size_t i = 0; i < window->model().items().size(); ++i)
        if (window->model().items()[i].getName() == "announce") at = static_cast<int>(i);
    ASSERT_GE(at, 0);
    window->model().moveTo(at);
    qvtest::pressKeys("Return");
    ASSERT_TRUE(waitFor([&] { return announcer() != nullptr; })) << "Enter opened no announcer";
    AnnouncerWindow* shown = announcer();
    qvtest::pressKeys("1 2 Return");
    EXPECT_TRUE(waitFor([&] { return !shown->model().history().empty() && shown->model().history().back() == 12; }))
        << "bib 12 did not reach the announcer; the focus is on "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"nothing");
}

TEST_F(UnderWindowManagerWithRealKeysTest, EscClosesTheEditorOpenedByF9AndNotTheRace) {
    ListingWindow* window = openListingsFromTheMenu();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(0);
    const std::string path = raceFolder + window->model().current()->getFileName();
    qvtest::pressKeys("F9");
    ASSERT_TRUE(waitFor([&] { return workspace_->findEditFile(path) != nullptr; })) << path << " is not in an editor";
    headless().reset();
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([&] { return workspace_->findEditFile(path) == nullptr; })) << "Esc left the editor open";
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_TRUE(raceState().raceOpen);
    // The Listings window behind it takes the arrows again, without a click.
    EXPECT_TRUE(pressAndWait("Down", [&] { return window->model().cursor() == 1; }))
        << "Down after the editor closed: the cursor is at " << window->model().cursor() << ", the focus on "
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"nothing");
}

TEST_F(UnderWindowManagerWithRealKeysTest, F5PreviewsTheFileAListingWritesInTheRaceFolder) {
    // A listing that names its own file, without a folder: the file is the race's, and F5
    // shows what the listing wrote there.
    qvtest::writeFile(raceDir() / "a.lst", "* a\nFIELD               Name\nDESTINATION         overall.txt\n");
    std::vector<std::string> previewed;
    struct Outputs : ListingOutputs {
        std::vector<std::string>& previewed;
        explicit Outputs(std::vector<std::string>& p) : previewed(p) {}
        bool preview(const std::string& file, const PrtCtl&) override {
            previewed.push_back(file);
            return true;
        }
    } outputs{previewed};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    ListingWindow* window = openListingsFromTheMenu();
    ASSERT_NE(window, nullptr);
    window->model().moveTo(0);
    ASSERT_EQ(window->model().current()->getFileName(), "a.lst");
    EXPECT_TRUE(pressAndWait("F5", [&] { return !previewed.empty(); })) << "F5 previewed nothing";
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(std::filesystem::path(previewed[0]), raceDir() / "overall.txt");
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "overall.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "overall.txt"))
        << "the output went to the program's current folder";
}

TEST_F(UnderWindowManagerWithRealKeysTest, TheRaceKeysOfTheStatusScreenOpenTheirWindows) {
    // B, E, R and L typed on the status screen with a race open, as the race window takes them.
    // R pops up the race's events (it has several): Down, Enter picks the first.
    const auto workWindow = [this]<typename Window>() -> wxWindow* {
        for (Child* child : frame_->children())
            if (auto* window = dynamic_cast<Window*>(child->workWindow())) return window;
        return nullptr;
    };
    const auto resultsEditor = [&] { return workWindow.template operator()<ResultsEditorWindow>(); };
    const auto browser = [&] { return workWindow.template operator()<BrowseWindow>(); };
    struct Case {
        const char* keys;
        std::function<wxWindow*()> opened;
        const char* popUpKeys;
    };
    const Case cases[] = {
        {"b", browser, nullptr},
        {"e", [] { return static_cast<wxWindow*>(EnterWindow::current()); }, nullptr},
        {"r", resultsEditor, "Down Return"},
        {"l", [] { return static_cast<wxWindow*>(ListingWindow::openWindow()); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(qvtest::takeKeys(*frame_)) << "the main window has no key focus";
        ASSERT_TRUE(waitFor([&] { return workspace_->IsShown(); })) << "a work window covers the screen";
        std::optional<qvtest::KeysFromTimer> popUp;
        if (c.popUpKeys) popUp.emplace(c.popUpKeys);
        EXPECT_TRUE(pressAndWait(c.keys, [&] { return c.opened() != nullptr; }))
            << c.keys << " opened nothing; the focus on "
            << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"nothing");
        if (wxWindow* opened = c.opened())
            if (auto* child = dynamic_cast<Child*>(opened->GetParent())) child->Close(true);
        ASSERT_TRUE(waitFor([&] { return frame_->children().empty(); })) << "the window did not close";
    }
}

// In the results editor, the Alt keys its Options menu lists do what the items do, also where
// a menu of the bar has the same letter for its mnemonic (Listings, Database).
TEST_F(UnderWindowManagerWithRealKeysTest, TheResultsEditorsAltLOpensTheListingsAsItsMenuSays) {
    workspace_->openResults(0, 2);
    ResultsEditorWindow* editor = nullptr;
    Child* frame = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (Child* child : frame_->children())
            if ((editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow()))) return (frame = child) != nullptr;
        return false;
    })) << "no results editor";
    // The focus in the command line, on the rows (after a click), or on the editor's frame.
    for (int where : {0, 1, 2}) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(qvtest::takeKeys(*editor->commandLine()));
        if (where == 1) qvtest::clickAt(*editor, wxPoint(40, 60));
        if (where == 2) frame->SetFocus();
        EXPECT_TRUE(pressAndWait("alt+l", [] { return ListingWindow::openWindow() != nullptr; }))
            << "Alt+L opened no Listings window";
        if (ListingWindow* listings = ListingWindow::openWindow())
            if (auto* child = dynamic_cast<Child*>(listings->GetParent())) child->Close(true);
        ASSERT_TRUE(waitFor([] { return ListingWindow::openWindow() == nullptr; }));
    }
}

// With the Listings window open behind the results editor, the editor's Alt+L brings that
// window's tab to the front, where it takes the keys; no second one opens.
TEST_F(UnderWindowManagerWithRealKeysTest, AltLBringsTheOpenListingsWindowToTheFront) {
    ListingWindow* listings = openListingsFromTheMenu();
    ASSERT_NE(listings, nullptr);
    workspace_->openResults(0, 2);
    ResultsEditorWindow* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (Child* child : frame_->children())
            if ((editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow())))
                return frame_->GetActiveChild() == child;
        return false;
    })) << "no results editor in front";
    ASSERT_TRUE(qvtest::takeKeys(*editor->commandLine()));
    EXPECT_TRUE(pressAndWait("alt+l", [&] { return frame_->GetActiveChild() == listings->GetParent(); }))
        << "the Listings window stayed behind";
    EXPECT_EQ(ListingWindow::openWindow(), listings) << "a second Listings window";
    listings->model().moveTo(0);
    EXPECT_TRUE(pressAndWait("Down", [&] { return listings->model().cursor() == 1; }))
        << "the Listings window in front does not take the keys";
}

// A notice comes up beside the window the timer types in; once the timer turns to it (a
// click), Esc or Enter closes it as its OK does.
TEST_F(UnderWindowManagerWithRealKeysTest, TheNoticeWindowClosesOnEscOrEnter) {
    for (const char* key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(qvtest::takeKeys(*frame_)) << "the main window has no key focus";
        WxUiHost::instance().showNotice("Quoravel", "Port is already in use. #3601");
        NoticeWindow* notices = WxUiHost::instance().noticeWindow();
        ASSERT_TRUE(waitFor([&] { return notices && notices->IsShown(); })) << "no notice";
        // The timer turns to it with a click, again while the window manager has not yet taken
        // it in (a loaded machine maps it late).
        bool turnedTo = false;
        for (int tries = 0; tries < 8 && !turnedTo; ++tries) {
            qvtest::clickAt(*notices->list(), wxPoint(10, 10));
            turnedTo = waitFor([&] { return qvtest::holdsKeys(*notices); }, 2000);
        }
        ASSERT_TRUE(turnedTo) << "the notice never had the keys";
        EXPECT_TRUE(pressAndWait(key, [&] { return !notices->IsShown(); })) << key << " left the notice open";
        EXPECT_TRUE(raceState().raceOpen) << "the key reached the main window";
    }
}

}  // namespace
