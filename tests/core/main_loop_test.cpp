// The main loop's tick, driven directly with an injected time of day.

#include "core/program_parts.h"
#include "support/scoped_install.h"
#include "core/app_globals.h"
#include "core/race_state.h"
#include "core/internal_clock.h"
#include "core/loop_clock.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_store.h"
#include "racedb/database_lock.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <future>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using ui::StatusPane;

ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }

// Ticks `count` times, one second of the clock every five ticks, and lets each worker job end
// before the next tick, as 200 ms apart would.
void run(MainLoop& loop, int count) {
    for (int i = 0; i < count; ++i) {
        long t = loop.tickCount();
        loop.tick({10, static_cast<int>(t / 5 / 60 % 60), static_cast<int>(t / 5 % 60)});
        loop.finishJobs();
    }
}

struct ClockCase {
    const char* name;
    TickTime time;
    const char* text;
};

TEST(ClockPane, ShowsTheTwelveHourClock) {
    const ClockCase cases[] = {
        {"afternoon", {13, 5, 9}, "1:05:09 PM"}, {"noon", {12, 0, 0}, "12:00:00 PM"},
        {"midnight", {0, 0, 0}, "12:00:00 AM"},  {"before noon", {11, 59, 59}, "11:59:59 AM"},
        {"evening", {23, 30, 1}, "11:30:01 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(clockPaneText(c.time), c.text) << c.name;
}

// Without a race only the clock goes on.
TEST(MainLoop, KeepsOnlyTheClockWithoutARace) {
    MainLoop loop;
    struct Parts : ProgramParts {
        int polls = 0, figures = 0;
        void pollDevices(long) override { ++polls; }
        void showRaceFigures() override { ++figures; }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    const int& polls = parts.polls;
    const int& figures = parts.figures;
    EXPECT_FALSE(loop.tick({13, 5, 9}));
    EXPECT_EQ(headless().paneText(StatusPane::Clock), "1:05:09 PM");
    EXPECT_FALSE(loop.tick({13, 5, 10}));
    EXPECT_EQ(headless().paneText(StatusPane::Clock), "1:05:10 PM");
    EXPECT_EQ(loop.tickCount(), 0);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(figures, 0);
}

TEST(MainLoop, CountsOneATickSoEveryPeriodComesDue) {
    raceState().raceOpen = true;
    raceState().sync.rtrt = true;
    autoRunList.setSeconds(10);
    autoRunList.addFile("Overall.lst");
    MainLoop loop;
    struct Parts : ProgramParts {
        int made = 0, passes = 0, scheduled = 0;
        std::vector<long> polled;
        std::mutex mutex;
        std::vector<int> sent;
        void createAutoRunner() override { ++made; }
        bool runsAutoRunFiles() const override { return true; }
        void runAutoRunFile(const std::string& file) override {
            EXPECT_EQ(file, "Overall.lst");
            ++passes;
        }
        void scheduledListings() override { ++scheduled; }
        void pollDevices(long tick) override { polled.push_back(tick); }
        bool runsSyncCommands() const override { return true; }
        void syncCommand(int command) override {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back(command);
        }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    const int &made = parts.made, &passes = parts.passes, &scheduled = parts.scheduled;
    const std::vector<long>& polled = parts.polled;
    const std::vector<int>& sent = parts.sent;

    run(loop, 601);
    EXPECT_EQ(loop.tickCount(), 601);
    ASSERT_EQ(polled.size(), 601u);
    EXPECT_EQ(polled[0], 0);
    EXPECT_EQ(polled[600], 600);
    // The runner is made on tick 0; a pass runs on every 50th tick after it.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(passes, 12);
    // The passes on ticks 300 and 600 hide neither the scheduled listings nor the sync.
    EXPECT_EQ(scheduled, 13);
    const std::vector<int> rtrt{kSyncRtrtDownload, kSyncRtrtUploadChanged};
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), rtrt.begin(), rtrt.end());
    EXPECT_EQ(sent, expected);
}

// The loop's work never runs inside itself: a tick or a read poll called while one runs (from
// a message loop that the first one opened) does nothing; ticking() tells the window host that
// the loop's work runs, so that it shows no modal box.
TEST(MainLoop, ATickOrReadPollInsideTheLoopsWorkDoesNothing) {
    raceState().raceOpen = true;
    MainLoop loop;
    int polls = 0, takes = 0;
    bool nestedTick = true, nestedTake = true, tickingSeen = true;
    struct Parts : ProgramParts {
        std::function<void()> poll;
        std::function<bool()> take;
        void pollDevices(long) override { poll(); }
        bool takeQueuedReads() override { return take(); }
    } parts;
    parts.poll = [&] {
        tickingSeen = tickingSeen && loop.ticking();
        if (++polls > 1) return;
        nestedTick = loop.tick({10, 0, 1});
        nestedTake = loop.takeQueuedReads();
    };
    parts.take = [&] {
        tickingSeen = tickingSeen && loop.ticking();
        if (++takes == 1) nestedTick = nestedTick || loop.tick({10, 0, 2});
        return false;
    };
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    EXPECT_FALSE(loop.ticking());
    EXPECT_TRUE(loop.tick({10, 0, 0}));
    EXPECT_FALSE(nestedTick);
    EXPECT_FALSE(nestedTake);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(takes, 0);
    EXPECT_EQ(loop.tickCount(), 1);
    EXPECT_FALSE(loop.takeQueuedReads());
    EXPECT_EQ(takes, 1);
    EXPECT_FALSE(nestedTick);
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(tickingSeen);
    EXPECT_FALSE(loop.ticking());
}

TEST(MainLoop, SendsTheSyncCommandsOfTheSwitchesInOrder) {
    raceState().raceOpen = true;
    raceState().sync = {true, true, true, true, true, true};
    MainLoop loop;
    struct Parts : ProgramParts {
        std::vector<int> sent;
        bool runsSyncCommands() const override { return true; }
        void syncCommand(int command) override { sent.push_back(command); }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    const std::vector<int>& sent = parts.sent;
    run(loop, 1);
    EXPECT_EQ(sent, (std::vector<int>{40088, 40086, 40086, 50112, 50113, 40063, 40298}));
    // The next run comes 60 seconds later.
    run(loop, 299);
    EXPECT_EQ(sent.size(), 7u);
    run(loop, 1);
    EXPECT_EQ(sent.size(), 14u);
}

// The minute's sync tells nobody in a box: its boxes go to the log. The same command sent
// by a window still shows them.
TEST(MainLoop, TheTimerDrivenSyncShowsNoBox) {
    raceState().raceOpen = true;
    raceState().sync = {};
    raceState().sync.runSignUp = true;
    headless().reset();
    MainLoop loop;
    struct Parts : ProgramParts {
        bool runsSyncCommands() const override { return true; }
        void syncCommand(int) override {
            infoBox("Nothing downloaded");
            warningBox("Problem in download");
        }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    run(loop, 1);
    EXPECT_TRUE(headless().boxes().empty());
    ASSERT_TRUE(loop.runSyncCommand(kSyncRunSignUpDownload));
    loop.finishJobs();
    ASSERT_EQ(headless().boxes().size(), 2u);
    EXPECT_EQ(headless().boxes()[0].text, "Nothing downloaded");
    raceState().sync = {};
    raceState().raceOpen = false;
    headless().reset();
}

TEST(MainLoop, AutoRunWaitsForTheCellEditorAndForWhoeverHoldsTheBusyFlag) {
    raceState().raceOpen = true;
    autoRunList.setSeconds(10);
    autoRunList.addFile("Awards.lst");
    MainLoop loop;
    struct Parts : ProgramParts {
        int passes = 0;
        bool runsAutoRunFiles() const override { return true; }
        void runAutoRunFile(const std::string&) override { ++passes; }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    const int& passes = parts.passes;
    run(loop, 1);  // tick 0 makes the runner

    cellEditorOpen = true;
    run(loop, 50);  // tick 50 is due, but the cell editor is open
    EXPECT_EQ(passes, 0);
    cellEditorOpen = false;
    run(loop, 50);  // the next due tick, 100
    EXPECT_EQ(passes, 1);

    autoRunBusy = true;  // an FTP transfer holds it
    run(loop, 50);
    EXPECT_EQ(passes, 1);
    autoRunBusy = false;
    run(loop, 50);
    EXPECT_EQ(passes, 2);
}

TEST(MainLoop, AnAutoRunPassNeverOverlapsTheOneStillRunning) {
    raceState().raceOpen = true;
    autoRunList.setSeconds(10);
    autoRunList.addFile("Awards.lst");
    MainLoop loop;
    std::promise<void> release, started;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> passes{0};
    struct Parts : ProgramParts {
        std::atomic<int>& passes;
        std::promise<void>& started;
        std::shared_future<void>& released;
        Parts(std::atomic<int>& p, std::promise<void>& s, std::shared_future<void>& r) : passes(p), started(s), released(r) {}
        bool runsAutoRunFiles() const override { return true; }
        void runAutoRunFile(const std::string&) override {
            if (++passes == 1) started.set_value();
            released.wait();
        }
    } parts{passes, started, released};
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    // The pass is let go however the test ends, so the loop's worker can end.
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void now() {
            if (!done) promise.set_value();
            done = true;
        }
        ~Release() { now(); }
    } letGo{release};
    run(loop, 1);
    // Tick 50 starts a pass on a worker; the ticks go on without waiting for it.
    for (int i = 1; i <= 50; ++i) loop.tick({10, 0, i % 60});
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Ticks 100 and 150 are due while it still runs.
    for (int i = 51; i <= 150; ++i) loop.tick({10, 0, i % 60});
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(loop.jobsRunning());
    EXPECT_EQ(headless().paneText(StatusPane::Status), "Auto Run");
    {
        std::lock_guard<std::recursive_mutex> lock(globalLock);
        EXPECT_TRUE(autoRunBusy);
    }
    letGo.now();
    EXPECT_TRUE(qvtest::waitUntil(
        [&] {
            loop.finishJobs();
            return !loop.jobsRunning();
        },
        std::chrono::seconds(10)))
        << "the pass still ran 10 s after it was let go";
    EXPECT_FALSE(autoRunBusy);
    EXPECT_EQ(headless().paneText(StatusPane::Status), "");
}

TEST(MainLoop, ShowsTheRaceClockOfTheInternalTimer) {
    raceState().raceOpen = true;
    internalTimer = tickCountMs() - 3725 * 1000LL;
    MainLoop loop;
    run(loop, 1);
    EXPECT_EQ(headless().paneText(StatusPane::Timer), "1:02:05");
    EXPECT_EQ(headless().paneText(StatusPane::Clock), "10:00:00 AM");
}

TEST(MainLoop, LoadsAutoLoadChipFilesEveryThirdTick) {
    raceState().raceOpen = true;
    Settings.championChipAutoLoad = true;
    MainLoop loop;
    struct Parts : ProgramParts {
        int loads = 0;
        void loadAutoChipFiles() override { ++loads; }
    } parts;
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);
    const int& loads = parts.loads;
    run(loop, 7);
    EXPECT_EQ(loads, 3);
    Settings.championChipAutoLoad = false;
    run(loop, 3);
    EXPECT_EQ(loads, 3);
}

// A clock that the test beats by hand, at the time of day it says.
class HandClock : public LoopClock {
public:
    void start(std::function<void()> beat) override { beat_ = std::move(beat); }
    void stop() override { beat_ = nullptr; }
    bool running() const override { return beat_ != nullptr; }
    TickTime now() const override { return time; }
    // One beat; false when the clock is stopped.
    bool beat() {
        if (!beat_) return false;
        const std::function<void()> beat = beat_;
        beat();
        return true;
    }
    TickTime time{};

private:
    std::function<void()> beat_;
};

// The loop runs on any clock, without a display: each beat ticks at the clock's time and then
// refreshes, except a beat that comes inside the loop's own work; stopping it ends the beats.
TEST(MainLoop, TicksFromTheClockItIsStartedOn) {
    MainLoop loop;
    HandClock clock, other;
    int refreshes = 0, polls = 0;
    struct Parts : ProgramParts {
        std::function<void()> poll;
        void pollDevices(long) override { poll(); }
    } parts;
    HandClock* nested = &clock;
    parts.poll = [&] {
        // A beat inside the tick (a message loop that the tick opened) does nothing.
        if (++polls == 2) nested->beat();
    };
    qvtest::ScopedInstall<ProgramParts> installed(programPartsSlot(), parts);

    loop.start(clock, [&] { ++refreshes; });
    EXPECT_TRUE(loop.running());
    ASSERT_TRUE(clock.running());
    clock.time = {13, 5, 9};
    ASSERT_TRUE(clock.beat());
    EXPECT_EQ(headless().paneText(StatusPane::Clock), "1:05:09 PM");
    EXPECT_EQ(refreshes, 1);  // without a race the clock goes on, and so do the refreshes
    EXPECT_EQ(loop.tickCount(), 0);

    raceState().raceOpen = true;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(clock.beat());
    EXPECT_EQ(loop.tickCount(), 3);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(refreshes, 4) << "the beat inside the second tick refreshed";

    // Started on another clock, the first one stops.
    loop.start(other, [&] { ++refreshes; });
    EXPECT_FALSE(clock.running());
    EXPECT_FALSE(clock.beat());
    ASSERT_TRUE(other.beat());
    EXPECT_EQ(loop.tickCount(), 4);

    loop.stop();
    EXPECT_FALSE(loop.running());
    EXPECT_FALSE(other.running());
    EXPECT_FALSE(other.beat());
    EXPECT_EQ(loop.tickCount(), 4);
    EXPECT_EQ(refreshes, 5);
    raceState().raceOpen = false;
}

class SampleRace : public qvtest::SampleRaceTest {};

TEST_F(SampleRace, SavingTheRulesFileReloadsTheRulesWithinASecond) {
    MainLoop loop;
    Settings.raceName.clear();
    loop.tick({9, 0, 1});
    EXPECT_EQ(Settings.raceName, "");  // no rules file yet

    qvtest::writeFile(race_ / "sample.INI", "[CONTROL]\r\nRACE NAME           Sample Run\r\n");
    loop.tick({9, 0, 2});
    EXPECT_EQ(Settings.raceName, "Sample Run");

    // Saved again with a new name: the next second's tick puts it in force.
    qvtest::writeFile(race_ / "sample.INI", "[CONTROL]\r\nRACE NAME           Autumn Run\r\n");
    fs::last_write_time(race_ / "sample.INI", fs::last_write_time(race_ / "sample.INI") + std::chrono::seconds(5));
    loop.tick({9, 0, 2});  // the same second: not looked at
    EXPECT_EQ(Settings.raceName, "Sample Run");
    loop.tick({9, 0, 3});
    EXPECT_EQ(Settings.raceName, "Autumn Run");
}

}  // namespace
