#pragma once
// The listings the Listing window schedules on the main timer: timed runs at an interval,
// incremental prints of an event's new finishers and incremental uploads of them to the online
// results service. The main loop checks them every 50 ticks on the UI thread and hands the
// runs that are due to a worker, so the tick never waits for a listing or the network; the
// window toggles them and shows the listings that have one flashing.

#include "listing/scheduled_listing_worker.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class EventResults;
struct PrtCtl;

struct AutoRunListing {
    explicit AutoRunListing(const std::string& file);

    std::string listingName;  // without folder
    int outputKind = 0;       // of a live upload: 13 Pellmark, 7 the results service
    int interval = 0;         // seconds between timed runs
    int64_t nextRun = 0;      // Unix seconds
    EventResults* event = nullptr;
    int handledCount = 0;  // finishers already printed or sent
    int carriedCount = 0;  // result rows of the earlier runs, handed to each run and back
    bool liveUpload = false;
    bool partialPrint = false;
    bool timedRun = false;
    uint64_t id = 0;       // the entry's own number, for the runs it handed to the worker
    bool running = false;  // a run of the entry is queued or running
};

// What a run of a scheduled listing gives back: the result rows it counted (its place
// offset) and the file it wrote its output to. A run's own output file goes with the last
// copy of its result, after the upload has read it.
struct ScheduledRun {
    ScheduledRun(int places = 0) : placesDone(places) {}  // NOLINT: a count alone is a run
    ScheduledRun(int places, std::string output, std::shared_ptr<const void> ownFile = nullptr)
        : placesDone(places), document(std::move(output)), ownOutput(std::move(ownFile)) {}
    int placesDone = 0;
    std::string document;
    std::shared_ptr<const void> ownOutput;
};

class ScheduledListings {
public:
    // Each toggle takes the listing's entry of that kind out, or adds one and makes it the
    // current entry (true: the caller lets the user choose its interval or event).
    bool toggleTimedRun(const std::string& file);
    bool toggleIncrementalRun(const std::string& file);
    // Only for the online platforms 17 (the results service) and 8 (Pellmark).
    bool toggleIncrementalOnline(const std::string& file, int platform);

    // The choices of the main window's pop-ups for the current entry.
    void setInterval(int seconds);
    void setEvent(EventResults& event);
    // "All" events: the current entry watches the first event, and a copy of it each further
    // event that is not a select event.
    void setAllEvents();

    bool scheduled(const std::string& file) const;
    bool hasTimedRun(const std::string& file) const;
    bool hasPartialPrint(const std::string& file) const;
    bool hasLiveUpload(const std::string& file) const;
    bool empty() const { return entries_.empty(); }
    const std::list<AutoRunListing>& entries() const { return entries_; }
    void clear();

    // Takes back what the finished runs give, then hands the due runs to the worker in
    // order: partial prints, live uploads, timed runs. An entry whose run has not ended yet
    // waits for the next check.
    void runDue();
    // Waits until the worker has ended every run and takes back what they gave; false when
    // the deadline passed first.
    bool waitForRuns(std::chrono::milliseconds deadline);

    // The clock in Unix seconds; the system's unless a test sets its own.
    std::function<int64_t()> clock;
    // Runs a listing file of the race with a print control (or none) and gives back the
    // result rows the run counted (its place offset).
    // Called on the worker.
    std::function<ScheduledRun(const std::string& file, std::unique_ptr<PrtCtl> record)> run;
    // Sends a live upload's output file to the online platform (the entry's output kind, 7
    // or 13): the rows accepted, or -1 when nothing was. Called on the worker.
    std::function<int(const std::string& document, int outputKind)> sendLive;
    // Whether the online results service is signed in (live uploads need it).
    std::function<bool()> signedIn;
    // The current online platform.
    std::function<int()> platform;

private:
    void partialPrint(AutoRunListing& entry);
    void uploadLive(AutoRunListing& entry);
    void runIfDue(AutoRunListing& entry);
    int64_t now() const;
    AutoRunListing* find(const std::string& file, bool AutoRunListing::*flag);
    void remove(const std::string& file, bool AutoRunListing::*flag);
    AutoRunListing& add(const std::string& file);
    void takeBack();
    void dispatch(AutoRunListing& entry, std::function<ScheduledRunDone()> job);

    std::list<AutoRunListing> entries_;
    AutoRunListing* current_ = nullptr;
    bool allEventsExpanded_ = false;
    uint64_t nextId_ = 0;
    std::shared_ptr<ScheduledListingWorker> worker_ = std::make_shared<ScheduledListingWorker>();
};

// The scheduled listings of the program.
ScheduledListings& scheduledListings();
