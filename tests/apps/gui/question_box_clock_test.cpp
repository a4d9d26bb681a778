// QVServer's windows over the sample race with a device on loopback TCP, the main loop ticking
// from the engine's clock: no box holds up the reads. A question that a person brings up with
// a key: while "Okay to close this race?" waits for its answer, the device plays reads for
// 10 s; every read is stored and the result files are saved before the box is answered with
// real keys, and the answer keeps the race; Enter on that question keeps it too while a device
// row reads. A box that the tick itself would show (a result
// file that cannot be saved) comes as a notice, and the ticks go on.

#include "apps/qvserver/server_wiring.h"
#include "support/loopback_socket.h"
#include "support/device_peer_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "timing/device_table.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "ui/main_frame.h"
#include "ui/base/notice_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kCloseQuestion[] = "Okay to close this race?";
// 10 s of reads, one each 100 ms.
constexpr int kFedReads = 100;
constexpr auto kFeedGap = 100ms;

int storedAt5K() {
    EventResults* e = findResdefByName("5K");
    return e ? e->getN_bibs() : -1;
}

// The 5K's finishers in its saved finish order (.FN2: two bytes a place).
int savedAt5K(const fs::path& race) {
    std::error_code ec;
    auto size = fs::file_size(race / "5K.FN2", ec);
    return ec ? -1 : static_cast<int>(size / 2);
}

// The modal message box on the screen that asks the question; null when none is up.
wxDialog* modalQuestion(const char* question) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(w);
            box && box->IsModal() && box->IsShownOnScreen() && box->GetMessage() == question)
            return box;
    return nullptr;
}

// An open-interface bib read at the 5K; the sample race has no bib above 9000, so each read
// is stored as an unknown runner's. The n-th read is timed n tenths after 10:00:00.
std::string fedRead(int n) {
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,10:%02d:%02d.%d00,5K\r", 9000 + n, n / 600, n / 10 % 60, n % 10);
    return line;
}

// The test's own steps while the question is up: its modal loop runs them from this timer,
// as the test cannot run beside a modal loop otherwise. Once the box shows, the device plays
// its reads (a thread of its own, paced as a device is); once they are all stored and saved,
// or the deadline passes, what was seen is noted and the box is answered with Esc.
class WhileTheQuestionIsUp : public wxTimer {
public:
    enum class Stage { Opening, Feeding, Answering, Answered, Done };

    WhileTheQuestionIsUp(qvtest::DevicePeer& device, fs::path race, int storedBefore, int savedBefore)
        : device_(device), race_(std::move(race)), storedBefore_(storedBefore), savedBefore_(savedBefore) {
        until_ = Clock::now() + 30s;
        Start(100);
    }
    ~WhileTheQuestionIsUp() override {
        Stop();
        if (feeder_.joinable()) feeder_.join();
    }

    Stage stage() const { return stage_; }
    bool boxShown() const { return boxShown_; }
    bool fedAll() const { return fed_ == kFedReads; }
    // Reads stored and saved while the box was up, past those before.
    int storedWhileUp() const { return storedWhileUp_; }
    int savedWhileUp() const { return savedWhileUp_; }
    bool answeredByKeys() const { return answeredByKeys_; }

private:
    void Notify() override {
        wxDialog* box = modalQuestion(kCloseQuestion);
        switch (stage_) {
        case Stage::Opening:
            if (box) {
                boxShown_ = true;
                feeder_ = std::thread([this] { feed(); });
                // The feed's 10 s, then 40 s for the last reads to be stored and saved.
                until_ = Clock::now() + 50s;
                stage_ = Stage::Feeding;
            } else if (Clock::now() > until_) {
                stage_ = Stage::Done;
            }
            return;
        case Stage::Feeding: {
            if (!box) {
                stage_ = Stage::Done;  // closed by someone else: the test fails on its notes
                return;
            }
            storedWhileUp_ = storedAt5K() - storedBefore_;
            savedWhileUp_ = savedAt5K(race_) - savedBefore_;
            const bool all = feedDone_ && storedWhileUp_ == fed_ && savedWhileUp_ == fed_;
            if (all || Clock::now() > until_) {
                until_ = Clock::now() + 30s;
                stage_ = Stage::Answering;
            }
            return;
        }
        case Stage::Answering:
            if (!box) {
                stage_ = Stage::Done;
                return;
            }
            // Raised on the first tick and again every second, answered once the focus has
            // reached it through the X server.
            if (++raised_ % 10 == 1) qvtest::focusForKeys(*box);
            if (qvtest::holdsKeys(*box)) {
                qvtest::pressKeys("Escape");
                answeredByKeys_ = true;
                until_ = Clock::now() + 30s;
                stage_ = Stage::Answered;
            } else if (Clock::now() > until_) {
                box->EndModal(wxID_CANCEL);
                stage_ = Stage::Done;
            }
            return;
        case Stage::Answered:
            if (!box) {
                stage_ = Stage::Done;
            } else if (Clock::now() > until_) {
                answeredByKeys_ = false;
                box->EndModal(wxID_CANCEL);
                stage_ = Stage::Done;
            }
            return;
        case Stage::Done: return;
        }
    }

    void feed() {
        for (int n = 1; n <= kFedReads; ++n) {
            if (!device_.send(fedRead(n))) break;
            fed_ = n;
            std::this_thread::sleep_for(kFeedGap);
        }
        feedDone_ = true;
    }

