#pragma once
// A race for the timing tests: the tests' open race (support/session_fixture_helpers.h) over a
// form (bib, name, two chip fields) and runners made for the test, events made for the test,
// and the poll of the device rows driven by the test. Once it is open, the devices' part of the
// race (location mapping, chip-line parser) is installed as the program's start-up installs it.

#include "racedb/results_store.h"
#include "support/scoped_install.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_race_parts.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Field lengths of the race's form.
inline constexpr int kBibLength = 5;
inline constexpr int kNameLength = 12;
inline constexpr int kChipLength = 24;  // longer than a read's chip text
inline constexpr int kChip2Length = 12;

class TimingRace {
public:
    // Runners 1..runners with bib i, chip "C<i>" and second chip "X<i>"; record 0 is the
    // bandit record with a blank bib. The chip fields are left-justified unless asked.
    explicit TimingRace(int runners = 20, bool rightJustifiedChips = false);
    ~TimingRace();
    TimingRace(const TimingRace&) = delete;
    TimingRace& operator=(const TimingRace&) = delete;

    const std::string& folder() const { return race_.folder(); }
    std::string path(const std::string& name) const { return race_.folder() + name; }

    // Appends an event to the race's events.
    EventResults* addEvent(const std::string& name, const std::function<void(EventResults&)>& configure = {});
    EventResults* event(const std::string& name) const;

    // The bib key of record n (blank-padded, right-justified).
    std::string bibOf(int record) const;
    int recordCount() const;

    // Polls the device rows every 200 ms-tick (without waiting) until done() or the deadline.
    bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(15));
    void pollFor(std::chrono::milliseconds time);

    // The finish order and times of an event.
    static std::vector<int> finishers(EventResults& e);
    static std::vector<int> times(EventResults& e);
    // The lines of IgnoredRawChipReads.txt.
    std::vector<std::string> ignoredReads() const;

private:
    SessionRace race_;
    DeviceRaceParts devices_;
    std::unique_ptr<ScopedInstall<RaceParts>> installedDevices_;
    long tick_ = 0;
};

// Polls the device rows on a thread of its own every 20 ms while it lives, so that the test
// can play a device meanwhile. Rows are started and removed while no poll runs.
class BackgroundPoll {
public:
    BackgroundPoll();
    ~BackgroundPoll();
    void stop();

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Waits until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// The race's form file text with the given fields: bib, name, chip, chip2.
std::string timingFormText(bool rightJustifiedChips = false);
// One record image of that form.
std::string timingRecord(const std::string& bib, const std::string& name, const std::string& chip,
                         const std::string& chip2, bool rightJustifiedChips = false);

}  // namespace qvtest
