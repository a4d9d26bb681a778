#pragma once
// EventResults: one event of the open race (a start, split or finish point of one distance) with
// its definition and its results store. The events form the singly linked list eventList,
// in the order of the events file.
//
// The finish order and the times are 1-based int arrays with the count in element 0, both
// sized allocatedSize + 1 while they exist. Every operation on them holds the event's own
// re-entrant lock; the definition members are changed only by the UI thread.
//
// EventResults' files: results_store.cpp (the list of events, counts, entries, changes,
// runner reads, range copies), result_files.cpp (load and save of the result files),
// places.cpp (places), lap_statistics.cpp (laps), combined_events.cpp (derived events and
// sorts).

#include "core/line_list.h"
#include "racedb/finish_places.h"
#include "racedb/results_store_interface.h"

#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Result codes of the store's operations.
inline constexpr int kResultsOk = 0;
inline constexpr int kResultsCountsDiffer = -105001;  // sort refused: the counts differ
inline constexpr int kResultsEmpty = -105002;         // sort refused: no entries
inline constexpr int kResultsOutOfRange = -105003;    // position out of the allowed range
inline constexpr int kResultsFull = -105004;          // no room at the requested position
inline constexpr int kResultsBadCapacity = -105005;   // capacity outside 1 .. kMaxResultsCapacity
inline constexpr int kResultsNotDone = -105006;       // the server refused the change or was not reached

inline constexpr int kMaxResultsCapacity = 214748300;

// Bits of EventResults::changed.
inline constexpr unsigned kFinishOrderChanged = 0x01;
inline constexpr unsigned kTimesChanged = 0x02;

// Bits of EventResults::flags.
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

class EventResults : public ResultsStore {
public:
    // An empty event with the defaults, no name and no arrays.
    EventResults();
    // The same with a name.
    explicit EventResults(const std::string& name);
    // Defaults and arrays for `number` entries (10 when number < 1).
    EventResults(const std::string& name, int number);
    // A derived event: a copy, a combination of all events, or a sum or difference.
    EventResults(EventResults* source, EventResults* second, bool combine, bool plus);
    ~EventResults() override;
    EventResults(const EventResults&) = delete;
    EventResults& operator=(const EventResults&) = delete;

    void setDefaults();
    // Copies the definition of another event (not its arrays, capacity or select index).
    void copyDefinition(const EventResults& source);

    // From this event on, the first event whose name equals the text without case.
    EventResults* findByName(const std::string& name);
    // The first select event after this one, or null.
    EventResults* nextSelectEvent();

