// The save keys of the work windows say in the status pane what they wrote, or that it could
// not be written: F10 of the results editor and F12 of the data-entry window (the designer's
// F10 is in the form commands' tests). F9 of the results editor says what it read back in the
// editor's own lines too, and so do Save numbers and Load numbers of a numbers-mode timer.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/result_file_values.h"

#include "core/settings.h"
#include "core/status_text.h"
#include "core/race_state.h"
#include "racedb/database_state.h"
#include "racedb/event_results.h"
#include "racedb/record_engine.h"
#include "racedb/race_parts.h"
#include "support/scoped_install.h"
#include "timing/device_race_parts.h"
#include "timing/stored_reads.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/racedb/screen_controls.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using ui::StatusPane;

class SaveStatusWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        saved_ = Settings;
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
    }
    void TearDown() override {
        for (Child* child : std::vector<Child*>(frame_->children())) child->Destroy();
        pump();
        Settings = saved_;
        MainWindowTest::TearDown();
    }
    std::string status() { return headless().paneText(StatusPane::Status); }
    // The 5K's results editor, opened from the workspace with the keys going to it; null (and
    // a failure) when it did not open.
    ResultsEditorWindow* openEditor() {
        workspace_->openResults(0, 2);
        pump();
        Child* frame = frame_->activeChild();
        EXPECT_NE(frame, nullptr);
        auto* editor = frame ? dynamic_cast<ResultsEditorWindow*>(frame->workWindow()) : nullptr;
        EXPECT_NE(editor, nullptr);
        if (editor) qvtest::focusForKeys(*editor);
        return editor;
    }

    ProgramSettings saved_;
};

