#pragma once
// The main loop of both programs: the work of one 200 ms tick while a race is open (QVServer's
// own, or the server's race a workstation opened; ProgramParts says which and does the
// program's part of the work). Its clock (a LoopClock, core/loop_clock.h: in the programs the
// engine clock, a timer that belongs to no window and beats inside a person's modal box too)
// calls tick() on the UI thread; a tick never runs inside another. A tick never waits for the network or a person: the
// auto-run listings and the online sync downloads run on worker threads, and a later tick
// takes their end (the hand-back runs on the UI thread); while it runs, the window host shows
// no modal box (ticking()).
//
// Periods, counted in working ticks from 0 (the count never resets; every test for a multiple
// is true on tick 0):
//   every tick       device rows polled (and between ticks, as soon as a device thread has
//                    queued data: takeQueuedReads)
//   second changes   clock pane (also while no race is open), reader progress, server's
//                    client count, rules reload, the race's figures on the main window
//   3                chip files of events with auto-load ("ChampionChip auto-load")
//   50               listening rows drop dead connections (inside the device poll);
//                    scheduled listings (partial prints, live uploads, timed runs)
//   interval x 5     auto-run listings (AUTO RUN SECONDS)
//   "Auto save counts"  the result files, the .FNA files and a copy of the data file
//   300              the download commands of the online services whose sync switch is on
// The count goes up by exactly one per working tick.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The auto-run listings: the listing keyword AUTO RUN FILE adds a file (once, compared
// without case), AUTO RUN SECONDS sets the interval (0 empties the list). Any thread.
class AutoRunList {
public:
    void addFile(const std::string& file);
    void setSeconds(int seconds);
    void clear();
    int seconds() const;
    std::vector<std::string> files() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> files_;
    int seconds_ = 0;
};

extern AutoRunList autoRunList;
// Set while the auto-run listings run; no pass starts while it is set. Whoever else must not
// run beside them (an FTP transfer of a listing) sets it while it works.
extern std::atomic<bool> autoRunBusy;
// True while a cell editor is open; no auto-run pass starts then.
extern std::atomic<bool> cellEditorOpen;

// The local time of day that a tick shows.
struct TickTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
TickTime localTickTime();

// "%d:%02d:%02d %CM" on a 12-hour clock: 13:05:09 gives "1:05:09 PM", 0:00:00 "12:00:00 AM".
std::string clockPaneText(const TickTime& time);

// The online-service command ids the loop asks for every 300 ticks, in this order.
inline constexpr int kSyncCtLiveDownload = 40088;
inline constexpr int kSyncRunSignUpDownload = 40086;
inline constexpr int kSyncZapEventDownload = 50112;
inline constexpr int kSyncXactDownload = 50113;
inline constexpr int kSyncRtrtDownload = 40063;
inline constexpr int kSyncRtrtUploadChanged = 40298;

// One worker job of the loop: runs `work` on a thread of its own; the tick after it ends
// runs `handBack` on the UI thread. A job that still runs is not started again.
class LoopJob {
public:
    ~LoopJob();
    bool running() const { return thread_.joinable(); }
    // False when the previous run has not been handed back yet.
    bool start(std::function<void()> work, std::function<void()> handBack);
    // Hands back a finished run; true when one was handed back.
    bool collect();
    // Waits for a run to end and hands it back; whileWaiting (when given) runs again and again
    // meanwhile, so that the UI thread can answer a worker that asks it something.
    void finish(const std::function<void()>& whileWaiting = nullptr);

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::function<void()> handBack_;
};

class LoopClock;

class MainLoop {
public:
    // Starts the ticks from `clock`: each of its beats runs tick() at the clock's time of day,
    // then afterTick (the main window's refresh), which a beat inside the loop's own work skips.
    // A running clock of another kind is stopped first. The loop's thread.
    void start(LoopClock& clock, std::function<void()> afterTick = nullptr);
    // Stops the clock's beats.
    void stop();
    // True while a clock beats for the loop.
    bool running() const;
    // The work of the program's other parts comes through programParts().
    // One tick at the local time `now`. While no race is open it only keeps the clock pane
    // going and returns false; called inside a tick or a read poll, it does nothing and
    // returns false.
    bool tick(const TickTime& now);
    // Between ticks, on the loop's thread, when a device thread has queued data: stores the
    // reads at once. True when some are left: the caller lets other work run and calls again.
    // Nothing while no race is open, nor inside a tick.
    bool takeQueuedReads();
    // True while tick() or takeQueuedReads() runs: work that no person may hold up, so the
    // window host shows no modal box then.
    bool ticking() const { return ticking_.load(); }
    // Working ticks so far.
    long tickCount() const { return tickCount_; }
    // Waits for the worker jobs and hands them back (race close, exit); see LoopJob::finish.
    void finishJobs(const std::function<void()>& whileWaiting = nullptr);
    // One sync command of the online services, sent by a window, on the sync worker; false
    // while a sync run is under way or without a race.
    bool runSyncCommand(int command);
    // True while an auto-run pass or a sync run is on a worker.
    bool jobsRunning() const { return autoRun_.running() || sync_.running(); }
    // A new status bar shows nothing yet: the next tick writes the clock and the race clock
    // even within the second they last showed.
    void forgetShownPanes() {
        shownSecond_ = -1;
        shownRaceSecond_ = -1;
    }

private:
    void beat(const std::function<void()>& afterTick);
    void everySecond(const TickTime& now);
    void raceClock();
    void autoRunListings();
    void autoSave();
    void syncServices();

    std::atomic<bool> ticking_{false};
    LoopClock* clock_ = nullptr;
    long tickCount_ = 0;
    int shownSecond_ = -1;
    int shownRaceSecond_ = -1;
    bool autoRunnerMade_ = false;
    LoopJob autoRun_;
    LoopJob sync_;
};

// The main loop of the program.
MainLoop& mainLoop();
