// Opening and closing the race in the main window: the lock, the caption, the menus, the
// questions, and the files written.

#include "support/gui/main_window_helpers.h"

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "support/scoped_install.h"
#include "core/race_state.h"
#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "platform/race_lock.h"
#include "racedb/results_store.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/master_window.h"
#include "ui/racedb/racedb_commands.h"
#include "ui/racedb/sim_dialog.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using qvtest::MainWindowTest;
using ui::BoxAnswer;

using WorkspaceRaceTest = MainWindowTest;

// The two menu bars expected without and with a race. An open race puts Database, Listings,
// Results and Online between File and Tools.
const std::vector<std::string> kFrameMenus{"File", "Tools", "Window", "Help"};
const std::vector<std::string> kRaceMenus{"File",   "Database", "Listings", "Results",
                                          "Online", "Tools",    "Window",   "Help"};

// A work window that agrees to close only when told to.
class StubWork : public wxWindow, public WorkWindow {
public:
    explicit StubWork(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    // Refuses at first, so a test has to set agree before the window, and with it the race, can be
    // closed.
    bool CanClose() override { return agree; }
    bool handlesCommand(int) const override { return false; }
    bool agree = false;
};

// Follows one opening through everything it changes: the caption, the bar, the folder and name of
// the race, the lock, the loaded results and the clock pane.
TEST_F(WorkspaceRaceTest, OpensTheRaceWithItsCaptionMenusAndLock) {
    EXPECT_EQ(frame_->GetTitle(), "Quoravel");
    EXPECT_EQ(menuTitles(), kFrameMenus);

    workspace_->OpenRace(form());
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    ASSERT_TRUE(raceState().raceOpen);
    EXPECT_EQ(frame_->GetTitle(), wxString::FromUTF8(form()));
    EXPECT_EQ(menuTitles(), kRaceMenus);
    // The folder is kept with its trailing slash, and the lock helpers are given it in that form.
    EXPECT_EQ(raceFolder, raceDir().string() + "/");
    EXPECT_EQ(raceName, "sample");
    EXPECT_FALSE(lockFree(raceFolder));
    // The events and their results are loaded.
    ASSERT_NE(findResdefByName("5K"), nullptr);
    EXPECT_GT(findResdefByName("5K")->getN_bibs(), 100);
    EXPECT_NE(qvtest::readFile(raceDir() / "IgnoredRawChipReads.txt").find("=========="), std::string::npos);
    // The race's window stands in for a work window: printing is off while it is active.
    EXPECT_FALSE(enabled(CM_FILE_PRINT));

    // The tick is fed by hand, so no real time passes. Hour 14 has to appear as 2 PM, with minutes
    // and seconds in two digits.
    mainLoop().tick({14, 5, 9});
    EXPECT_EQ(headless().paneText(ui::StatusPane::Clock), "2:05:09 PM");
}

// A new main window's clock shows at its first tick, even within the second an earlier
// window last showed.
TEST_F(WorkspaceRaceTest, ANewWindowShowsTheClockAtItsFirstTick) {
    // Both ticks in this test end in second 9. If the second last shown were carried over from the
    // old window, the new one would take its first tick for a repeat and leave the pane empty.
    mainLoop().tick({9, 0, 9});
    ASSERT_EQ(headless().paneText(ui::StatusPane::Clock), "9:00:09 AM");
    // Destroy only schedules the deletion of a top-level window, so the pump lets it happen before
    // the next frame is made.
    frame_->Destroy();
    pump();
    // Clears the recorded pane texts, so the time found at the end can come only from the new
    // window.
    headless().reset();
    frame_ = new MainFrame();
    frame_->Show();
    // The old workspace went with its frame, so both fixture pointers have to be renewed for the
    // helpers to work.
    workspace_ = frame_->workspace();
    pump();
    mainLoop().tick({14, 5, 9});
    EXPECT_EQ(headless().paneText(ui::StatusPane::Clock), "2:05:09 PM");
}

// Answers the same question first with Cancel and then with Ok, through the menu command and
// through the button command. Cancel must leave the race open and locked; Ok must free the events
// and the lock and restore the plain caption.
TEST_F(WorkspaceRaceTest, CloseRaceAsksAndCancelKeepsTheRace) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    // The answer is queued before the command, because the question is asked and answered while
    // the command runs.
    headless().scriptAnswer(BoxAnswer::Cancel);
    command(CM_CLOSE_RACE);
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Close");
    EXPECT_EQ(boxes[0].text, "Okay to close this race?");
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_FALSE(lockFree(raceDir().string() + "/"));