TEST_F(SaveStatusWithRealKeysTest, F10OfTheResultsEditorSaysWhetherTheResultsWereWritten) {
    struct Case {
        const char* name;
        bool saveAll;  // "Save all results"
        bool refused;  // the finish-order file cannot be replaced
        const char* status;
    };
    static const Case cases[] = {
        {"the event", false, false, "Saved the results of 5K"},
        {"every event", true, false, "Saved the results of every event"},
        {"a file refused", false, true, "Could not save the results of 5K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.saveAllResults = c.saveAll;
        if (c.refused) {
            fs::remove(raceDir() / "5K.FN2");
            fs::create_directory(raceDir() / "5K.FN2");
        }
        headless().reset();
        ASSERT_NE(openEditor(), nullptr);
        wait(200);
        qvtest::pressKeys("F10");
        ASSERT_TRUE(waitFor([&] { return !status().empty(); })) << "F10 said nothing";
        EXPECT_EQ(status(), c.status);
    }
}

// F9 tells what the reload kept in the editor's own lines as well as the status pane, and it
// stays there until the next key: QVServer's server writes its connection text into the pane
// every second, and a time that lands meanwhile repaints the rows.
TEST_F(SaveStatusWithRealKeysTest, F9OfTheResultsEditorKeepsWhatItReloadedInSightUntilTheNextKey) {
    Settings.autoRefresh = false;
    ResultsEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    wait(200);
    const auto told = [&] {
        for (const std::string& line : editor->shownStatus())
            if (line.rfind("Reloaded the results of 5K: ", 0) == 0) return true;
        return false;
    };
    headless().reset();
    headless().scriptAnswer(ui::BoxAnswer::Yes);  // "Reload numbers and times?"
    qvtest::pressKeys("F9");
    ASSERT_TRUE(waitFor(told)) << "F9 said nothing in the editor";
    EXPECT_EQ(status().rfind("Reloaded the results of 5K: ", 0), 0u) << status();

    setStatusText("Waiting for connection from client");
    const int times = fiveK->getN_times();
    ASSERT_EQ(fiveK->setTime(fiveK->getTime(times) + 100), kResultsOk);
    ASSERT_TRUE(waitFor([&] { return editor->countBox()->GetValue().Trim(false) == std::to_string(times + 1); }))
        << "the refresh did not paint the time that landed";
    EXPECT_EQ(status(), "Waiting for connection from client");
    EXPECT_TRUE(told()) << "the reload's words went with the repaint";

    qvtest::pressKeys("Down");
    EXPECT_TRUE(waitFor([&] { return !told(); })) << "the reload's words stayed past the next key";
}

// A numbers-mode timer in QVServer's editor: bibs typed in F3 on the end row, the push
// button's times stored as they come. File > Save Numbers & Times > Numbers, more push times
// and bibs, a wrong one among them, then File > Load Numbers & Times > Numbers: the numbers
// come back as saved, every push time stays, the times whose bibs went wait for them, the
// timer is told so in the editor's line and its notice, and the bibs typed again take those
// times in turn.
TEST_F(SaveStatusWithRealKeysTest, SaveNumbersAWrongBibAndLoadNumbersWhilePushTimesCome) {
    qvtest::WindowManager wm;
    ASSERT_TRUE(wm.running());
    // The devices' part of the race, as QVServer installs it: a reload knows the reads since.
    DeviceRaceParts devices;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), devices);
    Settings.autoRefresh = true;
    Settings.saveAllResults = false;
    ResultsEditorWindow* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    // 156 finishers with their times; bibs 2, 4, 8, 10 and 11 have none yet.
    const std::vector<int> files = *fiveK->getFinsInNewlyAllocatedArray(0, fiveK->getN_bibs());
    const std::vector<int> filedTimes = *fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times());
    ASSERT_EQ(files.size(), 156u);
    auto push = [&](int time) {
        ASSERT_EQ(storeDeviceRead(*fiveK, ResultsStore::ReadKind::TimeOnly, 0, time), ResultsStore::ReadStore::Ok);
    };
    auto bibs = [&] { return fiveK->getN_bibs(); };
    wait(200);
    ASSERT_TRUE(pressAndWait("F3 ctrl+End 2 Return", [&] { return bibs() == 157; }));
    push(300000);
    ASSERT_TRUE(pressAndWait("4 Return", [&] { return bibs() == 158; }));
    push(300100);
    ASSERT_TRUE(pressAndWait("alt+f Right Return",
                             [&] { return qvtest::resultFileValues(raceDir() / "5K.FN2", 2).size() == 158; }))
        << "Save numbers wrote no numbers";
    push(300200);
    ASSERT_TRUE(pressAndWait("8 Return", [&] { return bibs() == 159; }));
    push(300300);
    ASSERT_TRUE(pressAndWait("1 1 Return", [&] { return bibs() == 160; }));

    headless().reset();
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    ASSERT_TRUE(pressAndWait("alt+f Down Right Return", [&] { return bibs() == 158; })) << "Load numbers";
    std::vector<int> fins = files, times = filedTimes;
    fins.insert(fins.end(), {2, 4});
    times.insert(times.end(), {300000, 300100, 300200, 300300});
    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, fiveK->getN_bibs()), fins);
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times()), times);
    const std::string told = "Reloaded the bib numbers of 5K: kept 2 reads stored since the files were written; 2 "
                             "typed entries went; 2 times wait for their runners";
    EXPECT_EQ(status(), told);
    const auto notices = headless().notices();
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const auto& n) { return n.text == told; }))
        << "the whole of it is not in a notice";
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> lines = editor->shownStatus();
        return std::find(lines.begin(), lines.end(), "Reloaded the bib numbers of 5K: see the notice") != lines.end();
    })) << "the editor's line does not say where to read it";

    ASSERT_TRUE(pressAndWait("8 Return 1 0 Return", [&] { return bibs() == 160; }));
    fins.insert(fins.end(), {8, 10});
    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, fiveK->getN_bibs()), fins);
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times()), times);
}

TEST_F(SaveStatusWithRealKeysTest, F12OfTheDataEntryWindowNamesTheRecordWritten) {
    command(CM_ENTER_EDIT_NAMES);
    pump();
    EnterWindow* w = EnterWindow::current();
    ASSERT_NE(w, nullptr);
    FieldDef* bib = dbState().mainDatabase->findField("Bib")->next;
    qvtest::focusForKeys(*w);
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == static_cast<wxWindow*>(bib->editControl); }))
        << "the bib field never had the keyboard focus";
    const int record = dbState().n_records;
    headless().reset();
    qvtest::pressKeys("9 8 6 Tab s a v e d Return f F12");
    ASSERT_TRUE(waitFor([&] { return dbState().n_records == record + 1; })) << "F12 stored nothing";
    EXPECT_EQ(status(), "Saved record " + std::to_string(record));
}

}  // namespace
