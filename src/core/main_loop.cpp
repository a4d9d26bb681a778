/*
 * Turns the beats of a clock into the periodic work of an open race and moves the slow parts onto
 * two worker jobs. A beat enters tick(), which hands back finished jobs first, then refreshes
 * panes, polls devices and starts listings or syncs by the tick count. The flag ticking_ is held
 * during a tick or a read poll, so neither runs inside the other. A job's work runs on its own
 * thread, but its hand-back runs on the thread that collects it. The auto-run list has its own
 * mutex, so other threads may change it between or during ticks.
 */
#include "core/main_loop.h"

#include "core/app_globals.h"
#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/loop_clock.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/program_parts.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/text_files.h"
#include "core/race_state.h"
#include "platform/atomic_file.h"
#include "platform/crash_handler.h"
#include "platform/file_access.h"

#include <cstdio>
#include <ctime>
#include <strings.h>

AutoRunList autoRunList;
std::atomic<bool> autoRunBusy{false};
std::atomic<bool> cellEditorOpen{false};

// The first spelling stays: with "Top.lst" in the list, "TOP.LST" is dropped. Files keep the order
// they were added in, which is also the order a pass runs them.
void AutoRunList::addFile(const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& f : files_)
        if (strcasecmp(f.c_str(), file.c_str()) == 0) return;
    files_.push_back(file);
}

void AutoRunList::setSeconds(int seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    seconds_ = seconds;
    // Another interval keeps the files, so the two keywords may come in either order as long as
    // the interval is not 0.
    if (seconds == 0) files_.clear();
}

void AutoRunList::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    seconds_ = 0;
    files_.clear();
}

int AutoRunList::seconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seconds_;
}

// Returns a copy, so a pass can go through it on the worker without the lock while listings are
// added.
std::vector<std::string> AutoRunList::files() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}

TickTime localTickTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string clockPaneText(const TickTime& time) {
    int h = time.hour;
    // Taken from the 24-hour value before it is reduced below: 12 stays 12 with P, 0 becomes 12
    // with A.
    char letter = h > 11 ? 'P' : 'A';
    if (h > 12) h -= 12;
    if (h == 0) h = 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %cM", h, time.minute, time.second, letter);
    return text;
}

// ---- Worker jobs ----

LoopJob::~LoopJob() {
    // Destroying a joinable std::thread would end the program, so this waits for the work; the
    // hand-back is not run here.
    if (thread_.joinable()) thread_.join();
}

bool LoopJob::start(std::function<void()> work, std::function<void()> handBack) {
    // The thread stays joinable after its work has ended, until finish() joins it, so this also
    // refuses a run that ended but was not handed back.
    if (thread_.joinable()) return false;
    // Reset before the thread exists; later it could overwrite the true that a short job has
    // already set.
    done_ = false;
    handBack_ = std::move(handBack);
    thread_ = std::thread([this, work = std::move(work)] {
        setThreadCrashHandlers();
        (void)runCaught(QV_HERE, work);
        // The thread's last act, so the join that follows a collect() waits only for the thread to
        // exit.
        done_ = true;
    });
    return true;
}

bool LoopJob::collect() {
    if (!thread_.joinable() || !done_) return false;
    finish();
    return true;
}

// Without whileWaiting this blocks in join(); with it, the function is called in a loop until
// done_ is set.
void LoopJob::finish(const std::function<void()>& whileWaiting) {
    if (!thread_.joinable()) return;
    while (whileWaiting && !done_) whileWaiting();
    thread_.join();
    // Moved out and cleared before the call, with the thread already joined, so a hand-back may
    // start the same job again without its new function being lost.
    auto handBack = std::move(handBack_);
    handBack_ = nullptr;
    if (handBack) handBack();
}

// ---- The tick ----

