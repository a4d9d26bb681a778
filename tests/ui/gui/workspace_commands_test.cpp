// The main window's command routing: which items are enabled with and without a race, how a
// work window's menus merge into the bar, and Close All.

#include "support/gui/main_window_helpers.h"

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "support/scoped_install.h"
#include "ui/base/workspace_state.h"
#include "core/settings.h"
#include "racedb/data_entry.h"
#include "racedb/race_files.h"
#include "racedb/results_store.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::MainWindowTest;
using WorkspaceCommandsTest = MainWindowTest;

// A work window that answers one command of its own.
class EditorStub : public wxWindow, public WorkWindow {
public:
    explicit EditorStub(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    // The answer comes from the window's own event table, so an item is on exactly for the
    // commands that have an entry there and the two cannot drift apart.
    bool handlesCommand(int id) const override { return eventTableHasCommand(GetEventTable(), id); }
    void onSave(wxCommandEvent&) { ++saves; }
    int saves = 0;
    wxDECLARE_EVENT_TABLE();
};

// The single entry does two jobs: handlesCommand finds its id, which enables Save, and the
// dispatch of that id runs onSave, which counts the calls.
wxBEGIN_EVENT_TABLE(EditorStub, wxWindow) EVT_MENU(CM_FILE_SAVE, EditorStub::onSave) wxEND_EVENT_TABLE()

