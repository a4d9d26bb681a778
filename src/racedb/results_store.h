#pragma once
// LocalEventResults: the race database's own event (EventResults, event_results.h) with its
// results kept here. The events form the singly linked list eventList, in the order of the
// events file; only the race database walks it (and what must build an event of its own: the
// workstation's event keeps its definition here). Everything else reaches events through
// raceEvents() and the EventResults interface.
//
// Its results are one list of places (PlaceList, place_list.h): the finish order and the times
// are views of it, and every change is one of the list's operations. Every operation holds the
// event's own re-entrant lock; the definition members are changed only by the UI thread.
//
// LocalEventResults' files: results_store.cpp (the list of events, counts, entries, changes,
// runner reads, range copies), results_places.cpp (whole places and their marks),
// results_read_store.cpp (device reads), results_entry_store.cpp (typed entries),
// results_blocks.cpp (block commands, Alt+Up and Alt+Down, the alignment's repairs),
// results_edit_store.cpp (the editor's deletes, erases and placeholders as the timer saw them,
// the insertions desks left open), places_written.cpp (the places a save writes),
// result_files.cpp (load and save of the result files), runner_ranks.cpp (the ranks of runners),
// lap_statistics.cpp (laps), combined_events.cpp (derived events and sorts).

#include "racedb/event_results.h"
#include "racedb/place_list.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct WrittenPlaces;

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
    int getTime(int place) override;
    bool getBib(int place, std::string& bib) override;

    int setFin(int record) override;
    int setFin(int place, int record) override;
    bool insertFin(int place, int record) override;
    bool deleteFin(int place) override;
    int setTime(int time) override;
    int setTime(int place, int time) override;
    int insertTime(int place, int time) override;
    bool deleteTime(int place) override;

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

    // Ranks (runner_ranks.cpp) and laps (lap_statistics.cpp).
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
    void shiftTimes(int hundredths) override;
    void replaceResults(const std::vector<int>& finishOrder, const std::vector<int>& times) override;
    // Under the event's lock (results_read_store.cpp).
    ReadStore storeRead(ReadKind kind, int record, int time) override;
    std::optional<TimeWaits> timeWaits() override;
    // Under the event's lock (results_entry_store.cpp).
    EntryStored storeEntry(const EditorEntry& entry) override;
    // Under the event's lock (results_blocks.cpp).
    BlockDone changeBlock(const BlockChange& change) override;
    // Under the event's lock (results_edit_store.cpp).
    EditDone editPlaces(const EditorEdit& edit) override;

    // Whole places (results_places.cpp).
    int insertPlace(int place, int record, int time, unsigned flags) override;
    int setPlace(int place, int record, int time, unsigned flags) override;
    int deletePlace(int place, int record) override;
    int swapPlaces(int a, int b, unsigned halves) override;
    int firstTogether(int from) override;
    int placeFlags(int place) override;

    // The places as the result files and the journal's snapshot get them: without the
    // placeholders of insertions still open (places_written.cpp, places_written.h).
    WrittenPlaces writtenPlaces();

    // The insertions the desk (desk_insertions.h) left open here taken out, each as its Esc
    // would take it out; how many.
    int endInsertionsOf(uint64_t desk);

    // The event after this one in eventList (null after the last one), and its change. Only
    // the race database builds and walks the list.
    LocalEventResults* next() const { return next_; }
    void setNext(LocalEventResults* event) { next_ = event; }

    // The event's places, for the race database's own code (result files, derived events, the
    // simulator, interpolation, initialise, the workstation's event): the caller holds the
    // event's lock and changes them only through the list's operations.
    PlaceList& placeList() { return list(); }
    // The runners of the places that waited for a time with a 0 in the result files as they
    // were last read, where no .PLC described those files (an older program's "no time"),
    // sorted; timeWaits names their places while they wait. Under the event's lock.
    std::vector<int> olderZeroRunners;

