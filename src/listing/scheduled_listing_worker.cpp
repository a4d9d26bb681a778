/*
 * A job runs outside the lock, which is held just to append or swap results, so takeDone never
 * waits for a running listing.
 */
#include "listing/scheduled_listing_worker.h"

void ScheduledListingWorker::queue(std::function<ScheduledRunDone()> job) {
    jobs_.queue([this, job = std::move(job)] {
        const ScheduledRunDone done = job();
        std::lock_guard lock(mutex_);
        done_.push_back(done);
    });
}

std::vector<ScheduledRunDone> ScheduledListingWorker::takeDone() {
    std::lock_guard lock(mutex_);
    std::vector<ScheduledRunDone> out;
    out.swap(done_);
    return out;
}
