#pragma once
// The listings the Listing window schedules on the main timer: timed runs at an interval,
// incremental prints of an event's new finishers and incremental uploads of them to the online
// results service. The main loop works through them every 50 ticks on the UI thread; the
// window toggles them and shows the listings that have one flashing.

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

    // Works through the entries in order: partial prints, live uploads, due timed runs.
    void runDue();

    // The clock in Unix seconds; the system's unless a test sets its own.
    std::function<int64_t()> clock;
    // Runs a listing file of the race with a print control (or none) and gives back the
    // result rows the run counted (its place offset).
    std::function<int(const std::string& file, std::unique_ptr<PrtCtl> record)> run;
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

    std::list<AutoRunListing> entries_;
    AutoRunListing* current_ = nullptr;
    bool allEventsExpanded_ = false;
};

// The scheduled listings of the program.
ScheduledListings& scheduledListings();
