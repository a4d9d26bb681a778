// Both programs' commands: the commands each program serves, listed from their main windows'
// tables. A command of QVServer's that a workstation runs is QVServer's own code on the
// workstation too, greyed and refused there by its role's rights; the workstation writes only
// the commands that exist on a workstation alone.

#include "client/gui/served_workstation_helpers.h"
#include "client/core/device_read_queue.h"
#include "core/internal_clock.h"
#include "support/gui/real_keys_helpers.h"
#include "core/status_text.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/client/command_rights.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// The commands that exist on a workstation alone: its connection, Esc and the servers it trusts.
// The workstation's own table holds only these (and its tool bars' work-window buttons).
const std::set<int> kWorkstationOnly{
    Workstation::CM_CONNECT,         Workstation::CM_CLOSE_CONNECTION, Workstation::CM_CLOSE_BUTTON,
    Workstation::CM_CONNECTION_LOST, Workstation::CM_RESTART_TIMERS,   Workstation::CM_TRUSTED_SERVERS,
    CM_ESCAPE,
};
// Of these, the keys and buttons that QVServer gives a meaning of its own (Open Race, the Close
// Race button, Esc): each program enters its own.
const std::set<int> kOwnInEach{Workstation::CM_CONNECT, Workstation::CM_CLOSE_BUTTON, CM_ESCAPE};

// The work windows' buttons of the workstation's tool bars, greyed while no work window takes
// them: entries without work of their own.
const std::set<int> kWorkWindowButtons{
    CM_FILE_SAVE,       CM_EDIT_CUT,      CM_EDIT_COPY,    CM_EDIT_PASTE,      CM_EDIT_UNDO,
    CM_EDIT_FIND,       CM_EDIT_FIND_NEXT, CM_EDIT_REPLACE, CM_FIRST_RECORD,    CM_PREVIOUS_RECORD,
    CM_NEXT_RECORD,     CM_LAST_RECORD,   CM_NEW_RECORD,   CM_DITTO_ENTRY,     CM_DITTO_FIELD,
    CM_UPDATE_RECORD,   CM_SAVE_RECORD,   9006,            CM_EDIT_FILE,       CM_OUTPUT_TO_EDITOR,
    CM_OUTPUT_TO_BROWSER, CM_PREVIEW,
};

std::string listed(const std::vector<int>& ids) {
    std::ostringstream out;
    for (int id : ids) out << id << ' ';
    return out.str();
}

bool holds(const std::vector<int>& ids, int id) { return std::binary_search(ids.begin(), ids.end(), id); }