namespace {

// Marks the loop's work as running for the scope; false when it already ran (a tick or a read
// poll that opened a message loop of its own), and then the scope does nothing.
class LoopWork {
public:
    // exchange returns the former value: false means this scope took the flag, true that an outer
    // one holds it.
    explicit LoopWork(std::atomic<bool>& ticking) : ticking_(ticking), entered_(!ticking.exchange(true)) {}
    ~LoopWork() {
        // Only the scope that took the flag clears it; otherwise a nested call would mark the
        // outer tick as ended while it still works.
        if (entered_) ticking_ = false;
    }
    bool entered() const { return entered_; }

private:
    std::atomic<bool>& ticking_;
    const bool entered_;
};

}  // namespace

MainLoop& mainLoop() {
    static MainLoop loop;
    return loop;
}

void MainLoop::start(LoopClock& clock, std::function<void()> afterTick) {
    if (clock_ && clock_ != &clock) clock_->stop();
    // Only the address is kept, so the clock must live until stop() or until another clock
    // replaces it. It is set before the clock starts because beat() ignores beats without one.
    clock_ = &clock;
    clock.start([this, afterTick = std::move(afterTick)] { beat(afterTick); });
}

// Ends the beats only; worker jobs go on until finishJobs() or a later tick collects them.
void MainLoop::stop() {
    if (clock_) clock_->stop();
    clock_ = nullptr;
}

bool MainLoop::running() const { return clock_ && clock_->running(); }

// tick() returns false both without a race and when nested. ticking() tells them apart: it is
// clear again after a tick without a race, so afterTick still runs then.
void MainLoop::beat(const std::function<void()>& afterTick) {
    if (!clock_) return;
    // Inside a tick that has not returned yet the loop does nothing (tick()).
    if (!tick(clock_->now()) && ticking()) return;
    if (afterTick) afterTick();
}

void MainLoop::finishJobs(const std::function<void()>& whileWaiting) {
    autoRun_.finish(whileWaiting);
    sync_.finish(whileWaiting);
}

bool MainLoop::tick(const TickTime& now) {
    LoopWork work(ticking_);
    if (!work.entered()) return false;
    // Collected before the race check, so jobs that outlast a race are still handed back and
    // autoRunBusy is released.
    autoRun_.collect();
    sync_.collect();
    if (!programParts().raceOpen()) {
        // The wall clock goes on between races, and so do the rows that run without one.
        if (now.second != shownSecond_) {
            shownSecond_ = now.second;
            setPaneText(ui::StatusPane::Clock, clockPaneText(now));
        }
        programParts().pollDevicesWithoutRace();
        return false;
    }

    if (now.second != shownSecond_) everySecond(now);
    raceClock();
    programParts().pollDevices(tickCount_);
    if (Settings.championChipAutoLoad && tickCount_ % 3 == 0) programParts().loadAutoChipFiles();
    autoRunListings();
    // The test for a count above 0 must come before the remainder, which would otherwise divide by
    // zero.
    if (Settings.autoSaveResults && Settings.autoSaveCounts > 0 && tickCount_ % Settings.autoSaveCounts == 0)
        programParts().autoSave();
    if (tickCount_ % 50 == 0) programParts().scheduledListings();
    if (tickCount_ % 300 == 0) syncServices();
    // Raised last, so all tests of one tick see the same number. Ticks without a race return
    // earlier and do not count.
    ++tickCount_;
    return true;
}

bool MainLoop::takeQueuedReads() {
    if (!programParts().raceOpen()) return false;
    LoopWork work(ticking_);
    // The flag is tested first, so a nested call leaves the queue alone; false then does not mean
    // that the queue is empty.
    return work.entered() && programParts().takeQueuedReads();
}

