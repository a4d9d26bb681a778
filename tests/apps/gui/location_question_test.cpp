// QVServer's windows over the sample race with a device on loopback TCP: a read of a location
// that no event maps to brings up the event chooser without holding up the main loop. The
// reads of the other locations go on being stored and saved while it is up; answered with
// real keys, it sends the read that waited to the chosen event and remembers the location.
// Under a window manager that gives each new window the focus, the chooser comes up without
// taking the keys from the form the timer types in; Esc on it means "later".

#include "apps/qvserver/server_wiring.h"
#include "support/loopback_socket.h"
#include "support/device_peer_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"

#include "timing/device_table.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "timing/waiting_reads.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/question_window.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int finishers(const char* event) {
    EventResults* e = findResdefByName(event);
    return e ? e->getN_bibs() : -1;
}

// The finishers in the event's saved finish order (.FN2: two bytes a place).
int savedFinishers(const fs::path& race, const char* event) {
    std::error_code ec;
    auto size = fs::file_size(race / (std::string(event) + ".FN2"), ec);
    return ec ? -1 : static_cast<int>(size / 2);
}

// The dialog on the screen whose title holds the text; null when none is up.
wxDialog* shownDialog(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShownOnScreen() && d->GetTitle().Contains(title))
            return d;
    return nullptr;
}

// Every static text of the window, one a line.
std::string textsOf(wxWindow& window) {
    std::string out;
    for (wxWindow* child : window.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) out += text->GetLabel().utf8_string() + "\n";
        out += textsOf(*child);
    }
    return out;
}

// An open-interface bib read at a time of 10:00 and a location. The sample race has no bib
// above 9000: each read is stored (as an unknown runner's) without a duplicate check.
std::string bibRead(int bib, int second, const char* location) {
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,10:00:%02d.000,%s\r", bib, second, location);
    return line;
}

// Presses the keys in the modal list of locations once it holds the keys, as a person does.
struct ListAnswer : wxTimer {
    explicit ListAnswer(std::string keys) : keys(std::move(keys)) { Start(50); }
    ~ListAnswer() override { Stop(); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxSingleChoiceDialog*>(w); d && d->IsModal() && qvtest::holdsKeys(*d)) {
                Stop();
                answered = true;
                qvtest::pressKeys(keys);
            }
    }
    std::string keys;
    bool answered = false;
};

class LocationQuestionWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        // Each test starts from the program's state without the wiring: it is installed again.
        wireServerProgram();
        MainWindowTest::SetUp();
        saved_ = Settings;
        Settings.autoSaveResults = true;
        Settings.autoSaveCounts = 5;
        Settings.autoEnableTimer = false;
        ui::installUiHost(&WxUiHost::instance());
        workspace_->SetupWindow();  // its timers: the main loop ticks from here on, as in the program
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, port_, 9600, true, false, DEV_OPEN_INTERFACE, "*", error)) << error;
        ASSERT_TRUE(peer_.connectTo(port_));
        // A modal box shown by the main loop would hold every read: one that stays up is a
        // failure, and is ended so that the test ends.
        watchdog_.start();
    }
    void TearDown() override {
        watchdog_.Stop();
        ui::installUiHost(&ui::HeadlessUi::instance());
        MainWindowTest::TearDown();
        Settings = saved_;
    }
    // Lets the windows and the main loop's timer run until the condition holds; false at the
    // deadline or once a modal box has held up the loop.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = 20s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end && !watchdog_.fired()) {
            if (condition()) return true;
            pump(1);
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }

    const int port_ = qvtest::freeTcpPort();
    qvtest::DevicePeer peer_;
    qvtest::ModalWatchdog watchdog_;
    ProgramSettings saved_;
};