    headless().scriptAnswer(BoxAnswer::Ok);
    command(CM_CLOSE_RACE_BUTTON);
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_EQ(frame_->GetTitle(), "Quoravel");
    // The caption changes at once, but the bar is compared only after pending events have been
    // handled.
    pump();
    EXPECT_EQ(menuTitles(), kFrameMenus);
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
    EXPECT_EQ(eventList, nullptr);
}

// Adds one finisher and closes without the question. The results file has to grow by that
// finisher, and the devices must be stopped before the race's data is freed.
TEST_F(WorkspaceRaceTest, ClosingWithoutAskingWritesTheResultsAndReleasesTheLock) {
    workspace_->OpenRace(form());
    const std::string before = qvtest::readFile(raceDir() / "10K.FN2");
    // The new number stays in memory until the race closes, so the file read above is the state to
    // compare with.
    ASSERT_EQ(findResdefByName("10K")->setFin(250), kResultsOk);
    // The device threads are stopped while everything they use is still there.
    bool raceWhole = false;
    struct Parts : ProgramParts {
        bool& raceWhole;
        Workspace* client;
        Parts(bool& whole, Workspace* c) : raceWhole(whole), client(c) {}
        // Notes at the moment of the call whether the events, the 10K results and the master
        // window all still exist. A device thread could otherwise use data that is already freed.
        void stopDevices() override { raceWhole = eventList && findResdefByName("10K") && client->master(); }
    } parts{raceWhole, workspace_};
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    EXPECT_TRUE(workspace_->CmRaceClose(false));
    EXPECT_TRUE(raceWhole);
    EXPECT_TRUE(headless().boxes().empty());
    std::string after = qvtest::readFile(raceDir() / "10K.FN2");
    ASSERT_EQ(after.size(), before.size() + 2);
    // A number takes two bytes, low byte first: 250 is 0xFA followed by 0x00. The explicit length
    // 2 keeps the zero byte, at which a plain C string would end.
    EXPECT_EQ(after.substr(before.size()), std::string("\xFA\x00", 2));
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
}

// A second lock object in the same process plays the other copy. While it holds the lock the
// opening stops with a message and changes nothing, and after the release the same call succeeds.
TEST_F(WorkspaceRaceTest, ASecondCopyIsKeptOffTheRace) {
    platform::RaceLock otherProcess;
    // The path is built by the program's own function from the folder with its slash and the
    // race's name, so both sides compete for the same file.
    ASSERT_TRUE(otherProcess.acquire(raceLockPath(raceDir().string() + "/", "sample")));
    workspace_->OpenRace(form());
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Another copy of Quoravel\nis accessing this database");
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_EQ(frame_->GetTitle(), "Quoravel");

    otherProcess.release();
    workspace_->OpenRace(form());
    EXPECT_TRUE(raceState().raceOpen);
}

TEST_F(WorkspaceRaceTest, AFailedOpeningReleasesTheLockAndFreesTheRaceSoATryAgainWorks) {
    const std::string good = qvtest::readFile(form());
    // An empty form still exists, so the opening gets past the check for a missing file and fails
    // later, when the lock has to be given back.
    qvtest::writeFile(form(), "");
    workspace_->OpenRace(form());
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Problem opening " + form() + ".");
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
    EXPECT_EQ(frame_->GetTitle(), "Quoravel");

    headless().reset();
    // Restores the original form. The second try can succeed only if the first left neither a lock
    // nor half a race behind.
    qvtest::writeFile(form(), good);
    workspace_->OpenRace(form());
    EXPECT_TRUE(headless().boxes().empty());
    EXPECT_TRUE(raceState().raceOpen);
}

