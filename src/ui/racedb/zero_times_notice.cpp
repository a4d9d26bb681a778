#include "ui/racedb/zero_times_notice.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"

#include <algorithm>

namespace {

// Events named in the notice; the others are counted, so that it stays a line one reads.
constexpr int kEventsNamed = 4;

// "place 12", "places 50 and 104", "places 3, 7, 9, 12, 15, 20, 33, 40 and 5 more": the places
// named, in order.
std::string placesNamed(const ResultsStore::TimeWaits& waits) {
    const int named = std::min(waits.olderZeros, ResultsStore::TimeWaits::kOlderZerosNamed);
    std::string text = waits.olderZeros == 1 ? "place " : "places ";
    for (int i = 0; i < named; ++i) {
        const bool last = i + 1 == named && named == waits.olderZeros;
        text += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(waits.olderZeroPlaces[static_cast<size_t>(i)]);
    }
    if (named < waits.olderZeros) text += " and " + std::to_string(waits.olderZeros - named) + " more";
    return text;
}

}  // namespace

std::string zeroTimesNoticeText() {
    std::string places;
    int total = 0, events = 0;
    for (EventResults* e : raceEvents().all()) {
        const std::optional<ResultsStore::TimeWaits> waits = e->timeWaits();
        if (!waits || waits->olderZeros <= 0) continue;
        total += waits->olderZeros;
        if (++events > kEventsNamed) continue;
        places += (places.empty() ? "" : ", ") + e->name + " " + placesNamed(*waits);
    }
    if (total == 0) return {};
    if (events > kEventsNamed) places += " and " + std::to_string(events - kEventsNamed) + " other events";
    return places + (total == 1 ? " holds" : " hold") +
           " a time of 0 in the result files, \"no time\" as older programs wrote it. Such a place is left as it is "
           "and waits for a time (the status screen counts it as waiting): type its time at its place in the "
           "results editor, or its runner's next read fills it.";
}

void tellZeroTimes() {
    const std::string text = zeroTimesNoticeText();
    if (!text.empty()) NOTICE(LOG_INFO, QV_HERE, "%s", text.c_str());
}