    struct EnableCase {
    const char* name;
    int id;
    // The expected states of the item before a race is opened and after it, with no child window
    // open in either case.
    bool withoutRace;
    bool withRace;
};

// One table is walked twice around a single OpenRace, so each row pins down both states of its
// command. Rows that are false in both columns need something else than a race, such as an active
// editor, and rows that are true in both do not depend on the race.
TEST_F(WorkspaceCommandsTest, ItemsFollowTheRaceAndTheirEnablers) {
    const EnableCase cases[] = {
        {"Open Race", CM_OPEN_RACE, true, true},
        {"Close Race", CM_CLOSE_RACE, false, true},
        {"Close Race button", CM_CLOSE_RACE_BUTTON, false, true},
        {"Save Race As", CM_SAVE_RACE_AS, false, true},
        {"Initialize menu button", CM_INITIALIZE_MENU, false, true},
        {"Miscellaneous menu button", CM_MISCELLANEOUS_MENU, false, true},
        {"Close All", CM_CLOSE_CHILDREN, false, true},
        {"Simulate a race", CM_SIMULATE_RACE, false, true},
        {"Export", CM_EXPORT, false, true},
        {"Erase ALL names", CM_ERASE_ALL_NAMES, false, true},
        {"Page Setup", CM_FILE_PAGE_SETUP, true, true},
        {"Help Contents", CM_HELP_CONTENTS, true, true},
        {"F1", CM_HELP, true, true},
        {"About", CM_HELP_ABOUT, true, true},
        {"Exit", CM_EXIT, true, true},
        {"Preferences", CM_PREFERENCES, true, true},
        {"Browse database", CM_BROWSE_DATABASE, false, true},
        {"External Timers", CM_INIT_EXTERNAL_TIMER, false, true},
        {"Save File As, answered by nobody but always on", CM_FILE_SAVE_AS, true, true},
        {"Ctrl+Alt+T", CM_CTRL_ALT_T, true, true},
        {"Save File without a text editor", CM_FILE_SAVE, false, false},
        {"Print while the race's window is active", CM_FILE_PRINT, false, false},
        {"a record command without its window", CM_NEXT_RECORD, false, false},
        {"Connected devices without device rows", CM_CONNECTED_DEVICES, false, false},
        {"Edit Clients table without a server", CM_EDIT_CLIENTS_TABLE, false, false},
        {"Enter/Edit Names", CM_ENTER_EDIT_NAMES, false, true},
        // The subsystems' commands of the command table.
        {"Enter/Edit Names of an editor's Database menu", CM_EDITOR_ENTER_EDIT_NAMES, false, true},
        {"Browse database of an editor's Database menu", CM_EDITOR_BROWSE_DATABASE, false, true},
        {"Enter -> Search", CM_ENTER_SEARCH, false, true},
        {"Unregistered runner", CM_EDIT_UNREGISTERED_RUNNER, false, true},
        {"Alternate keys", CM_EDIT_ALT_KEYS, false, true},
        {"Entries ini", CM_EDIT_ENTRIES_INI, false, true},
        {"Divisions", CM_EDIT_DIVISIONS, false, true},
        {"Merge problems", CM_VIEW_MERGE_PROB, false, true},
        {"Events mapping, with or without a race", CM_EDIT_EVENTS_MAPPING, true, true},
        {"Guntime, with or without a race", CM_VIEW_GUNTIME, true, true},
        {"Ignored chips, with or without a race", CM_EDIT_IGNORED_CHIPS, true, true},
        {"Import", CM_IMPORT, false, true},
        {"Import Replace", CM_IMPORT_REPLACE, false, true},
        {"Initialize results", CM_INIT_RESULTS, false, true},
        {"Initialize results of the Initialize menu", CM_INIT_RESULTS_ALT, true, true},
        {"Design screen", CM_DESIGN_SCREEN, false, true},
        {"Edit list of Events", CM_EDIT_EVENT_LIST, false, true},
        {"Internal timer", CM_START_INTERNAL_TIMER, false, true},
        {"Push button", CM_INIT_PUSH_BUTTON, false, true},
        {"Reports", CM_REPORTS, false, true},
        {"File New", CM_FILE_NEW, true, true},
        {"Open File", CM_FILE_OPEN, true, true},
        {"Upload new results, still to come", CM_QUORAVEL_RESULTS_UPLOAD_NEW, false, false},
        // Work of later parts stays grey for now.
        {"an enable-only id of no menu", CM_RACE_ITEM_40111, false, false},
        {"a numbered pop-up item", CM_MENU_CHOICE_FIRST + 3, true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(enabled(c.id), c.withoutRace) << c.name << " without a race";
    workspace_->OpenRace(form());
    // If the race failed to open, the second pass would report nearly every row, so the test stops
    // here instead.
    ASSERT_TRUE(raceState().raceOpen);
    for (const auto& c : cases) EXPECT_EQ(enabled(c.id), c.withRace) << c.name << " with a race";
}

// Runs each file command against an open race and looks for an editor on the expected path. The
// two commands whose files are absent are tried first, because the files are created further down
// and the messages could not appear after that.
TEST_F(WorkspaceCommandsTest, TheRaceFileCommandsOpenTheirFilesInTheEditor) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    // Without their files, the gun times and the merge problems only say so.
    for (int id : {CM_VIEW_GUNTIME, CM_VIEW_MERGE_PROB}) command(id);
    // A copy of the messages so far, in the order of the two commands above: gun times first,
    // merge problems second.
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Guntime.ini doesn't exist");
    EXPECT_EQ(boxes[1].text, "MergeProb.txt doesn't exist");
    // The content does not matter, only that the files exist. sample.INI and events_mapping.ini
    // are not written here, although the cases below expect an editor for them as well.
    for (const char* name : {"Guntime.ini", "MergeProb.txt", "KEYS", "DIVISION", "IgnoredRawChipReads.txt"})
        qvtest::writeFile(raceDir() / name, "x\n");

    const struct {
        int id;
        const char* file;
    } cases[] = {
        {CM_EDIT_ALT_KEYS, "KEYS"},
        {CM_EDIT_ENTRIES_INI, "sample.INI"},
        {CM_EDIT_DIVISIONS, "DIVISION"},
        {CM_EDIT_EVENTS_MAPPING, "events_mapping.ini"},
        {CM_VIEW_GUNTIME, "Guntime.ini"},
        {CM_VIEW_MERGE_PROB, "MergeProb.txt"},
        {CM_EDIT_IGNORED_CHIPS, "IgnoredRawChipReads.txt"},
    };
    for (const auto& c : cases) {
        command(c.id);
        // Editors are looked up by full path, so the name goes through the race's own path lookup.
        // A command that opened the right name in another folder would fail here.
        EXPECT_NE(workspace_->findEditFile(raceFiles().pathForWriting(c.file)), nullptr) << c.file;
    }

    // The setting is a toggle shared by the whole program. It is compared with its starting value
    // instead of a fixed one, and the second command puts it back for whatever runs next.
    const bool search = DataEntry::enterToSearch();
    command(CM_ENTER_SEARCH);
    EXPECT_NE(DataEntry::enterToSearch(), search);
    command(CM_ENTER_SEARCH);
    EXPECT_EQ(DataEntry::enterToSearch(), search);
}

// Builds a small menu resource, ties it to a child window and follows the bar while that window is
// active and after it has closed. The File, Edit and Container groups are replaced by the
// resource's menus, while Tools, Window and Help remain the frame's own.
TEST_F(WorkspaceCommandsTest, AWorkWindowsMenusTakeThePlaceOfTheFramesGroups) {
    MenuResource editor;
    // This number is the link between the resource and the child: the same 9102 is set as
    // menuResource below, and the resource has to be registered before the child is activated.
    editor.id = 9102;
    // A group may hold several top-level menus. This one brings File and Options, the edit group
    // brings Database and Results, and the container group brings Online, which gives the order
    // expected in the bar. Listings has no counterpart and disappears.
    editor.groups[GROUP_FILE] = {{0, "&File", false, {{CM_FILE_SAVE, "&Save", false, {}}}},
                                 {0, "&Options", false, {{CM_HELP, "Help", false, {}}}}};
    editor.groups[GROUP_EDIT] = {{0, "&Database", false, {{CM_ENTER_EDIT_NAMES, "&Enter/Edit Names", false, {}}}},
                                 {CM_RESULTS, "&Results", false, {}}};
    editor.groups[GROUP_CONTAINER] = {{CM_ONLINE_MENU, "Online", false, {}}};
    registerMenuResource(editor);

    workspace_->OpenRace(form());
    auto* child = new Child(frame_, "Results for event: 5K");
    child->menuResource = 9102;
    auto* work = new EditorStub(child);
    // The same object is passed twice, once as the window to show and once as the WorkWindow
    // interface that is asked about commands. With a null second argument nobody would answer for
    // Save.
    child->setWorkWindow(work, work);
    child->Show();
    // Activation is followed by a pump so that pending events are handled before the active child
    // and the bar are examined.
    child->Activate();
    pump();
    ASSERT_EQ(frame_->activeChild(), child);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"File", "Options", "Database", "Results", "Online", "Tools",
                                                      "Window", "Help"}));
    // The active window's own command is on and reaches it before the Workspace.
    EXPECT_TRUE(enabled(CM_FILE_SAVE));
    command(CM_FILE_SAVE);
    EXPECT_EQ(work->saves, 1);
    // The frame's commands still reach the Workspace.
    EXPECT_TRUE(enabled(CM_CLOSE_RACE));

    // Closing is not finished when this call returns, so the test waits for both results together:
    // the child is gone from the frame and the bar shows the menus of an open race again.
    child->Close();
    const std::vector<std::string> own{"File", "Database", "Listings", "Results", "Online", "Tools", "Window", "Help"};
    EXPECT_TRUE(waitUntil([&] { return frame_->children().empty() && menuTitles() == own; }))
        << "the frame stayed or the work window's menus did";
    EXPECT_EQ(menuTitles(), own);
    // With the stub gone nobody handles Save, so the item goes grey although the race is still
    // open.
    EXPECT_FALSE(enabled(CM_FILE_SAVE));
}