TEST_F(WorkspaceRaceTest, AMissingFormIsReported) {
    workspace_->OpenRace((raceDir() / "nothere.frm").string());
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, (raceDir() / "nothere.frm").string() + " does not exist");
    EXPECT_FALSE(raceState().raceOpen);
}

// Passing false skips the question to the user but not the one to the work windows. One refusal
// has to stop the close before anything is freed; once the stub agrees, the same call goes
// through.
TEST_F(WorkspaceRaceTest, ClosingAsksEveryWorkWindowFirstAndFreesNothingOnARefusal) {
    workspace_->OpenRace(form());
    auto* child = new Child(frame_, "Stub");
    auto* work = new StubWork(child);
    child->setWorkWindow(work, work);
    pump();

    EXPECT_FALSE(workspace_->CmRaceClose(false));
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_NE(eventList, nullptr);
    EXPECT_FALSE(lockFree(raceFolder));
    // The refusing window must itself still be there, so the check comes before agree is set.
    EXPECT_EQ(frame_->children().size(), 1u);

    work->agree = true;
    EXPECT_TRUE(workspace_->CmRaceClose(false));
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_TRUE(frame_->children().empty());
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
}

TEST_F(WorkspaceRaceTest, OpeningAnotherRaceClosesTheOpenOneFirst) {
    // A full copy in a second folder has the same race name, so only the folder tells the two
    // races apart.
    fs::copy(raceDir(), dir_ / "other", fs::copy_options::recursive);
    workspace_->OpenRace(form());
    headless().scriptAnswer(BoxAnswer::Ok);
    workspace_->OpenRace((dir_ / "other" / "sample.frm").string());
    // The one question concerns the race being closed. Its lock must be free afterwards, while the
    // folder now names the copy.
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Okay to close this race?");
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(raceFolder, (dir_ / "other").string() + "/");
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
}

// Copies an open race that has an unsaved finisher. The copy becomes the open race and receives
// the pending number, while the original folder keeps its files and loses its lock.
TEST_F(WorkspaceRaceTest, SaveRaceAsCopiesTheRaceAndOpensTheCopy) {
    workspace_->OpenRace(form());
    ASSERT_EQ(findResdefByName("5K")->setFin(3), kResultsOk);
    // Read after setFin, so the comparison below shows that the pending finisher did not reach the
    // original file later on.
    const std::string fn2 = qvtest::readFile(raceDir() / "5K.FN2");
    ASSERT_TRUE(workspace_->copyRaceTo((dir_ / "copy").string()));
    EXPECT_TRUE(headless().boxes().empty());
    EXPECT_EQ(raceFolder, (dir_ / "copy").string() + "/");
    for (const char* file : {"sample.frm", "sample.DTA", "Events.xml", "10K.TM4"})
        EXPECT_EQ(qvtest::readFile(dir_ / "copy" / file), qvtest::readFile(raceDir() / file)) << file;
    // The open race's results went to the copy when it closed; the original kept its files.
    EXPECT_EQ(qvtest::readFile(raceDir() / "5K.FN2"), fn2);
    // One finisher takes two bytes, so the copy's file is longer by exactly 2.
    EXPECT_EQ(qvtest::readFile(dir_ / "copy" / "5K.FN2").size(), fn2.size() + 2);
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
    EXPECT_FALSE(lockFree(raceFolder));
}

// Tries two targets that cannot work: a plain file in place of the folder, and a folder in which
// one file cannot be written. In both cases the current race has to stay open, with its folder and
// lock unchanged.
TEST_F(WorkspaceRaceTest, SaveRaceAsOntoAFileOrWithAFailedCopyLeavesTheRaceOpen) {
    workspace_->OpenRace(form());
    qvtest::writeFile(dir_ / "plain", "x");
    EXPECT_FALSE(workspace_->copyRaceTo((dir_ / "plain").string()));
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text,
              "A file by the name of the new folder already exists.\nErase it and try again");

    // A folder in the way of one of the race's files.
    fs::create_directories(dir_ / "blocked" / "sample.DTA");
    headless().reset();
    EXPECT_FALSE(workspace_->copyRaceTo((dir_ / "blocked").string()));
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_NE(headless().boxes()[0].text.find("The race stays open."), std::string::npos);
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(raceFolder, raceDir().string() + "/");
    EXPECT_FALSE(lockFree(raceFolder));
}

