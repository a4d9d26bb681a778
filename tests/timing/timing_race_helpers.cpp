/*
 * Builds a small race with numbered runners for the timing tests and drives its device rows. The
 * form text and the records share the same field lengths, and opening the race fills global state
 * that the other members read: the event list, the database state and the chip settings. Tests
 * either poll the rows on their own thread through the race object, or let a background thread
 * poll while they wait on a condition.
 */
#include "timing_race_helpers.h"

#include "support/form_text.h"

#include "core/fixed_text.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/events_file.h"
#include "racedb/search_area.h"
#include "timing/chip_converter.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_rows.h"
#include "timing/device_ui.h"

#include <gtest/gtest.h>

#include <thread>

namespace qvtest {

// The chip kind is 15 in hex; setting the 0x08 bit makes it 1d.
std::string timingFormText(bool rightJustifiedChips) {
    // Search fields of character type 5, right-justified with 0x08.
    const char* chipKind = rightJustifiedChips ? "1d" : "15";
    return FormText()
        .labelled(2, "Bib", "39", kBibLength, 10)
        .labelled(3, "Name", "5", kNameLength, 10)
        .labelled(4, "Chip", chipKind, kChipLength, 10)
        .labelled(5, "Chip2", chipKind, kChip2Length, 40)
        .text();
}

// Field order and widths must match timingFormText, as must the chip justification flag.
std::string timingRecord(const std::string& bib, const std::string& name, const std::string& chip,
                         const std::string& chip2, bool rightJustifiedChips) {
    return fitted(bib, kBibLength, true) + fitted(name, kNameLength, false) +
           fitted(chip, kChipLength, rightJustifiedChips) + fitted(chip2, kChip2Length, rightJustifiedChips) + "\r\n";
}

namespace {

std::string timingData(int runners, bool rightJustifiedChips) {
    // A blank record comes first, so runner i sits at zero-based position i: two runners give
    // blank, bib 1, bib 2.
    std::string data = timingRecord("", "", "", "", rightJustifiedChips);
    for (int i = 1; i <= runners; ++i)
        data += timingRecord(std::to_string(i), "Runner " + std::to_string(i), "C" + std::to_string(i),
                             "X" + std::to_string(i), rightJustifiedChips);
    return data;
}

}  // namespace

TimingRace::TimingRace(int runners, bool rightJustifiedChips)
    : race_(RaceOptions()
                .copying("")
                .named("RACE")
                .withForm(timingFormText(rightJustifiedChips))
                .withData(timingData(runners, rightJustifiedChips))) {
    Settings.chipFields = 3;
    if (!race_.open()) ADD_FAILURE() << "the timing race did not open";
    // A race without events files opens with the event "TIME"; the tests make their own.
    free_events();
    // These are process-wide, so whatever an earlier test left behind is cleared before devices
    // are installed.
    HeadlessDeviceUi::instance().reset();
    resetRepeatFilter();
    resetChipStatus();
    resetEventsMapping();
    chipReadMode = CHIP_TO_RESULTS;
    installedDevices_ = std::make_unique<ScopedInstall<RaceParts>>(racePartsSlot(), devices_);
}

TimingRace::~TimingRace() {
    // The body runs before members are destroyed, so the rows stop while the devices are still
    // installed.
    stopDeviceRows();
    resetEventsMapping();
}

EventResults* TimingRace::addEvent(const std::string& name, const std::function<void(EventResults&)>& configure) {
    auto* e = new LocalEventResults(name, recordCount() + 10);
    // Configuration happens before linking, so nothing walking eventList meets a half-configured
    // event.
    if (configure) configure(*e);
    // Appending at the tail keeps events in creation order; on an empty list the new event becomes
    // the head.
    LocalEventResults* last = eventList;
    while (last && last->next()) last = last->next();
    if (last) last->setNext(e);
    else eventList = e;
    return e;
}

EventResults* TimingRace::event(const std::string& name) const { return findResdefByName(name); }

std::string TimingRace::bibOf(int record) const {
    SearchArea* area = dbState().searchAreas;
    // The explicit length returns the key at full width, with no trimming.
    return std::string(area->key(record), static_cast<size_t>(area->searchLength));
}

int TimingRace::recordCount() const { return dbState().n_records; }

// Checks the condition after each poll, about every 20 ms. tick_ is a member, so ticks keep rising
// across calls.
bool TimingRace::pollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        pollDeviceRows(++tick_);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last poll catches work that fell due during the final sleep, and guarantees a poll even
    // with a zero deadline.
    pollDeviceRows(++tick_);
    return done();
}

void TimingRace::pollFor(std::chrono::milliseconds time) {
    // The condition never holds, so polling lasts the whole time.
    pollUntil([] { return false; }, time);
}

std::vector<int> TimingRace::finishers(EventResults& e) {
    return e.getFinsInNewlyAllocatedArray(0, e.getN_bibs()).value_or(std::vector<int>{});
}

std::vector<int> TimingRace::times(EventResults& e) {
    return e.getTimesInNewlyAllocatedArray(0, e.getN_times()).value_or(std::vector<int>{});
}

std::vector<std::string> TimingRace::ignoredReads() const {
    std::vector<std::string> lines;
    std::string text = readFile(race_ / "IgnoredRawChipReads.txt");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // An unterminated last line is kept, while a final newline adds no empty entry: "a\nb\n"
        // gives two lines.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

BackgroundPoll::BackgroundPoll() {
    // The thread captures this, so the object must stay in place until stop() has joined it.
    thread_ = std::thread([this] {
        long tick = 0;
        while (running_) {
            pollDeviceRows(++tick);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

BackgroundPoll::~BackgroundPoll() { stop(); }

void BackgroundPoll::stop() {
    running_ = false;
    // The joinable check lets the destructor call stop() again after an explicit call.
    if (thread_.joinable()) thread_.join();
}

// Unlike pollUntil, this only sleeps and checks, so device rows advance only if another thread
// polls them.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace qvtest
