#pragma once
// EventResults: one event of the open race (a start, split or finish point of one distance) as
// every caller outside the race database sees it: its definition, its results store (the
// ResultsStore operations), its lock and the results editor it is open in. The events are
// found and walked through raceEvents() (race_events.h). QVServer's events are the race
// database's own (LocalEventResults, results_store.h); QVClient's forward their results to the
// server.
//
// Who uses it: windows, listings, devices, the online services and the server's requests,
// on an event found through raceEvents().

#include "core/line_list.h"
#include "racedb/results_store_interface.h"

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Result codes of the store's operations.
inline constexpr int kResultsOk = 0;
inline constexpr int kResultsCountsDiffer = -105001;  // sort refused: the counts differ
inline constexpr int kResultsEmpty = -105002;         // sort refused: no entries
inline constexpr int kResultsOutOfRange = -105003;    // position out of the allowed range
inline constexpr int kResultsFull = -105004;          // no room at the requested position
inline constexpr int kResultsBadCapacity = -105005;   // capacity outside 1 .. kMaxResultsCapacity
inline constexpr int kResultsNotDone = -105006;       // the server refused the change or was not reached
inline constexpr int kResultsSplitsPair = -105007;    // a runner or time would move off its own read's partner
inline constexpr int kResultsMoved = -105008;         // another runner stands at the place now
inline constexpr int kResultsNotHeld = -105009;       // a runner the race does not hold, or a negative time

inline constexpr int kMaxResultsCapacity = 214748300;

// Bits of EventDefinition::changed.
inline constexpr unsigned kFinishOrderChanged = 0x01;
inline constexpr unsigned kTimesChanged = 0x02;
inline constexpr unsigned kPlacesChanged = 0x04;  // only the places' flags changed
inline constexpr unsigned kResultsChanged = kFinishOrderChanged | kTimesChanged | kPlacesChanged;

// Bits of EventDefinition::flags.
inline constexpr unsigned kNumberDefault = 0x01;  // no explicit number: capacity follows the records
inline constexpr unsigned kSelectTiming = 0x02;   // results editor option "Select timing"
inline constexpr unsigned kEditorOpen = 0x04;     // a results editor is open on the event

// Event types.
inline constexpr int kEventDefault = 0;
inline constexpr int kEventStart = 1;
inline constexpr int kEventSplit = 2;
inline constexpr int kEventFinish = 3;

// Distance units.
inline constexpr int kMeters = 1;
inline constexpr int kKilometers = 2;
inline constexpr int kMiles = 3;

class EventResults;
// The window layer's frame of a results editor; the race database only keeps the pointer.
class ResultsEditorFrame;

// An event's lock: re-entrant, and it knows whether the calling thread holds it.
class EventMutex {
public:
    void lock() {
        mutex_.lock();
        if (depth_++ == 0) owner_.store(std::this_thread::get_id());
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        if (depth_++ == 0) owner_.store(std::this_thread::get_id());
        return true;
    }
    void unlock() {
        if (--depth_ == 0) owner_.store(std::thread::id());
        mutex_.unlock();
    }
    bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // while held
};

