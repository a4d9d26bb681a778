/*
 * Keeps a list of scheduled entries and turns the ones that are due into jobs for the worker. The
 * toggles add or remove an entry and the setters then fill in the current one. Each check first
 * takes back finished results, then compares clock and finisher counts to choose new work. A job
 * holds copies of what it needs and the entry's id, not the entry itself, so an entry may be
 * removed while its job is still running.
 */
#include "listing/scheduled_listings.h"

#include "core/message_boxes.h"
#include "listing/listing_online_hooks.h"
#include "listing/prt_ctl.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"

#include <algorithm>
#include <ctime>
#include <strings.h>

ScheduledListings& scheduledListings() {
    static ScheduledListings list;
    return list;
}

// Both kinds of slash count, so "lists/top.lst" and "lists\top.lst" both give "top.lst".
AutoRunListing::AutoRunListing(const std::string& file) {
    size_t slash = file.find_last_of("/\\");
    listingName = slash == std::string::npos ? file : file.substr(slash + 1);
}

int64_t ScheduledListings::now() const { return clock ? clock() : static_cast<int64_t>(std::time(nullptr)); }

// The flag picks the kind of entry, since one listing can have an entry of each kind. Names are
// compared without regard to case, and the file must come without its folder because the stored
// names have none.
AutoRunListing* ScheduledListings::find(const std::string& file, bool AutoRunListing::*flag) {
    for (AutoRunListing& e : entries_) {
        if (e.*flag && ::strcasecmp(e.listingName.c_str(), file.c_str()) == 0) return &e;
    }
    return nullptr;
}

void ScheduledListings::remove(const std::string& file, bool AutoRunListing::*flag) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it).*flag && ::strcasecmp(it->listingName.c_str(), file.c_str()) == 0) {
            // The current entry is forgotten before it is erased, or setInterval and setEvent
            // would write through a dangling pointer.
            if (current_ == &*it) current_ = nullptr;
            entries_.erase(it);
            return;
        }
    }
}

// Ids start at 1 and are not reused, so a late result of a removed entry cannot reach a newer one.
// The list never moves its elements, which keeps current_ and the returned reference valid as
// others are added.
AutoRunListing& ScheduledListings::add(const std::string& file) {
    entries_.emplace_back(file);
    entries_.back().id = ++nextId_;
    current_ = &entries_.back();
    return entries_.back();
}

bool ScheduledListings::toggleTimedRun(const std::string& file) {
    if (find(file, &AutoRunListing::timedRun)) {
        remove(file, &AutoRunListing::timedRun);
        return false;
    }
    add(file).timedRun = true;
    return true;
}

bool ScheduledListings::toggleIncrementalRun(const std::string& file) {
    // Once "All" has spread a listing over its events, the next toggle here empties the whole
    // list, whichever file it names.
    if (!entries_.empty() && allEventsExpanded_) {
        allEventsExpanded_ = false;
        clear();
        return false;
    }
    if (find(file, &AutoRunListing::partialPrint)) {
        remove(file, &AutoRunListing::partialPrint);
        return false;
    }
    add(file).partialPrint = true;
    return true;
}

bool ScheduledListings::toggleIncrementalOnline(const std::string& file, int onlinePlatform) {
    if (onlinePlatform != kPlatformResults && onlinePlatform != kPlatformPellmark) return false;
    if (find(file, &AutoRunListing::liveUpload)) {
        remove(file, &AutoRunListing::liveUpload);
        return false;
    }
    AutoRunListing& entry = add(file);
    entry.liveUpload = true;
    // The kind is fixed when the entry is made; runDue uploads just entries of kind 7 or 13.
    entry.outputKind = onlinePlatform == kPlatformPellmark ? 13 : 7;
    return true;
}

void ScheduledListings::setInterval(int seconds) {
    if (!current_) return;
    current_->interval = seconds;
    // The first run comes one full interval from now: 60 seconds set at 1000 gives 1060.
    current_->nextRun = now() + seconds;
}

void ScheduledListings::setEvent(EventResults& event) {
    if (current_) current_->event = &event;
}

void ScheduledListings::setAllEvents() {
    if (!current_) return;
    // Copied before the loop changes the current entry, so each further event starts from the same
    // flags and counts and differs in event and id.
    AutoRunListing model = *current_;
    bool first = true;
    for (EventResults* e : raceEvents().all()) {
        if (e->select) continue;
        if (first) {
            current_->event = e;
            first = false;
        } else {
            AutoRunListing copy = model;
            copy.event = e;
            copy.id = ++nextId_;
            entries_.push_back(copy);
        }
    }
    allEventsExpanded_ = true;
}

bool ScheduledListings::scheduled(const std::string& file) const {
    for (const AutoRunListing& e : entries_) {
        if (::strcasecmp(e.listingName.c_str(), file.c_str()) == 0) return true;
    }
    return false;
}

bool ScheduledListings::hasTimedRun(const std::string& file) const {
    // The cast is sound because find changes nothing; it is not const just because it returns a
    // pointer that callers may write through.
    return const_cast<ScheduledListings*>(this)->find(file, &AutoRunListing::timedRun) != nullptr;
}
bool ScheduledListings::hasPartialPrint(const std::string& file) const {
    return const_cast<ScheduledListings*>(this)->find(file, &AutoRunListing::partialPrint) != nullptr;
}
bool ScheduledListings::hasLiveUpload(const std::string& file) const {
    return const_cast<ScheduledListings*>(this)->find(file, &AutoRunListing::liveUpload) != nullptr;
}