// Opens three children over a race and closes them with one command. The workspace is hidden while
// they are there and must come back, with the race and its master window untouched.
TEST_F(WorkspaceCommandsTest, CloseAllClosesEveryWorkWindowAndKeepsTheRace) {
    workspace_->OpenRace(form());
    for (const char* caption : {"one", "two", "three"}) {
        auto* child = new Child(frame_, caption);
        child->setWorkWindow(nullptr, nullptr);  // an empty text editor
        child->Show();
    }
    pump();
    EXPECT_EQ(frame_->children().size(), 3u);
    EXPECT_FALSE(workspace_->IsShown());
    command(CM_CLOSE_CHILDREN);
    // The frames leave over several rounds of the event loop, so both conditions are polled.
    // Checking directly after the command could still find some of the three.
    EXPECT_TRUE(waitUntil([&] { return frame_->children().empty() && workspace_->IsShown(); }))
        << frame_->children().size() << " frames stayed";
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_NE(workspace_->master(), nullptr);
    EXPECT_TRUE(workspace_->IsShown());
}

// Closes the same kind of window once with debugging off and once with it on, then reads the log.
// Exactly one close may be traced, which proves both that the setting silences the first and that
// it lets the second through.
TEST_F(WorkspaceCommandsTest, AClosingChildFrameTracesItsCaptionWhenDebugging) {
    for (int debug : {0, 1}) {
        Settings.debug = debug;
        auto* child = new Child(frame_, "Browse Database");
        child->setWorkWindow(nullptr, nullptr);
        child->Show();
        child->Close();
        // The wait belongs inside the loop: the first frame has to be gone before debug turns to
        // 1, or the rest of its closing could be traced too.
        EXPECT_TRUE(waitUntil([&] { return frame_->children().empty(); })) << "the frame stayed";
    }
    std::string log = qvtest::readFile("Debug.txt");
    size_t close = log.find("Close Child: Browse Database");
    ASSERT_NE(close, std::string::npos) << log;
    // The search resumes one character past the first hit, so it would find a second trace and not
    // the same one again.
    EXPECT_EQ(log.find("Close Child", close + 1), std::string::npos);
    EXPECT_NE(log.find("Closed", close), std::string::npos);
}

