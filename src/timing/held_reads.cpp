#include "timing/held_reads.h"

#include "racedb/read_journal.h"

#include <strings.h>

void HeldReads::hold(HeldRead read) {
    reads_.push_back(std::move(read));
    journalCarryChanged();
}

std::vector<HeldRead> HeldReads::takeAnswered(bool lookups) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<HeldRead> answered;
    std::deque<HeldRead> waiting;
    for (HeldRead& r : reads_) {
        const bool lookupWaits = r.lookupFailed && (!lookups || r.retryAt > now);
        if (lookupWaits || questionOpen(r.location) || chipQuestionOpen(r.chip)) waiting.push_back(std::move(r));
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