// The same key has two meanings, depending on whether a race is open. The first press closes the
// race after an Ok; the second finds none and asks to leave the program, where No keeps the
// window.
TEST_F(WorkspaceRaceTest, EscapeClosesTheRaceOrElseAsksToExit) {
    workspace_->OpenRace(form());
    headless().scriptAnswer(BoxAnswer::Ok);
    command(CM_ESCAPE);
    EXPECT_FALSE(raceState().raceOpen);

    headless().reset();
    headless().scriptAnswer(BoxAnswer::No);
    command(CM_ESCAPE);
    pump();
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Exit from Quoravel?");
    EXPECT_TRUE(frame_->IsShown());
}

// Declines the exit once and then accepts it. The refusal must leave the race and its files alone;
// the accepted exit asks a single question, writes the results, frees the lock and stores the
// settings.
TEST_F(WorkspaceRaceTest, ExitAsksOnceClosesTheRaceWithoutAskingAndSavesTheSettings) {
    workspace_->OpenRace(form());
    ASSERT_EQ(findResdefByName("5K")->setFin(9), kResultsOk);
    const auto before = fs::file_size(raceDir() / "5K.FN2");
    // A recognizable value that is looked for again after the settings have been reloaded.
    Settings.autoSaveCounts = 1234;
    headless().scriptAnswer(BoxAnswer::No);
    frame_->Close();
    pump();
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(fs::file_size(raceDir() / "5K.FN2"), before);

    headless().reset();
    headless().scriptAnswer(BoxAnswer::Yes);
    frame_->Close();
    // Cleared before the pump, which is where the frame can be deleted, so that the pointer is not
    // used afterwards.
    frame_ = nullptr;  // it destroys itself
    pump();
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Exit from Quoravel?");
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_EQ(fs::file_size(raceDir() / "5K.FN2"), before + 2);
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
    // Overwrites the value in memory, so a 1234 after loading can come only from the stored
    // settings.
    Settings.autoSaveCounts = 0;
    LoadSettings();
    EXPECT_EQ(Settings.autoSaveCounts, 1234);
}

// The key only requests the close and a timer carries it out. Closing at once would free the
// master window while its own keyCommand was still running.
TEST_F(WorkspaceRaceTest, TheRaceWindowsQClosesTheRaceOnTheClientsTimer) {
    workspace_->OpenRace(form());
    ASSERT_NE(workspace_->master(), nullptr);
    headless().scriptAnswer(BoxAnswer::Ok);
    workspace_->master()->keyCommand('q');
    // Still open directly after the key, which shows that the work was put off and not done inside
    // the call.
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_TRUE(waitUntil([] { return !raceState().raceOpen; })) << "the race stayed open";
    EXPECT_EQ(workspace_->master(), nullptr);
}

TEST_F(WorkspaceRaceTest, TheCommandLineRaceOpensOnTheFirstTimer) {
    // Has to be set before SetupWindow, since the opening that follows takes its path from here.
    // It is emptied at the end so that a later window does not open this race again.
    commandLineRace = form();
    workspace_->SetupWindow();
    EXPECT_TRUE(waitUntil([] { return raceState().raceOpen; })) << "the race did not open";
    EXPECT_EQ(frame_->GetTitle(), wxString::FromUTF8(form()));
    commandLineRace.clear();
}

