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

}  // namespace

std::string zeroTimesNoticeText() {
    std::string places;
    int total = 0, events = 0;
    for (EventResults* e : raceEvents().all()) {
        const std::optional<ResultsStore::TimeWaits> waits = e->timeWaits();
        if (!waits) continue;
        // The waiting places within the times hold a 0 there; the others have no time yet.
        const int zeros = std::min(waits->places, e->getN_times() - waits->timed);
        if (zeros <= 0) continue;
        total += zeros;
        if (++events > kEventsNamed) continue;
        places += (places.empty() ? "" : ", ") + e->name +
                  (zeros == 1 ? " place " + std::to_string(waits->first)
                              : " " + std::to_string(zeros) + " places from place " + std::to_string(waits->first));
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