void ScheduledListings::clear() {
    // A run under way ends on its own; what it gives back finds no entry.
    worker_->dropQueued();
    entries_.clear();
    current_ = nullptr;
}

void ScheduledListings::takeBack() {
    for (const ScheduledRunDone& done : worker_->takeDone()) {
        for (AutoRunListing& e : entries_) {
            if (e.id != done.entry) continue;
            // The entry is freed for its next run even when the counts are not taken; that is how
            // a refused upload gets tried again.
            e.running = false;
            if (done.advance) {
                // The handled count never goes back, so finishers already handled are not taken
                // for new ones.
                e.handledCount = std::max(e.handledCount, done.handledCount);
                e.carriedCount = done.carriedCount;
            }
        }
    }
}

// The job must give back this entry's id: takeBack clears the running flag by it, and until then
// the entry gets no other job.
void ScheduledListings::dispatch(AutoRunListing& entry, std::function<ScheduledRunDone()> job) {
    entry.running = true;
    worker_->queue(std::move(job));
}

void ScheduledListings::runDue() {
    takeBack();
    for (AutoRunListing& entry : entries_) {
        if (entry.running) continue;
        if (entry.partialPrint) partialPrint(entry);
        // Checked again after each kind, because the call before may just have handed over a job.
        if (entry.running) continue;
        if (entry.liveUpload && (entry.outputKind == 7 || entry.outputKind == 13)) uploadLive(entry);
        if (entry.running) continue;
        if (entry.timedRun) runIfDue(entry);
    }
}

bool ScheduledListings::waitForRuns(std::chrono::milliseconds deadline) {
    const bool idle = worker_->waitIdle(deadline);
    takeBack();
    return idle;
}

namespace {

// A finisher counts once both a number and a time are in: 12 numbers and 10 times give 10. This is
// the total so far, not the increase.
int newFinishers(EventResults& event) { return std::min(event.getN_bibs(), event.getN_times()); }

}  // namespace

void ScheduledListings::partialPrint(AutoRunListing& entry) {
    if (!entry.event || !run) return;
    const int n = newFinishers(*entry.event);
    if (n <= entry.handledCount) return;
    // With 10 handled and 14 finishers now, the record asks for the places after 10 up to 14. It
    // is filled here and copied into the job, so later changes to the entry do not move the range.
    PrtCtl record;
    record.placesDone = entry.carriedCount;
    record.selectEvent = entry.event;
    record.placesPrinted = entry.handledCount;
    record.placesUpTo = n;
    record.incremental = true;
    // A failed print is not tried again: the finishers count as handled.
    dispatch(entry, [run = run, file = entry.listingName, record, id = entry.id, n] {
        const ScheduledRun done = run(file, std::make_unique<PrtCtl>(record));
        return ScheduledRunDone{id, true, n, done.placesDone};
    });
}

void ScheduledListings::uploadLive(AutoRunListing& entry) {
    if (!signedIn || !signedIn()) {
        infoBox("Have you logged in?");
        return;
    }
    if (!entry.event || !run) return;
    const int n = newFinishers(*entry.event);
    if (n <= entry.handledCount) return;
    const int onlinePlatform = platform ? platform() : 0;
    PrtCtl record;
    record.json = true;
    record.liveUpload = true;
    record.externalReportTo = onlinePlatform == kPlatformRunSignUp || onlinePlatform == kPlatformResults ? 7 : 13;
    record.selectEvent = entry.event;
    record.placesDone = entry.carriedCount;
    // Only the places after those already sent, so that each finisher goes once.
    record.placesPrinted = entry.handledCount;
    record.placesUpTo = n;
    // One page holds every new finisher: a listing's page size would cut the document while
    // all of them count as handled.
    record.recordsPerPage = std::max(n, 1);
    record.incremental = true;
    // The finishers count as handled only when the service accepted them; otherwise the
    // next check sends them again.
    dispatch(entry, [run = run, send = sendLive, file = entry.listingName, record, id = entry.id, n,
                     kind = entry.outputKind] {
        const ScheduledRun done = run(file, std::make_unique<PrtCtl>(record));
        // The run's result stays alive across the send, because its output file may go with the
        // last copy. Without a send hook the upload counts as refused.
        const int accepted = send ? send(done.document, kind) : -1;
        // Zero accepted rows still advance the counts; a negative answer leaves both as they were.
        // After a refusal at 10 handled, the next check starts again after place 10 and includes
        // whoever has finished since.
        return ScheduledRunDone{id, accepted >= 0, n, done.placesDone};
    });
}

void ScheduledListings::runIfDue(AutoRunListing& entry) {
    const int64_t t = now();
    if (t < entry.nextRun || !run) return;
    // Counted from now rather than from the missed time, so late checks do not pile up runs: due
    // at 1060, seen at 1075 with interval 60, the next is 1135.
    entry.nextRun = t + entry.interval;
    dispatch(entry, [run = run, file = entry.listingName, id = entry.id] {
        (void)run(file, nullptr);
        // A timed run has no print control and leaves the counts alone; its result just frees the
        // entry.
        return ScheduledRunDone{id, false, 0, 0};
    });
}