TEST_F(LocationQuestionWithRealKeysTest, TheChooserHoldsOnlyTheReadsOfItsLocation) {
    const int fiveK = finishers("5K"), tenK = finishers("10K");
    ASSERT_GE(fiveK, 0);
    ASSERT_GE(tenK, 0);
    // Ten reads at the 5K, the third of them at MAT9.
    std::string reads;
    for (int i = 1; i <= 10; ++i) reads += bibRead(9000 + i, i, i == 3 ? "MAT9" : "5K");
    ASSERT_TRUE(peer_.send(reads));
    wxDialog* chooser = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        chooser = shownDialog("MAT9");
        return chooser && finishers("5K") == fiveK + 9;
    })) << "chooser up: " << (chooser != nullptr) << ", 5K reads stored: " << finishers("5K") - fiveK;
    EXPECT_FALSE(chooser->IsModal());
    const std::string said = textsOf(*chooser);
    EXPECT_NE(said.find("\"MAT9\""), std::string::npos) << said;
    EXPECT_NE(said.find("device number 1 (Quoravel Open, TCP port " + std::to_string(port_) + ")"),
              std::string::npos)
        << said;

    // While it is up, later reads are stored and the result files saved.
    std::string more;
    for (int i = 11; i <= 15; ++i) more += bibRead(9000 + i, i, "5K");
    ASSERT_TRUE(peer_.send(more));
    ASSERT_TRUE(pumpUntil([&] {
        return finishers("5K") == fiveK + 14 && savedFinishers(raceDir(), "5K") == fiveK + 14;
    })) << "5K reads stored: " << finishers("5K") - fiveK << ", saved: " << savedFinishers(raceDir(), "5K") - fiveK;
    ASSERT_EQ(shownDialog("MAT9"), chooser) << "the chooser waits for its answer";
    EXPECT_EQ(finishers("10K"), tenK);

    // The 10K is the chooser's last line: End, then Enter.
    qvtest::focusForKeys(*chooser);
    ASSERT_TRUE(pumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && wxGetTopLevelParent(focus) == chooser;
    }, 5s)) << "the chooser did not get the keyboard focus";
    qvtest::pressKeys("End Return");
    ASSERT_TRUE(pumpUntil([&] { return finishers("10K") == tenK + 1 && !shownDialog("MAT9"); }))
        << "10K reads stored: " << finishers("10K") - tenK;
    EXPECT_EQ(finishers("5K"), fiveK + 14);
    EXPECT_EQ(qvtest::readFile(raceDir() / "events_mapping.ini"), "MAT9=10K\n");
}

TEST_F(LocationQuestionWithRealKeysTest, IgnoredReadsAreSetAsideUntilTheToolsMenuTakesThemBack) {
    const int tenK = finishers("10K");
    ASSERT_TRUE(peer_.send(bibRead(9201, 1, "MAT6")));
    wxDialog* chooser = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (chooser = shownDialog("MAT6")) != nullptr; })) << "no chooser";
    // "Ignore these reads", clicked as a person does: the read and the location's next one are
    // set aside, each logged, without a question.
    wxWindow* ignore = chooser->FindWindow(wxID_NO);
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->GetLabel(), "Ignore these reads");
    qvtest::clickAt(*ignore, wxPoint(5, 5));
    ASSERT_TRUE(pumpUntil([&] { return !shownDialog("MAT6"); })) << "the click did not answer the chooser";
    ASSERT_TRUE(peer_.send(bibRead(9202, 2, "MAT6")));
    ASSERT_TRUE(pumpUntil([&] {
        const std::string ignored = qvtest::readFile(raceDir() / "IgnoredRawChipReads.txt");
        return ignored.find("reason: Location ignored | raw data: QVBI,9201,") != std::string::npos &&
               ignored.find("reason: Location ignored | raw data: QVBI,9202,") != std::string::npos;
    })) << "the location's reads were not logged as ignored";
    EXPECT_EQ(shownDialog("MAT6"), nullptr) << "an ignored location asked again";

    // Tools > Chip options > Reads without an event: the location, its two reads ignored.
    std::string listed;
    whenModal<wxSingleChoiceDialog>([&](wxSingleChoiceDialog& list) {
        for (wxWindow* child : list.GetChildren())
            if (auto* lines = dynamic_cast<wxListBox*>(child)) listed = lines->GetStringSelection().utf8_string();
        list.EndModal(wxID_OK);
    });
    command(CM_READS_WITHOUT_EVENT);
    EXPECT_EQ(listed, "MAT6: 2 reads ignored (take them back)");
    // Taken back, they wait for the chooser again; the 10K (its last line) takes both.
    ASSERT_TRUE(pumpUntil([&] { return (chooser = shownDialog("MAT6")) != nullptr; })) << "no chooser after taking back";
    qvtest::focusForKeys(*chooser);
    ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(*chooser); }, 10s));
    qvtest::pressKeys("End Return");
    ASSERT_TRUE(pumpUntil([&] { return finishers("10K") == tenK + 2; })) << "10K: " << finishers("10K") - tenK;
}