void MainLoop::everySecond(const TickTime& now) {
    shownSecond_ = now.second;
    setPaneText(ui::StatusPane::Clock, clockPaneText(now));
    std::string progress = programParts().readerProgress();
    if (!progress.empty()) setPaneText(ui::StatusPane::Status, progress);
    RaceSession* session = raceSession();
    if (session) {
        session->purgeServer();
        int clients = session->serverClientCount();
        // A negative count leaves the pane as it is, while 0 is shown.
        if (clients >= 0) setPaneText(ui::StatusPane::Clients, "Clients: " + std::to_string(clients));
    }

    if (session && session->databaseLoaded()) {
        uint64_t written = getFileTime(platform::resolveExistingPath(raceFilePath("INI")));
        // Any difference counts, not just a later time, so putting back an older rules file also
        // reloads it.
        if (written != 0 && written != session->rulesFileTime()) session->reloadRules();
    }
    programParts().refreshListings();
    programParts().showRaceFigures();
}

void MainLoop::raceClock() {
    if (internalTimer.load() == 0) return;
    int hours, minutes, seconds, ms;
    elapsedTimeParts(hours, minutes, seconds, ms);
    // Several ticks fall within one second, so the pane is written only when the seconds part
    // changes.
    if (seconds == shownRaceSecond_) return;
    shownRaceSecond_ = seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, seconds);
    setPaneText(ui::StatusPane::Timer, text);
}

void MainLoop::autoRunListings() {
    const long seconds = autoRunList.seconds();
    if (seconds <= 0) return;
    if (!autoRunnerMade_) {
        // The runner is made on the first due tick; it runs nothing yet.
        programParts().createAutoRunner();
        autoRunnerMade_ = true;
        return;
    }
    // Five ticks of 200 ms make a second: an interval of 30 is due every 150 ticks. A due tick
    // that finds an editor open is skipped, and the next chance is a whole interval later.
    if (tickCount_ % (seconds * 5) != 0 || cellEditorOpen.load() || !programParts().runsAutoRunFiles()) return;
    std::vector<std::string> files = autoRunList.files();
    if (files.empty()) return;
    // exchange tests and takes the flag in one step, so a transfer on another thread cannot take
    // it in between. Once taken here, the hand-back below must release it.
    if (autoRun_.running() || autoRunBusy.exchange(true)) return;
    setPaneText(ui::StatusPane::Status, "Auto Run");
    autoRun_.start(
        [files = std::move(files), &parts = programParts()] {
            for (const std::string& file : files) parts.runAutoRunFile(file);
        },
        [] {
            setPaneText(ui::StatusPane::Status, "");
            autoRunBusy = false;
        });
}

// A run that has ended but was not yet collected is handed back first, so it does not block the
// command. True means the command was started, not that it succeeded.
bool MainLoop::runSyncCommand(int command) {
    if (!programParts().raceOpen() || !programParts().runsSyncCommands()) return false;
    (void)sync_.collect();
    return sync_.start([command, &parts = programParts()] { parts.syncCommand(command); }, nullptr);
}

// The switches are read here on the loop's thread; the worker gets a finished list and runs it in
// order, one command after another.
void MainLoop::syncServices() {
    const SyncSwitches& on = raceState().sync;
    std::vector<int> commands;
    if (on.ctLive) commands.push_back(kSyncCtLiveDownload);
    if (on.runSignUp) commands.push_back(kSyncRunSignUpDownload);
    if (on.results) commands.push_back(kSyncRunSignUpDownload);
    if (on.zapEvent) commands.push_back(kSyncZapEventDownload);
    if (on.xact) commands.push_back(kSyncXactDownload);
    if (on.rtrt) {
        commands.push_back(kSyncRtrtDownload);
        commands.push_back(kSyncRtrtUploadChanged);
    }
    if (commands.empty() || !programParts().runsSyncCommands()) return;
    // A run that has not ended yet is not started again.
    sync_.start(
        [commands = std::move(commands), &parts = programParts()] {
            // Nobody watches the minute's sync: what it would tell in a box goes to the log.
            const LoggedBoxesScope logged;
            for (int command : commands) parts.syncCommand(command);
        },
        nullptr);
}