// What the events file says about an event, and the results editor's remembered state. The
// definition is changed only by the UI thread; `changed` only under the event's lock.
struct EventDefinition {
    std::string name;                     // unique in the race without case; no blanks
    EventResults* pre_event = nullptr;    // the event whose times the timing rules compare with
    std::string preEventName;             // pre-event name while the events file is read
    std::shared_ptr<LineList> chipFiles;  // chip results files attached to the event
    int time_1 = INT_MIN;                 // time window start; INT_MIN: none
    int time_2 = INT_MAX;                 // time window end; INT_MAX: none
    int mat_1 = 0, mat_2 = 0;             // timing mats (boxes, gators) of the event
    int round = 0;                        // round or pass number, 0 none
    int groupid = 0;                      // MyLaps group id, 0 none
    char box = 0;                         // passive box letter; 0 or blank: none
    int distance = 0;                     // in distance_type units, 0 not given
    int editorLine = 60000;               // the results editor's remembered position
    int editorMode = 1;                   // the results editor's remembered display mode
    unsigned changed = 0;                 // kFinishOrderChanged, kTimesChanged; under the lock
    unsigned char select = 0;             // select event: not counted as an event of the race
    unsigned flags = kNumberDefault;      // kNumberDefault, kSelectTiming, kEditorOpen
    unsigned char laps = 0;               // a runner may finish many times
    int type = kEventDefault;             // start keeps the latest read, others the earliest
    int distance_type = kMeters;
    int lap_difference = 0;  // seconds; 0: the race-wide lap difference
    unsigned char notFoundAdded = 0;
    unsigned char pre_event_none = 0;     // discard a read without a pre-event time
    unsigned char pre_event_earlier = 0;  // discard a read earlier than the pre-event time
    unsigned char pre_event_later = 0;    // discard a read later than the pre-event time
    int ear = 0;                          // ear (PC) number, 0 none
    int ordinal = 0;                      // among the non-select events (older events file)
    int shownFinishers = 0;               // counts remembered by fetchCounts
    int shownTimes = 0;
    unsigned char chipAutoLoad = 0;  // chip files loaded automatically and deleted afterwards
    std::vector<int> selectIndex;    // per record its place, 0 when absent (getSelectIndex)

    bool numberDefault() const { return flags & kNumberDefault; }
    bool selectTiming() const { return flags & kSelectTiming; }
    bool editorOpen() const { return flags & kEditorOpen; }
    void setFlag(unsigned bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

class EventResults : public ResultsStore, public EventDefinition {
public:
    EventResults(const EventResults&) = delete;
    EventResults& operator=(const EventResults&) = delete;

    // Holds the event still for a sequence of operations (re-entrant; every operation takes it
    // too).
    [[nodiscard]] std::unique_lock<EventMutex> hold() const { return std::unique_lock(mutex); }
    // The same not yet taken, for std::lock over several events.
    [[nodiscard]] std::unique_lock<EventMutex> hold(std::defer_lock_t) const {
        return std::unique_lock(mutex, std::defer_lock);
    }

    // The results editor's frame open on this event (window side), null when none.
    ResultsEditorFrame* editorWindow() const { return editorWindow_; }
    void setEditorWindow(ResultsEditorFrame* frame) { editorWindow_ = frame; }

    // The finish order and the times as the race database keeps them (element 0: the count),
    // read under the event's lock in one step: views of the event's places. A listing's
    // combine and the server's whole-store requests read them so.
    using ResultsArrays = std::vector<int>;
    virtual void readResults(
        const std::function<void(const ResultsArrays& finorder, const ResultsArrays& timing)>& read) = 0;
    // A listing's ADD and SUBTRACT: every time the event holds moves by `hundredths` (a place
    // that waits for its time gets none made up), in one step.
    virtual void shiftTimes(int hundredths) = 0;
    // A listing's combine: the finish order and the times set whole (entries 1 .. n each, no
    // count), the capacity growing for them. A place keeps its marks only where it holds the
    // same runner and time as before.
    virtual void replaceResults(const std::vector<int>& finishOrder, const std::vector<int>& times) = 0;

    // Whether the calling thread holds the event.
    bool heldHere() const { return mutex.heldHere(); }

protected:
    mutable EventMutex mutex;

private:
    // Only the race database's event derives from the interface (the workstation's event
    // derives from that one): an event's results are the race database's to keep.
    friend class LocalEventResults;
    EventResults() = default;

    ResultsEditorFrame* editorWindow_ = nullptr;
};

// True when the two names are equal without case.
bool sameEventName(const std::string& a, const std::string& b);
// False for a name that would reach outside the race folder when it names files: one holding
// a path separator or "..".
bool isSafeEventName(const std::string& name);
// The installed events' (raceEvents()) event whose name equals the text without case, or null.
EventResults* findResdefByName(const std::string& name);