    qvtest::DevicePeer& device_;
    const fs::path race_;
    const int storedBefore_;
    const int savedBefore_;
    Stage stage_ = Stage::Opening;
    Clock::time_point until_;
    std::thread feeder_;
    std::atomic<int> fed_{0};
    std::atomic<bool> feedDone_{false};
    bool boxShown_ = false;
    int storedWhileUp_ = 0;
    int savedWhileUp_ = 0;
    int raised_ = 0;
    bool answeredByKeys_ = false;
};

class EngineClockWindowTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
        saved_ = Settings;
        Settings.autoSaveResults = true;
        Settings.autoSaveCounts = 5;  // a save each second
        Settings.autoEnableTimer = false;
        ui::installUiHost(&WxUiHost::instance());
        workspace_->SetupWindow();  // its clock: the main loop ticks from here on, as in the program
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, port_, 9600, true, false, DEV_OPEN_INTERFACE, "*", error)) << error;
        ASSERT_TRUE(device_.connectTo(port_));
    }
    void TearDown() override {
        ui::installUiHost(&ui::HeadlessUi::instance());
        MainWindowTest::TearDown();
        Settings = saved_;
    }

    const int port_ = qvtest::freeTcpPort();
    qvtest::DevicePeer device_;
    ProgramSettings saved_;
};

class QuestionBoxClockWithRealKeysTest : public EngineClockWindowTest {};

// The notices shown so far, one a line.
std::string noticesShown() {
    std::string all;
    if (NoticeWindow* window = WxUiHost::instance().noticeWindow())
        for (const wxString& notice : window->notices()) all += notice.utf8_string() + "\n";
    return all;
}

TEST_F(EngineClockWindowTest, AResultFileTheTickCannotSaveIsANoticeAndTheTicksGoOn) {
    // A modal box up for 3 s would hold the loop: the test fails and ends it.
    qvtest::ModalWatchdog watchdog;
    watchdog.start();
    const int before = storedAt5K();
    ASSERT_TRUE(waitUntil([&] { return savedAt5K(raceDir()) == before; }, 30s));

    // The staged copy of the 5K's finish order cannot be written where a folder stands.
    const fs::path blocker = raceDir() / "5K.FN2.saving";
    fs::create_directory(blocker);
    ASSERT_TRUE(device_.send(fedRead(1)));
    ASSERT_TRUE(waitUntil(
        [&] { return watchdog.fired() || noticesShown().find("could not write the results") != std::string::npos; },
        30s))
        << "notices: " << noticesShown();
    ASSERT_FALSE(watchdog.fired());

    // The ticks go on: later reads are stored, and saved once the file can be written.
    ASSERT_TRUE(device_.send(fedRead(2) + fedRead(3)));
    ASSERT_TRUE(waitUntil([&] { return watchdog.fired() || storedAt5K() == before + 3; }, 30s))
        << "stored: " << storedAt5K() - before;
    fs::remove(blocker);
    ASSERT_TRUE(waitUntil([&] { return watchdog.fired() || savedAt5K(raceDir()) == before + 3; }, 30s))
        << "saved: " << savedAt5K(raceDir()) - before;
    EXPECT_FALSE(watchdog.fired());
    watchdog.Stop();
}

TEST_F(QuestionBoxClockWithRealKeysTest, ReadsAreStoredAndSavedWhileAPersonsQuestionIsUp) {
    // The race's results are saved once before the question, so that the saves counted are
    // those of the reads.
    const int storedBefore = storedAt5K();
    ASSERT_GE(storedBefore, 0);
    ASSERT_TRUE(waitUntil([&] { return savedAt5K(raceDir()) == storedBefore; }, 30s))
        << "saved before: " << savedAt5K(raceDir()) << " of " << storedBefore;

    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); }, 20s)) << "the main window has no key focus";
    WhileTheQuestionIsUp watch(device_, raceDir(), storedBefore, storedBefore);
    // Esc in the main window asks whether to close the race; the box's modal loop runs inside
    // this wait until the watch has answered it.
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return watch.stage() == WhileTheQuestionIsUp::Stage::Done; }, 130s))
        << "the watch did not end";

    ASSERT_TRUE(watch.boxShown()) << "Esc did not bring up \"" << kCloseQuestion << "\"";
    EXPECT_TRUE(watch.fedAll()) << "the device could not send its reads";
    EXPECT_EQ(watch.storedWhileUp(), kFedReads) << "reads stored while the question was up";
    EXPECT_EQ(watch.savedWhileUp(), kFedReads) << "reads in the result files saved while the question was up";
    EXPECT_TRUE(watch.answeredByKeys()) << "Esc did not answer the question";
    EXPECT_EQ(modalQuestion(kCloseQuestion), nullptr);
    // Esc is the question's Cancel: the race stays open with every read.
    EXPECT_TRUE(raceState().raceOpen);
    EXPECT_EQ(storedAt5K(), storedBefore + kFedReads);
}

TEST_F(QuestionBoxClockWithRealKeysTest, EnterOnTheCloseQuestionKeepsTheRaceWhileDevicesRead) {
    // Esc, then Enter by habit: the question's default is Cancel while a device row reads.
    ASSERT_GT(deviceRows().size(), 0);
    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); }, 20s)) << "the main window has no key focus";
    qvtest::ModalAnswers answers({qvtest::ModalAnswers::keys("Return")}, 60s);
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return answers.answered() == 1 && !modalQuestion(kCloseQuestion); }, 70s))
        << "the question was not answered";
    EXPECT_FALSE(answers.timedOut());
    EXPECT_TRUE(raceState().raceOpen) << "Enter closed the race while its device read";
    EXPECT_GT(deviceRows().size(), 0);
}

}  // namespace
