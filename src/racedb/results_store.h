#pragma once
// LocalEventResults: the race database's own event (EventResults, event_results.h) with its
// results kept here. The events form the singly linked list eventList, in the order of the
// events file; only the race database walks it (and what must build an event of its own: the
// workstation's event keeps its definition here). Everything else reaches events through
// raceEvents() and the EventResults interface.
//
// The finish order and the times are 1-based int arrays with the count in element 0, both
// sized allocatedSize + 1 while they exist. Every operation on them holds the event's own
// re-entrant lock; the definition members are changed only by the UI thread.
//
// LocalEventResults' files: results_store.cpp (the list of events, counts, entries, changes,
// runner reads, range copies), results_places.cpp (whole places and their flags),
// results_read_store.cpp (device reads), result_files.cpp (load and save of the result files),
// places.cpp (places), lap_statistics.cpp (laps), combined_events.cpp (derived events and
// sorts), results_read_store.cpp (device reads), results_entry_store.cpp (typed entries).

#include "racedb/event_results.h"
#include "racedb/finish_places.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocalEventResults : public EventResults {
public:
    // An empty event with the defaults, no name and no arrays.
    LocalEventResults();
    // The same with a name.
    explicit LocalEventResults(const std::string& name);
    // Defaults and arrays for `number` entries (10 when number < 1).
    LocalEventResults(const std::string& name, int number);
    // A derived event: a copy, a combination of all events, or a sum or difference.
    LocalEventResults(LocalEventResults* source, EventResults* second, bool combine, bool plus);
    ~LocalEventResults() override;

    void setDefaults();
    // Copies the definition of another event (not its arrays, capacity or select index).
    void copyDefinition(const EventResults& source);

    // From this event on, the first event whose name equals the text without case.
    LocalEventResults* findByName(const std::string& name);
    // The first select event after this one, or null.
    LocalEventResults* nextSelectEvent();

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
    void readResults(const std::function<void(const ResultsArrays&, const ResultsArrays&)>& read) override;
    void changeResults(const std::function<void(ResultsArrays&, ResultsArrays&, int&)>& change) override;
    // Under the event's lock (results_read_store.cpp).
    ReadStore storeRead(ReadKind kind, int record, int time) override;
    std::optional<TimeWaits> timeWaits() override;
    // Under the event's lock (results_entry_store.cpp).
    EntryStored storeEntry(const EditorEntry& entry) override;

    // Whole places (results_places.cpp).
    int insertPlace(int place, int record, int time, unsigned flags) override;
    int setPlace(int place, int record, int time, unsigned flags) override;
    int deletePlace(int place, int record) override;
    int swapPlaces(int a, int b, unsigned halves) override;
    int firstTogether(int from) override;
    int placeFlags(int place) override;

    // The event after this one in eventList (null after the last one), and its change. Only
    // the race database builds and walks the list.
    LocalEventResults* next() const { return next_; }
    void setNext(LocalEventResults* event) { next_ = event; }

private:
    // Puts places 1..n into the given order of old places (finish entries and times together);
    // the caller holds the lock.
    void reorderEntries(const std::vector<int>& order);
    // The halves of storeRead (results_read_store.cpp); the caller holds the lock.
    ReadStore storePlacedRead(int record, int time);
    bool waitsForTime(int place) const;
    bool fillWaitingTime(int record, int time);
    ReadStore storePair(int record, int time);
    ReadStore storeTimeOnly(int time);
    // The halves of storeEntry (results_entry_store.cpp); the caller holds the lock.
    bool placeAsSeen(const EditorEntry& entry) const;
    int firstPlaceWaitingForTime() const;
    // A push-button time used up by a place whose runner's own read gave it its time.
    void traceUnusedTime(int place, int time);
    friend struct ResultsAccess;

    // The places' flags (results_places.cpp); the caller holds the lock.
    unsigned flagsAt(int place) const {
        return place >= 1 && place < static_cast<int>(placeFlags_.size()) ? placeFlags_[place] : 0;
    }
    void setFlags(int place, unsigned flags);
    // True when the place holds a runner (a placeholder too) and no time (none stored, or 0).
    bool hasNoTime(int place) const;
    // The first together place from `from` on, 0 when none.
    int togetherFrom(int from) const;
    // Moves the flags of places from..last one place later (down) or earlier (up); the flags
    // of the place left free become 0.
    void shiftFlagsDown(int from, int last);
    void shiftFlagsUp(int from, int last);
    // Clears the flags of the places after `n`.
    void clearFlagsAfter(int n);
    // A one-list change that would part a together place's halves: said in the log.
    void logSplit(const char* method, int place, int together);
    // The whole place inserted or deleted, the caller holding the lock and the checks made.
    int insertWholePlace(int place, int record, int time, unsigned flags);
    void deleteWholePlace(int place);
    // The time and flags of a place whose runner stands: within the times, or past them (the
    // places between then wait for theirs, with no time); a time of 0 is none.
    void putTime(int place, int time, unsigned flags);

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

    // The places: runner, time and flags of place i at index i of the three arrays, changed
    // together by the operations above only.
    std::vector<int> finorder;      // element 0: finishers; element i: record number at place i
    std::vector<int> timing;        // element 0: times; element i: the i-th time
    std::vector<unsigned char> placeFlags_;  // element i: kPlace... of place i (element 0 unused)
    int allocatedSize = 0;                   // capacity of the arrays (entries after element 0)
    FinishPlaces places_;           // the places of each record, while the order is unchanged
    LocalEventResults* next_ = nullptr;  // the next event of eventList
};

// Direct access to an event's arrays for the engine's own result-file, derived-event and
// simulator code.
// Callers hold the event's lock. Every event of the program is a LocalEventResults (only it
// may derive from EventResults; the workstation's event derives from it).
struct ResultsAccess {
    // The caller may change the order: the event forgets the places of its records.
    static std::vector<int>& finorder(EventResults& e) {
        LocalEventResults& local = static_cast<LocalEventResults&>(e);
        local.places_.forget();
        return local.finorder;
    }
    static std::vector<int>& timing(EventResults& e) { return static_cast<LocalEventResults&>(e).timing; }
    // Element i: the flags of place i, sized with the arrays.
    static std::vector<unsigned char>& placeFlags(EventResults& e) {
        return static_cast<LocalEventResults&>(e).placeFlags_;
    }
    static int& allocatedSize(EventResults& e) { return static_cast<LocalEventResults&>(e).allocatedSize; }
};

// The head of the events of the open race, in events-file order; null while no race is open.
// Only the UI thread changes the list. Code outside the race database reaches the events
// through raceEvents() (race_events.h).
extern LocalEventResults* eventList;

// The n-th (from 1) event of eventList that is no select event, or null.
LocalEventResults* findResdefByNumber(int n);