private:
    // The list, told whether this is a start event (its 0 a start at the gun).
    PlaceList& list() {
        list_.setStartEvent(type == kEventStart);
        return list_;
    }
    // The halves of storeRead (results_read_store.cpp); the caller holds the lock.
    ReadStore storePlacedRead(int record, int time);
    bool fillWaitingTime(int record, int time);
    ReadStore storePair(int record, int time);
    ReadStore storeTimeOnly(int time);
    // The halves of storeEntry (results_entry_store.cpp); the caller holds the lock.
    // True when the place holds the runner and the time seen there (none: past its list; no
    // time stored and 0 are both "no time"); aboveAsSeen: the row above the end row stands
    // there or further down, its time kept unless it had none.
    bool placeAsSeen(int place, const std::optional<int>& record, const std::optional<int>& time);
    bool aboveAsSeen(const EditorEntry& entry);
    // Alt+Up and Alt+Down (results_blocks.cpp); the caller holds the lock.
    BlockDone exchangePlaces(const BlockChange& change);
    // The halves of editPlaces (results_edit_store.cpp); the caller holds the lock.
    EditDone deleteAsSeen(const EditorEdit& edit);
    EditDone eraseAsSeen(const EditorEdit& edit);
    EditDone insertPlaceholder(const EditorEdit& edit);
    EditDone removePlaceholder(const EditorEdit& edit);
    EditDone putBack(const EditorEdit& edit);
    // A desk's insertion: noted open when its placeholder goes in, ended when the desk takes it
    // out or an entry fills it (the desk's own nearest `place`; with anyDesk, where the desk has
    // none, another desk's that the entry filled); false when none was open. QVServer's own
    // windows (desk 0) note none.
    void noteInsertionOpen(unsigned halves, int place);
    bool noteInsertionEnded(int place, bool anyDesk = false);
    // The open insertions from the place on move by `by` places: a placeholder went in or came
    // out above them.
    void shiftOpenInsertions(int from, int by);
    // The place a put-back goes to, between its neighbours as seen (0: none fits).
    int putBackPlace(const EditorEdit& edit);
    // deleteFin's step: the runner of a place taken out, or his whole place when it waits for a
    // time (an editor's placeholder: when it came whole); whole says which.
    PlaceList::Change eraseRunnerOf(int place, bool& whole);
    // A push-button time used up by a place whose runner's own read gave it its time.
    void traceUnusedTime(int place, int time);
    // A one-list change that would part a together place's halves: said in the log.
    void logSplit(const char* method, int place, int together);
    // The runner and the time a change writes (each when there is one), checked as a read's
    // are (read_limits.h; with `placeholder` the editor's -1 is held): kResultsOk, or
    // kResultsNotHeld with the reason logged under the method and kept for the thread.
    int notHeld(const char* method, std::optional<int> record, std::optional<int> time, bool placeholder = true);
    // Creates missing arrays for a write; false when they still do not exist.
    bool ensureArrays(const char* method, bool finishOrder);
    // The lap window in hundredths.
    int lapWindow() const;
    // The record's last place in the finish order (0 when none) and its place before `place`;
    // the caller holds the lock.
    int lastPlaceOf(int record);
    int previousPlaceOf(int record, int place);

    PlaceList list_{changed};            // the places: runner, time and marks of each
    // The insertions desks of the server have open here (desk_insertions.h).
    struct OpenInsertion {
        uint64_t desk;
        unsigned halves;
        int place;  // where it stands: where it went in, moved with the placeholders put in and
                    // taken out above it
    };
    std::vector<OpenInsertion> openInsertions_;
    LocalEventResults* next_ = nullptr;  // the next event of eventList
};

// The race database's own event behind an event of the program (every event is one: only it
// derives from EventResults, and the workstation's event from it).
inline LocalEventResults& localEvent(EventResults& event) { return static_cast<LocalEventResults&>(event); }

// The head of the events of the open race, in events-file order; null while no race is open.
// Only the UI thread changes the list. Code outside the race database reaches the events
// through raceEvents() (race_events.h).
extern LocalEventResults* eventList;

// The n-th (from 1) event of eventList that is no select event, or null.
LocalEventResults* findResdefByNumber(int n);