// The same race under a window manager, which gives each new window the focus.
class ReadQuestionsUnderWindowManagerWithRealKeysTest : public LocationQuestionWithRealKeysTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(wm_.running());
        LocationQuestionWithRealKeysTest::SetUp();
    }
    FieldDef* field(const char* label) { return dbState().mainDatabase->findField(label)->next; }
    wxWindow* fieldControl(const char* label) { return static_cast<wxWindow*>(field(label)->editControl); }
    // The top-level window that holds the keyboard focus; null when none of the program's does.
    static wxWindow* keysGoTo() {
        wxWindow* focus = wxWindow::FindFocus();
        return focus ? wxGetTopLevelParent(focus) : nullptr;
    }
    static QuestionWindow* chooserOf(const char* location) {
        return dynamic_cast<QuestionWindow*>(shownDialog(location));
    }
    static int waitingAt(const char* location) {
        for (const ReadsOfLocation& l : readsWithoutEvent())
            if (l.location == location) return l.waiting;
        return 0;
    }
    std::string ignoredFile() {
        std::error_code ec;
        return fs::exists(raceDir() / "IgnoredRawChipReads.txt", ec)
                   ? qvtest::readFile(raceDir() / "IgnoredRawChipReads.txt")
                   : std::string();
    }

    qvtest::WindowManager wm_;
};

TEST_F(ReadQuestionsUnderWindowManagerWithRealKeysTest, TheChooserWaitsBesideTheFormTheTimerTypesInAndEscMeansLater) {
    command(CM_ENTER_EDIT_NAMES);
    EnterWindow* entry = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (entry = EnterWindow::current()) != nullptr; }));
    qvtest::focusForKeys(*fieldControl("Bib"));
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == fieldControl("Bib"); }))
        << "the bib field never had the keyboard focus";
    wxWindow* const form = wxGetTopLevelParent(entry);
    const int records = dbState().n_records;
    const int tenK = finishers("10K");
    const std::string ignoredBefore = ignoredFile();

    // The timer types a runner's bib; a read of MAT7 comes and its chooser comes up.
    qvtest::pressKeys("9 8 7");
    ASSERT_TRUE(pumpUntil([&] { return entry->fieldText(*field("Bib")).text == "987"; }));
    ASSERT_TRUE(peer_.send(bibRead(9101, 1, "MAT7")));
    QuestionWindow* chooser = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (chooser = chooserOf("MAT7")) != nullptr; })) << "no chooser";
    // The window manager has had its chance to hand the chooser the focus.
    wait(1500);
    EXPECT_EQ(keysGoTo(), form) << "the chooser took the keys";
    EXPECT_FALSE(chooser->IsActive());

    // The keys meant for the form go on reaching it, Enter included; F12 stores the runner.
    qvtest::pressKeys("Tab n e w space r u n n e r Return f");
    ASSERT_TRUE(pumpUntil([&] { return entry->fieldText(*field("Sex")).text == "F"; }))
        << "the keys never reached the sex field";
    EXPECT_EQ(entry->fieldText(*field("Name")).text, "new runner");
    qvtest::pressKeys("F12");
    ASSERT_TRUE(pumpUntil([&] { return dbState().n_records == records + 1; })) << "F12 stored nothing";
    EXPECT_EQ(chooserOf("MAT7"), chooser) << "a key meant for the form answered the chooser";
    EXPECT_EQ(waitingAt("MAT7"), 1);

    // The timer turns to the chooser: Esc is "later". The read waits on, ignored by nobody.
    qvtest::clickAt(*chooser->list(), wxPoint(10, 5));
    ASSERT_TRUE(pumpUntil([&] { return keysGoTo() == chooser; }, 10s)) << "a click did not give the chooser the keys";
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(pumpUntil([&] { return !chooserOf("MAT7"); })) << "Esc did not put the chooser off";
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(waitingAt("MAT7"), 1);
    EXPECT_EQ(ignoredFile(), ignoredBefore);
    EXPECT_EQ(finishers("10K"), tenK);

    // The next read of MAT7 puts it up again, beside the form, which keeps the keys.
    qvtest::focusForKeys(*fieldControl("Name"));
    ASSERT_TRUE(pumpUntil([&] { return keysGoTo() == form; }));
    ASSERT_TRUE(peer_.send(bibRead(9102, 2, "MAT7")));
    ASSERT_TRUE(pumpUntil([&] { return (chooser = chooserOf("MAT7")) != nullptr; })) << "the chooser did not come back";
    wait(1500);
    EXPECT_EQ(keysGoTo(), form) << "the chooser took the keys when it came back";
    EXPECT_EQ(waitingAt("MAT7"), 2);

    // Turned to and answered: the 10K (its last line) takes both reads.
    qvtest::clickAt(*chooser->list(), wxPoint(10, 5));
    ASSERT_TRUE(pumpUntil([&] { return keysGoTo() == chooser; }, 10s));
    qvtest::pressKeys("End Return");
    ASSERT_TRUE(pumpUntil([&] { return finishers("10K") == tenK + 2; })) << "10K: " << finishers("10K") - tenK;
    EXPECT_EQ(qvtest::readFile(raceDir() / "events_mapping.ini"), "MAT7=10K\n");
}