// Runs the simulation dialog twice over a race with one finisher. Cancel must keep number 12,
// while Ok replaces it with 300 numbers and 300 times instead of adding to it.
TEST_F(WorkspaceRaceTest, SimulateRaceCancelLeavesTheResultsAndOkReplacesThem) {
    fs::remove(raceDir() / "Events.xml");  // one event, "TIME"
    workspace_->OpenRace(form());
    ASSERT_NE(eventList, nullptr);
    ASSERT_EQ(eventList->next(), nullptr);
    ASSERT_EQ(eventList->setFin(12), kResultsOk);
    // With a single event there is nothing to choose between, so the pick returns 1 without a
    // dialog being scripted.
    EXPECT_EQ(workspace_->pickEvent(true), 1);

    // The dialog's handler is registered before the command, because the command does not return
    // until the dialog has ended.
    whenModal<SimDialog>([](SimDialog& d) { d.EndModal(wxID_CANCEL); });
    command(CM_SIMULATE_RACE);
    EXPECT_EQ(eventList->getN_bibs(), 1);
    EXPECT_EQ(eventList->getFin(1), 12);

    whenModal<SimDialog>([](SimDialog& d) {
        // Sends the Ok button's event to the dialog directly, so its own handler runs as it would
        // for a click. EndModal alone would bypass it.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d.ProcessWindowEvent(ok);
    });
    command(CM_SIMULATE_RACE);
    EXPECT_EQ(eventList->getN_bibs(), 300);
    EXPECT_EQ(eventList->getN_times(), 300);
}

// Erasing takes two questions. Yes followed by No changes nothing; Yes twice empties the results,
// cuts the names file and closes the race without the usual question.
TEST_F(WorkspaceRaceTest, EraseAllNamesKeepsTheBanditRecordEmptiesTheResultsAndClosesWithoutAsking) {
    workspace_->OpenRace(form());
    // Scripted answers are used up in order, so Yes belongs to the first question and No to the
    // second.
    headless().scriptAnswer(BoxAnswer::Yes);
    headless().scriptAnswer(BoxAnswer::No);
    command(CM_ERASE_ALL_NAMES);
    EXPECT_TRUE(raceState().raceOpen);
    // The comparison is with the sample in the source tree, not with a copy read earlier, so any
    // change to the working file would show.
    EXPECT_EQ(qvtest::readFile(raceDir() / "sample.DTA"),
              qvtest::readFile(fs::path(QV_SOURCE_DIR) / "samples/sample/sample.DTA"));

    headless().reset();
    headless().scriptAnswer(BoxAnswer::Yes);
    headless().scriptAnswer(BoxAnswer::Yes);
    command(CM_ERASE_ALL_NAMES);
    auto boxes = headless().boxes();
    ASSERT_EQ(boxes.size(), 2u);  // the two questions and no "Okay to close this race?"
    EXPECT_EQ(boxes[1].kind, ui::BoxKind::YesNoDefaultNo);
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_TRUE(lockFree(raceDir().string() + "/"));
    const std::string original = qvtest::readFile(fs::path(QV_SOURCE_DIR) / "samples/sample/sample.DTA");
    // Only the first 51 bytes of the names file remain, and they must be unchanged. The results
    // files are kept but have length 0, which is why the race can be opened again below.
    EXPECT_EQ(qvtest::readFile(raceDir() / "sample.DTA"), original.substr(0, 51));
    EXPECT_EQ(fs::file_size(raceDir() / "5K.FN2"), 0u);
    EXPECT_EQ(fs::file_size(raceDir() / "10K.TM4"), 0u);

    // The emptied race opens again.
    workspace_->OpenRace(form());
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(findResdefByName("5K")->getN_bibs(), 0);
}

// Calls the erasing directly while a work window refuses to close. Windows must be asked before
// any file is touched, so the results in memory and the names file have to stay complete.
TEST_F(WorkspaceRaceTest, EraseAllNamesErasesNothingWhileAWindowRefusesToClose) {
    workspace_->OpenRace(form());
    auto* child = new Child(frame_, "Stub");
    auto* work = new StubWork(child);
    child->setWorkWindow(work, work);
    EXPECT_FALSE(eraseAllNames(*workspace_));
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_GT(findResdefByName("5K")->getN_bibs(), 0);
    EXPECT_EQ(qvtest::readFile(raceDir() / "sample.DTA"),
              qvtest::readFile(fs::path(QV_SOURCE_DIR) / "samples/sample/sample.DTA"));
    // From here on the stub agrees to close, so it no longer stands in the way when the window is
    // taken down.
    work->agree = true;
}

}  // namespace