// The link areas are filled in while painting. Refresh marks the window dirty and Update paints it
// at once, so the three areas can be read without waiting for the desktop to ask for a paint.
TEST_F(WorkspaceCommandsTest, TheStatusScreenRecordsItsLinkAreasWhenPainted) {
    workspace_->Refresh();
    workspace_->Update();
    pump();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(workspace_->linkArea(i).IsEmpty()) << i;
    // Comparing the bottom edges shows that the three links lie below one another without fixing
    // positions that depend on the font.
    EXPECT_LT(workspace_->linkArea(0).GetBottom(), workspace_->linkArea(1).GetBottom());
    EXPECT_LT(workspace_->linkArea(1).GetBottom(), workspace_->linkArea(2).GetBottom());
}

TEST_F(WorkspaceCommandsTest, TheChildRectanglesFollowTheScreen) {
    // These globals have to be set before the Workspace is built, because the rectangles are read
    // right after the constructor with no other call between.
    screenWidth = 1920;
    screenHeight = 1080;
    textCellSize = {8, 16};
    auto* client = new Workspace(frame_);
    EXPECT_EQ(client->resultsEditorRect.left, 2);
    EXPECT_EQ(client->resultsEditorRect.top, 2);
    EXPECT_EQ(client->resultsEditorRect.right, 169);
    EXPECT_EQ(client->resultsEditorRect.bottom, 48);
    EXPECT_EQ(client->browserRect.right, 169);
    // The listings rectangle is seven tenths of the screen each way: 1920 * 0.7 = 1344 and 1080 *
    // 0.7 = 756.
    EXPECT_EQ(client->listingsRect, wxRect(0, 0, 1344, 756));
    EXPECT_EQ(textColumns, 80);
    EXPECT_EQ(textRows, 24);
    client->Destroy();
}