TEST_F(ReadQuestionsUnderWindowManagerWithRealKeysTest, TwoChoosersStandApartAndNeitherTakesTheKeys) {
    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(pumpUntil([&] { return keysGoTo() == frame_; })) << "the main window never had the keys";
    // Two new locations: two choosers, one beside the other, neither taking the keys.
    ASSERT_TRUE(peer_.send(bibRead(9301, 1, "MAT3") + bibRead(9302, 2, "MAT4")));
    QuestionWindow* first = nullptr;
    QuestionWindow* second = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (first = chooserOf("MAT3")) && (second = chooserOf("MAT4")); }))
        << "two choosers did not come up";
    wait(1500);
    const wxRect one = first->GetScreenRect(), two = second->GetScreenRect();
    EXPECT_FALSE(one.Intersects(two)) << "the choosers overlap: (" << one.x << ", " << one.y << ") " << one.width
                                      << "x" << one.height << " and (" << two.x << ", " << two.y << ") " << two.width
                                      << "x" << two.height;
    EXPECT_EQ(keysGoTo(), frame_) << "a chooser the reads raised took the keys";
}

// Asked for by the timer (Tools > Chip options > Reads without an event), the chooser takes the
// keys, whether it still waited beside or had been put off. The keys wait until the window
// manager has made it active: the toolkit names a window focused as soon as it asks for it.
TEST_F(ReadQuestionsUnderWindowManagerWithRealKeysTest, TheChooserTheTimerAsksForTakesTheKeys) {
    const int tenK = finishers("10K");
    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(*frame_); })) << "the main window never had the keys";
    ASSERT_TRUE(peer_.send(bibRead(9401, 1, "MAT5")));
    QuestionWindow* chooser = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (chooser = chooserOf("MAT5")) != nullptr; })) << "no chooser";
    wait(1000);
    ASSERT_TRUE(qvtest::holdsKeys(*frame_)) << "a chooser the reads raised took the keys";

    // First while it waits beside (Esc on it puts it off), then once put off (End, Enter: the
    // 10K takes the read).
    struct Step {
        const char* what;
        const char* keys;
        std::function<bool()> done;
    };
    const Step steps[] = {
        {"waiting beside", "Escape", [] { return !chooserOf("MAT5"); }},
        {"put off", "End Return", [&] { return finishers("10K") == tenK + 1; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        qvtest::focusForKeys(*frame_);
        ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(*frame_); }));
        // Tools > Chip options > Reads without an event; Enter on the list's one line, once
        // the list holds the keys.
        ListAnswer list("Return");
        watchdog_.Stop();  // the list is modal until Enter
        qvtest::pressKeys("alt+t c Down Down Return");
        const bool up = pumpUntil([&] {
            return list.answered && !shownDialog("Reads without an event") && (chooser = chooserOf("MAT5")) != nullptr;
        });
        watchdog_.start();
        ASSERT_TRUE(up) << "no chooser (list answered: " << list.answered << ")";
        ASSERT_TRUE(pumpUntil([&] { return qvtest::holdsKeys(*chooser); }, 5s))
            << "the chooser the timer asked for did not take the keys";
        qvtest::pressKeys(step.keys);
        ASSERT_TRUE(pumpUntil(step.done)) << "the keys did not reach the chooser";
    }
    EXPECT_EQ(qvtest::readFile(raceDir() / "events_mapping.ini"), "MAT5=10K\n");
}

}  // namespace