    bool numberDefault() const { return flags & kNumberDefault; }
    bool selectTiming() const { return flags & kSelectTiming; }
    bool editorOpen() const { return flags & kEditorOpen; }
    void setFlag(unsigned bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    // ---- Results operations ----
    int getN_bibs() override;
    int getN_times() override;
    bool setN_bibs(int n, bool mark) override;
    bool setN_times(int n, bool mark) override;
    int getAllocatedMemorySize() override;
    int AllocateNewMemorySize(int n) override;
    void SetAllocatedMemorySize(int n) override;

    int getFin(int place) override;
    int getTime(int index) override;
    bool getBib(int place, std::string& bib) override;

    int setFin(int record) override;
    int setFin(int place, int record) override;
    bool insertFin(int place, int record) override;
    bool deleteFin(int place) override;
    int setTime(int time) override;
    int setTime(int index, int time) override;
    int insertTime(int index, int time) override;
    bool deleteTime(int index) override;

    int didFinish(int record, int time) override;
    int getLaps(int record) override;
    int getLapsDiff(int record, int time) override;
    int findFin(int record) override;
    int findLastFin(int record) override;
    int findBib(int from, int field, const std::string& text) override;

    std::optional<std::string> getBibsInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getFinsInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getTimesInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::vector<int>> getSelectTimesInNewlyAllocatedArray(int i1, int i2) override;
    std::optional<std::string> getAllSearchData(int field, int i1, int i2) override;
    void setupSearchField(int record, int count) override;
    std::vector<int> getSelectIndex() override;

    void fetchCounts() override;
    int countsChanged() override;

    // Result files (result_files.cpp).
    bool load() override;
    bool loadBibs() override;
    bool loadTimes() override;
    bool save() override;
    bool saveBibs() override;
    bool saveTimes() override;

    // Places (places.cpp) and laps (lap_statistics.cpp).
    int computePlace(int record, int field, int& count) override;
    int computePlaceNet(int record, int field, int& count) override;
    int computePlaceWaves(int record, const std::string& startEvent, int field, int& count) override;
    int averageLap(int record) override;
    int fastestLap(int record) override;
    int lastLap(int record) override;

    // Sorts and derived events (combined_events.cpp).
    int sortByTime() override;
    int sortByBib() override;
    std::unique_ptr<EventResults> deriveEvent(EventResults* second, bool combine, bool plus) override;
    // Under the event's lock (results_read_store.cpp).
    ReadStore storeRead(ReadKind kind, int record, int time) override;
    // storeRead of a FinishLynx line, under the event's lock (results_read_store.cpp).
    ReadStore storePlacedRead(int record, int time);

    // ---- Definition ----
    void* editorWindow = nullptr;  // the results editor's window open on this event (window side)
    mutable std::recursive_mutex mutex;
    EventResults* next = nullptr;         // next event of eventList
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

private:
    // Puts places 1..n into the given order of old places (finish entries and times together);
    // the caller holds the lock.
    void reorderEntries(const std::vector<int>& order);
    friend struct ResultsAccess;

    bool hasFinishOrder() const { return !finorder.empty(); }
    bool hasTimes() const { return !timing.empty(); }
    int finCount() const { return finorder.empty() ? 0 : finorder[0]; }
    int timeCount() const { return timing.empty() ? 0 : timing[0]; }
    // The time stored at an index (within the array, whatever the count), else 0.
    int timeAt(int index) const { return index >= 0 && index < static_cast<int>(timing.size()) ? timing[index] : 0; }
    // Creates missing arrays for a write; false when they still do not exist.
    bool ensureArrays(const char* method, bool finishOrder);
    // The lap window in hundredths.
    int lapWindow() const;
    // The record's last place in the finish order (0 when none) and its place before `place`;
    // the caller holds the lock.
    int lastPlaceOf(int record);
    int previousPlaceOf(int record, int place);

    std::vector<int> finorder;      // element 0: finishers; element i: record number at place i
    std::vector<int> timing;        // element 0: times; element i: the i-th time
    int allocatedSize = 0;          // capacity of both arrays (entries after element 0)
    FinishPlaces places_;           // the places of each record, while the order is unchanged
};

// Direct access to an event's arrays for the engine's own result-file, derived-event and
// simulator code. Callers hold the event's lock.
struct ResultsAccess {
    // The caller may change the order: the event forgets the places of its records.
    static std::vector<int>& finorder(EventResults& e) {
        e.places_.forget();
        return e.finorder;
    }
    static std::vector<int>& timing(EventResults& e) { return e.timing; }
    static int& allocatedSize(EventResults& e) { return e.allocatedSize; }
};

// The head of the events of the open race, in events-file order; null while no race is open.
// Only the UI thread changes the list. Code outside the race database reaches the events
// through raceEvents() (race_events.h).
extern EventResults* eventList;

// The installed events' (raceEvents()) event whose name equals the text without case, or null.
EventResults* findResdefByName(const std::string& name);
// The n-th (from 1) event of eventList that is no select event, or null.
EventResults* findResdefByNumber(int n);

// True when the two names are equal without case.
bool sameEventName(const std::string& a, const std::string& b);
// False for a name that would reach outside the race folder when it names files: one holding
// a path separator or "..".
bool isSafeEventName(const std::string& name);