class ProgramCommands : public qvtest::WxTest {
protected:
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    // Whether the frame's route enables the command's items now.
    bool enabled(int id) {
        wxUpdateUIEvent update(id);
        update.SetEventObject(frame);
        frame->ProcessWindowEvent(update);
        return update.GetSetEnabled() && update.GetEnabled();
    }
    // The commands that the program's host enters itself in the frame's table.
    static std::vector<int> ownCommands(MainFrame& of) {
        CommandTable own;
        of.host().addCommands(own, *of.workspace());
        return own.ids();
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<qvtest::ModalAnswers> answers;
};

// Each program's table is the commands both share and the program's own: the shared ones are
// QVServer's code in both, and the workstation writes only the commands of a workstation.
TEST_F(ProgramCommands, TheWorkstationWritesOnlyTheCommandsOfAWorkstation) {
    // QVServer's commands, as its main window's table holds them, and its own among them.
    auto* server = new MainFrame();
    const std::vector<int> serverIds = server->workspace()->commands().ids();
    const std::vector<int> serverOwn = ownCommands(*server);
    // Exit is the frame's own in both.
    EXPECT_TRUE(server->routeHandles(CM_EXIT));
    server->Destroy();
    pump();
    ASSERT_FALSE(serverIds.empty());
    ASSERT_TRUE(holds(serverOwn, CM_OPEN_RACE)) << "QVServer's own: " << listed(serverOwn);

    // The workstation's, as its main window's table holds them, and those it writes itself.
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", 1, "", 10});
    const std::vector<int> deskIds = frame->workspace()->commands().ids();
    const std::vector<int> ownIds = ownCommands(*frame);
    SCOPED_TRACE("QVServer serves " + listed(serverIds) + "\nthe workstation serves " + listed(deskIds) +
                 "\nof which it writes " + listed(ownIds));

    // The shared ones: in both tables, written by neither program.
    std::vector<int> shared;
    for (int id : serverIds)
        if (!holds(serverOwn, id)) shared.push_back(id);
    for (int id : shared) EXPECT_TRUE(holds(deskIds, id)) << "the workstation does not serve the shared " << id;
    for (int id : deskIds)
        EXPECT_TRUE(holds(shared, id) || holds(ownIds, id)) << id << " is neither shared nor the workstation's";
    CommandTable ownTable;
    workstationOf(frame)->addCommands(ownTable, *frame->workspace());
    for (int id : ownIds) {
        if (kWorkWindowButtons.count(id)) {
            EXPECT_FALSE(ownTable.find(id)->run) << "the button " << id << " does work of the workstation's own";
            continue;
        }
        EXPECT_TRUE(kWorkstationOnly.count(id)) << "command " << id << " is written for the workstation alone";
        EXPECT_FALSE(holds(shared, id)) << "command " << id << " is written a second time for the workstation";
        EXPECT_EQ(holds(serverOwn, id), kOwnInEach.count(id) == 1) << "command " << id;
    }
    // The commands moved to the shared table are QVServer's code in both.
    for (int id : {CM_INIT_EXTERNAL_TIMER, CM_INIT_PUSH_BUTTON, CM_START_INTERNAL_TIMER, CM_FILE_PRINT,
                   CM_FILE_PAGE_SETUP, CM_CONNECTED_DEVICES, CM_FILE_NEW, CM_FILE_OPEN, CM_VIEW_GUNTIME,
                   CM_VIEW_MERGE_PROB, CM_EDIT_EVENTS_MAPPING, CM_CHIP_AUTO_LOAD, CM_CHIP_TO_RESULTS,
                   CM_CHIP_INSERT_AUTO_SAVE, CM_CHIP_INSERT_MANUAL_SAVE, CM_CHIP_TO_KEYBOARD,
                   CM_CHIP_TO_KEYBOARD_AND_RESULTS, CM_CHIP_BIB_ID, CM_CHIP_CHIP_ID, CM_PREFERENCES,
                   CM_HELP_ABOUT, CM_HELP_CONTENTS, CM_HELP, CM_CLOSE_CHILDREN, CM_INITIALIZE_MENU,
                   CM_MISCELLANEOUS_MENU, CM_RESULTS, CM_INIT_RESULTS,
                   CM_INIT_RESULTS_ALT, CM_SCROLL_LOCK, CM_BROWSE_DATABASE, CM_EDITOR_BROWSE_DATABASE,
                   CM_REPORTS, CM_ENTER_EDIT_NAMES, CM_EDITOR_ENTER_EDIT_NAMES})
        EXPECT_TRUE(holds(shared, id)) << id;
    EXPECT_TRUE(frame->routeHandles(CM_EXIT));
    EXPECT_FALSE(holds(ownIds, CM_EXIT)) << "the workstation writes Exit itself";

    // Every shared command names the right a workstation's role needs for it, or needs none on
    // purpose; never both.
    for (int id : shared) {
        const bool right = commandRight(id) != nullptr;
        EXPECT_NE(right, needsNoRight(id)) << "command " << id << (right ? " needs a right and none"
                                                                       : " has no row in the rights table");
    }
}

// A role without the rights to initialise timers, to open and to create listings, to browse and
// to enter names: their items are greyed, and the command that comes all the same (a key, an item
// not yet greyed) opens nothing and the status bar names the right the role lacks.
TEST_F(ProgramCommands, ARoleWithoutTheRightHasTheCommandGreyedAndRefusedWithRealKeys) {
    protocol::RoleRecord desk("Desk");
    desk.init_timers = 0;
    desk.init_results = 0;
    desk.listings.create = 0;
    desk.listings.access = 0;
    desk.browse.access = 0;
    desk.enter.access = 0;
    desk.results.edit = 0;
    ui::HeadlessUi::instance().reset();
    qvtest::serveWorkstation(server, desk, frame, answers);
    struct Case {
        int id;
        const char* told;
    };
    const Case cases[] = {
        {CM_INIT_EXTERNAL_TIMER, "Refused: the role \"Desk\" lacks the right Initialize timers (the external timers)."},
        {CM_INIT_PUSH_BUTTON, "Refused: the role \"Desk\" lacks the right Initialize timers (the push button)."},
        {CM_START_INTERNAL_TIMER, "Refused: the role \"Desk\" lacks the right Initialize timers (the internal timer)."},
        {CM_INIT_RESULTS, "Refused: the role \"Desk\" lacks the right Initialize results (the results emptied)."},
        {CM_FILE_NEW, "Refused: the role \"Desk\" lacks the right Listings: Create (a new text file)."},
        {CM_REPORTS, "Refused: the role \"Desk\" lacks the right Listings: Access (the listings window)."},
        {CM_BROWSE_DATABASE, "Refused: the role \"Desk\" lacks the right Browse: Access (the database browser)."},
        {CM_ENTER_EDIT_NAMES, "Refused: the role \"Desk\" lacks the right Data entry: Access (the data entry)."},
        {CM_SCROLL_LOCK,
         "Refused: the role \"Desk\" lacks the right Results: Edit or Initialize timers (the keyboard's time)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        EXPECT_FALSE(enabled(c.id));
        qvtest::ModalAnswers dialogs({qvtest::ModalAnswers::closeButton()}, 2s);
        const size_t windows = frame->children().size();
        wxCommandEvent command(wxEVT_MENU, c.id);
        command.SetEventObject(frame);
        frame->ProcessWindowEvent(command);
        pump();
        EXPECT_EQ(dialogs.answered(), 0) << "a dialog opened";
        EXPECT_EQ(frame->children().size(), windows) << "a work window opened";
        EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), c.told);
    }
    // Data entry asked at a record (the browser's or the results editor's Edit entry) is refused
    // the same way.
    ui::HeadlessUi::instance().setPaneText(ui::StatusPane::Status, "");
    frame->workspace()->openEnter(2);
    pump();
    EXPECT_EQ(EnterWindow::current(), nullptr);
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status),
              "Refused: the role \"Desk\" lacks the right Data entry: Access (the data entry).");
    // Scroll Lock pressed while the internal timer runs: no time is taken for the server, which
    // would refuse it, and the status bar names the right.
    internalTimer = tickCountMs() - 60000;
    ui::HeadlessUi::instance().setPaneText(ui::StatusPane::Status, "");
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    ASSERT_TRUE(qvtest::pressKeysAndWait("Scroll_Lock"));
    EXPECT_TRUE(waitUntil(
        [] {
            return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status) ==
                   "Refused: the role \"Desk\" lacks the right Results: Edit or Initialize timers (the keyboard's time).";
        },
        10s));
    EXPECT_EQ(deviceReadQueue().waiting(), 0u) << "a time the server refuses waits to be sent";
    internalTimer = 0;
    // The Initialize menu needs one of the two rights of its items: the role has neither.
    EXPECT_FALSE(enabled(CM_INITIALIZE_MENU));
    // A command that needs no right of its own stays enabled.
    EXPECT_TRUE(enabled(Workstation::CM_CLOSE_CONNECTION));
}

}  // namespace