// Ties each interval's position in the menu to its id and then sends one id back. Position 2 is "1
// minute", so choosing the first id plus 2 has to arrive as 60 seconds.
TEST_F(WorkspaceCommandsTest, TheAutoRunPopUpListsItsIntervals) {
    // The caller owns the menu that is built. It is never attached to a window here, so the
    // unique_ptr frees it.
    std::unique_ptr<wxMenu> menu(workspace_->buildAutoRunMenu());
    const char* texts[] = {" 10 seconds", " 30 seconds", "  1 minute", "  2 minutes",
                           "  5 minutes", " 10 minutes", " 15 minutes"};
    ASSERT_EQ(menu->GetMenuItemCount(), 7u);
    for (int i = 0; i < 7; ++i) {
        wxMenuItem* item = menu->FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), CM_MENU_CHOICE_FIRST + i);
        EXPECT_EQ(item->GetItemLabel(), texts[i]);
    }
    int chosen = 0;
    // Replaces the part of the program that would start the listing and writes the interval into
    // the test's own variable through a reference.
    struct Parts : ProgramParts {
        int& chosen;
        explicit Parts(int& c) : chosen(c) {}
        void setAutoRunInterval(int seconds) override { chosen = seconds; }
    } parts{chosen};
    // Declared after parts, so it is destroyed first and the slot is dealt with while the object
    // it refers to still exists.
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    // Numbered items share one range of ids among several pop-ups. This flag tells numberedChoice
    // that the number means an interval, and it must be cleared once the choice is taken.
    workspaceState().intervalChoicePending = true;
    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    EXPECT_EQ(chosen, 60);
    EXPECT_FALSE(workspaceState().intervalChoicePending);
}

// Builds a list of three events by hand, checks the numbering of the pop-up and then feeds choices
// in with and without the pending flag. A choice counts only while the flag is set, and each call
// uses the flag up.
TEST_F(WorkspaceCommandsTest, TheEventPopUpNumbersTheEventsAndAPopUpClosedWithoutAChoiceForgetsItsPurpose) {
    auto* a = new LocalEventResults("A");
    // The head of the list is number 0 and does not appear in the menu. B and C therefore keep the
    // numbers 1 and 2 in both their labels and their ids.
    a->select = 1;
    a->setNext(new LocalEventResults("B"));
    a->next()->setNext(new LocalEventResults("C"));
    eventList = a;
    std::unique_ptr<wxMenu> menu(workspace_->buildEventMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), CM_MENU_CHOICE_FIRST + 1);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), " 1  B");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), " 2  C");
    EXPECT_EQ(menu->FindItemByPosition(2)->GetId(), CM_MENU_CHOICE_ALL);

    std::vector<std::string> chosen;
    int all = 0;
    struct Parts : ProgramParts {
        std::vector<std::string>& chosen;
        int& all;
        Parts(std::vector<std::string>& c, int& a) : chosen(c), all(a) {}
        void setAutoRunEvent(EventResults& e) override { chosen.push_back(e.name); }
        void setAutoRunAllEvents() override { ++all; }
    } parts{chosen, all};
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    workspaceState().eventChoicePending = true;
    // wxID_NONE stands for a pop-up dismissed without a choice. The flag has to fall here as well,
    // or the next number from another pop-up would be taken as an event.
    workspace_->numberedChoice(wxID_NONE);  // closed without a choice
    EXPECT_FALSE(workspaceState().eventChoicePending);
    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);  // now no auto-run listing takes it
    EXPECT_TRUE(chosen.empty());

    workspaceState().eventChoicePending = true;
    // Number 2 counts from the head: A is 0, B is 1, C is 2, so C is the event handed on.
    workspace_->numberedChoice(CM_MENU_CHOICE_FIRST + 2);
    EXPECT_EQ(chosen, std::vector<std::string>{"C"});
    EXPECT_FALSE(workspaceState().eventChoicePending);
    workspace_->numberedChoice(CM_MENU_CHOICE_ALL);  // "All" only while a choice is pending
    EXPECT_EQ(all, 0);
    workspaceState().eventChoicePending = true;
    workspace_->numberedChoice(CM_MENU_CHOICE_ALL);
    EXPECT_EQ(all, 1);
    EXPECT_TRUE(workspaceState().allEventsChosen);

    // The global is cleared before the events are freed, so nothing can reach them through it.
    // They are deleted from the tail because each one is found through its predecessor.
    eventList = nullptr;
    delete a->next()->next();
    delete a->next();
    delete a;
}

}  // namespace
