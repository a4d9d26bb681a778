#include "timing/held_reads.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/read_journal.h"
#include "timing/device_log.h"

#include <algorithm>
#include <strings.h>

void HeldReads::hold(HeldRead read) {
    reads_.push_back(std::move(read));
    journalCarryChanged();
}

void HeldReads::holdFirst(std::vector<HeldRead> reads) {
    if (reads.empty()) return;
    reads_.insert(reads_.begin(), std::make_move_iterator(reads.begin()), std::make_move_iterator(reads.end()));
    journalCarryChanged();
}

bool HeldReads::placesWaiting() const {
    return std::any_of(reads_.begin(), reads_.end(), [](const HeldRead& r) { return r.kind != HeldRead::Kind::Chip; });
}

std::vector<HeldRead> HeldReads::takeAnswered(bool lookups) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<HeldRead> answered;
    std::deque<HeldRead> waiting;
    bool placeStays = false;
    for (HeldRead& r : reads_) {
        const bool place = r.kind != HeldRead::Kind::Chip;
        const bool lookupWaits = r.lookupFailed && (!lookups || r.retryAt > now);
        const bool stays =
            lookupWaits || questionOpen(r.location) || chipQuestionOpen(r.chip) || (place && placeStays);
        placeStays |= place && stays;
        if (stays) waiting.push_back(std::move(r));
        else answered.push_back(std::move(r));
    }
    reads_ = std::move(waiting);
    if (!answered.empty()) journalCarryChanged();
    return answered;
}

std::vector<HeldRead> HeldReads::takeAll() {
    std::vector<HeldRead> all(std::make_move_iterator(reads_.begin()), std::make_move_iterator(reads_.end()));
    reads_.clear();
    if (!all.empty()) journalCarryChanged();
    return all;
}

std::vector<HeldRead> HeldReads::takeOfLocation(const std::string& location) {
    std::vector<HeldRead> taken;
    std::deque<HeldRead> kept;
    for (HeldRead& r : reads_) {
        if (strcasecmp(r.where.c_str(), location.c_str()) == 0) taken.push_back(std::move(r));
        else kept.push_back(std::move(r));
    }
    reads_ = std::move(kept);
    if (!taken.empty()) journalCarryChanged();
    return taken;
}

void holdForLookup(HeldRead& r, HeldReads& held, const char* why) {
    if (!r.lookupFailed) {
        DEVICE_LOG(LOG_WARNING, QV_HERE, "The read `" + r.raw + "' waits to be looked up again: " + why);
        r.lookupFailed = true;
        r.race = openRaceKey();
    }
    r.retryAt = std::chrono::steady_clock::now() + kLookupRetry;
    held.hold(std::move(r));
}
