#pragma once
// The results store of one event as every caller sees it: the finish order (record numbers
// by place) and the times (hundredths), each 1-based with its count. In QVServer the event
// (LocalEventResults) keeps them as one list of places (racedb/place_list.h) under its own
// lock; QVClient's event derives from it and overrides these operations to forward each one to
// the server. Window code, listings,
// devices and the client reach results only through these operations, and treat every call
// as one that can fail or be slow.
//
// Who uses it: windows (results editor, race figures), listings, device decoders storing reads
// and the server's results requests, on an event found through raceEvents() (race_events.h).
//
// Words: a place is a slot of the event's list, from 1 (the runner and the time of place p); a
// row is a place counted from 0 (the editor's rows, the range copies, findBib); a rank is where
// a runner comes in the results (computePlace and its siblings).

#include <array>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class EventResults;

class ResultsStore {
public:
    virtual ~ResultsStore() = default;

    // Counts and capacity.
    virtual int getN_bibs() = 0;
    virtual int getN_times() = 0;
    // True when set; false when refused (out of range, or by the server).
    virtual bool setN_bibs(int n, bool mark) = 0;
    virtual bool setN_times(int n, bool mark) = 0;
    virtual int getAllocatedMemorySize() = 0;
    virtual int AllocateNewMemorySize(int n) = 0;
    virtual void SetAllocatedMemorySize(int n) = 0;

    // One entry.
    virtual int getFin(int place) = 0;
    virtual int getTime(int place) = 0;
    // The bib text of the record at a place; false when the place is out of range.
    virtual bool getBib(int place, std::string& bib) = 0;

    // Changes. Result codes as kResultsOk, kResults... in results_store.h; kResultsNotDone
    // when the server refused the change or could not be reached. A runner the race does not
    // hold (the results editor's placeholder -1 aside) or a negative time is refused with
    // kResultsNotHeld (insertFin: true; didFinish, whose read may replace the runner's time,
    // refuses the placeholder too; storeEntry: Failed), the reason in the log
    // (racedb/read_limits.h).
    virtual int setFin(int record) = 0;
    virtual int setFin(int place, int record) = 0;
    // False when done, true when refused.
    virtual bool insertFin(int place, int record) = 0;
    // True when deleted; false when the place is out of range or the change was not made.
    virtual bool deleteFin(int place) = 0;
    virtual int setTime(int time) = 0;
    virtual int setTime(int place, int time) = 0;
    virtual int insertTime(int place, int time) = 0;
    virtual bool deleteTime(int place) = 0;

    // Reads of a runner.
    virtual int didFinish(int record, int time) = 0;
    virtual int getLaps(int record) = 0;
    virtual int getLapsDiff(int record, int time) = 0;
    virtual int findFin(int record) = 0;
    virtual int findLastFin(int record) = 0;
    // The row of the next place after row `from` (round the list) whose runner's key in the
    // field's search area is the text; -1 when none.
    virtual int findBib(int from, int field, const std::string& text) = 0;

    // Range copies of rows i1 .. i2-1 (row r is place r + 1); nullopt when refused.
    virtual std::optional<std::string> getBibsInNewlyAllocatedArray(int i1, int i2) = 0;
    virtual std::optional<std::vector<int>> getFinsInNewlyAllocatedArray(int i1, int i2) = 0;
    virtual std::optional<std::vector<int>> getTimesInNewlyAllocatedArray(int i1, int i2) = 0;
    virtual std::optional<std::vector<int>> getSelectTimesInNewlyAllocatedArray(int i1, int i2) = 0;
    // The keys of the records at places i1+1 .. i2 in a field's search area (QVClient only).
    virtual std::optional<std::string> getAllSearchData(int field, int i1, int i2) = 0;
    // The keys of one record in the search areas after the first (QVClient only).
    virtual void setupSearchField(int record, int count) = 0;
    // Rebuilds the per-record places (0 when absent) and returns them.
    virtual std::vector<int> getSelectIndex() = 0;

    // Change detection: remembers the counts; 1 (and remembers) when a count changed,
    // 0 when not, 2 when the counts could not be read.
    virtual void fetchCounts() = 0;
    virtual int countsChanged() = 0;

    // The event's result files. Each returns false when done, true when it failed.
    virtual bool load() = 0;
    virtual bool loadBibs() = 0;
    virtual bool loadTimes() = 0;
    virtual bool save() = 0;
    virtual bool saveBibs() = 0;
    virtual bool saveTimes() = 0;

    // Ranks, laps and order. A runner's rank among the event's runners (or his division's, with
    // a field), 0 when he has none, and how many are ranked.
    virtual int computePlace(int record, int field, int& count) = 0;
    virtual int computePlaceNet(int record, int field, int& count) = 0;
    virtual int computePlaceWaves(int record, const std::string& startEvent, int field, int& count) = 0;
    virtual int averageLap(int record) = 0;
    virtual int fastestLap(int record) = 0;
    virtual int lastLap(int record) = 0;
    virtual int sortByTime() = 0;
    virtual int sortByBib() = 0;

    // A derived event owned by the caller: a copy of this event (no second, no combine), all
    // events combined, or this event plus or minus the second event's times per runner.
    virtual std::unique_ptr<EventResults> deriveEvent(EventResults* second, bool combine, bool plus) = 0;

    // A device read as one step, so that reads stored at once from several places are neither
    // paired wrongly, lost nor stored twice. Finish: unless the runner (record 0 excepted)
    // already has a read that counts (didFinish), the time and the runner are appended
    // together; Lap: both appended (the lap check was made); TimeOnly, RunnerOnly: the one;
    // Placed (a FinishLynx line): unless the runner already has a place, whose time stays as it
    // is, the time and then the runner are appended (the runner only once its time is).
    // QVClient's event hands the read to the link's read queue (Queued).
    //
    // A read that carries its runner and its time (Finish, Lap, Placed) is stored at one place
    // of both lists, whatever places wait for their other half: a runner whose own place waits
    // for a time gets the read's time there (not in a laps event); places that hold a runner
    // and wait for a time keep waiting (their time 0, "no time") and the read goes after them;
    // times that wait for a runner stay after the read, still waiting. A TimeOnly read fills
    // the first place that waits for a time; a RunnerOnly read pairs with the first time that
    // waits for a runner, as before.
    //
    // A bib line's runner whose place a read of his own fills (while it waits for a push-button
    // time) keeps that read's time; the push-button time that then comes for him in turn is
    // used up there (Unused), written to IgnoredRawChipReads.txt with its reason, and never goes
    // to the next runner.
    enum class ReadKind { Finish = 0, Lap = 1, TimeOnly = 2, RunnerOnly = 3, Placed = 4 };
    enum class ReadStore { Ok, Duplicate, Failed, Queued, Unused };
    [[nodiscard]] virtual ReadStore storeRead(ReadKind kind, int record, int time) = 0;

    // The places that hold a runner and wait for a time (none stored yet, or 0): how many, the
    // first and the last of them (0: none), how many places after the first have a time (reads
    // that went past it), and how many places hold a time (a waiting place's 0 is none). Of
    // those waiting within the times, the ones whose 0 an older program wrote (the result files
    // held it when they were last read, without a .PLC that describes them): how many, and the
    // first kOlderZerosNamed of them (0: none). nullopt when it could not be read.
    struct TimeWaits {
        static constexpr int kOlderZerosNamed = 8;
        int places = 0;
        int first = 0;
        int passed = 0;
        int last = 0;
        int timed = 0;
        int olderZeros = 0;
        std::array<int, kOlderZerosNamed> olderZeroPlaces{};
    };
    virtual std::optional<TimeWaits> timeWaits() = 0;

    // An entry typed in the results editor, stored in one step as the timer meant it, however
    // many reads and other desks' changes came since the editor last looked.
    //  - End (typed on the end row): after whatever has arrived. A runner goes after the last
    //    finisher (pairing with the first time that waits for one); a time fills the first place
    //    that waits for a time, else goes after the last time; a runner and a time go together
    //    at the first place that lacks either, each list continuing there moved down one. The
    //    row above the end row as the timer saw it (place, seenRecord, seenTime; place 0: none)
    //    must still stand there, or further down where reads came before it: its runner, and
    //    its time unless it had none yet; otherwise nothing is stored (Moved).
    //  - Insert, Replace (typed at a place, or in a cell): at the place the timer saw, which must
    //    still hold the runner and the time seen there (no time and 0 are both "no time");
    //    otherwise nothing is stored (Moved). Each part goes in before the entry there (Insert)
    //    or over it (Replace), or after the end of its list when the place is just past it. A
    //    time alone at a place whose runner waits for a time fills that place.
    // A runner who has a place already is not stored twice (Duplicate, with that place), unless
    // the event allows laps, the runner is the unregistered one, or the entry replaces that
    // very place. Nothing is stored unless every part fits (TimesFull, FinishersFull).
    enum class EntryWhere { End = 0, Insert = 1, Replace = 2 };
    struct EditorEntry {
        EntryWhere where = EntryWhere::End;
        std::optional<int> record;  // the runner it stores, if any
        std::optional<int> time;    // the time it stores, if any
        int place = 0;              // Insert, Replace: the place as the timer saw it; End: the row above
        // What the timer saw at that place: its runner and its time; none past the list.
        std::optional<int> seenRecord, seenTime;
    };
    // SplitsPair: it would part a runner from the time of his own read (place: where).
    enum class EntryStatus { Ok, Moved, Duplicate, TimesFull, FinishersFull, SplitsPair, Failed };
    struct EntryStored {
        EntryStatus status = EntryStatus::Failed;
        int place = 0;      // Ok: the place it went to; Duplicate: the runner's place; Moved: the place named
        int finishers = 0;  // the counts once it was stored (or refused), from that one moment
        int times = 0;
        int finishersMoved = 0;  // the finishers and times after it that moved down one place
        int timesMoved = 0;
    };
    // Failed: the server refused the request or could not be reached.
    [[nodiscard]] virtual EntryStored storeEntry(const EditorEntry& entry) = 0;

    // A block command of the results editor ("@" line), Alt+Up or Alt+Down, or a repair of the
    // automatic alignment, made in one step under the event's lock: all of it or nothing.
    // The numbers are as the timer typed them; the event bounds them by its counts at that
    // moment as the commands say (a command outside them changes nothing). `lists` names the
    // lists of a command that goes by the editor's mode (kPlaceRunners, kPlaceTimes or both:
    // F5, where whole places move with their marks).
    //  - Reverse x a, Swap x a: the runners of places x .. a put in reverse order, or of x and a
    //    exchanged, in every mode;
    //  - Move x a b: places x .. a moved to end at b (b after a) or start at b (b before x);
    //  - Delete x a: places x .. a (a = 0: x alone) taken out;
    //  - AddTimes time a b: `time` (signed) added to the times a .. b (a 0: 1; b 0 or past the
    //    times: the last), none made up for a place that waits, none at all where one would go
    //    below 0 (NegativeTime, `place` the first such); SetTimes time a b: those times
    //    set to `time` (a clamped to the times; b below 1 or past them: the last);
    //  - ExchangeDown x, ExchangeUp x: Alt+Down and Alt+Up on the cursor row x (0 the first);
    //  - InsertTimes x b time: b times of `time` just past the time of place x; InsertRunners
    //    x b: b unregistered runners (record 0) put in at place x.
    // In F5 whole places move and go; elsewhere a change of one list is refused where a
    // runner or a time of a place whose two came from one read would move off its partner
    // (SplitsPair, `place` that place), never for a place it leaves where it is.
    // `seen`: what the timer saw at the places the change names (blockNamedPlaces), in that
    // order; each must still hold that runner and time (none past a list; no time and 0 are
    // both "no time"), else nothing changes (Moved, `place` the first that changed).
    enum class BlockKind {
        Reverse = 0,
        Swap = 1,
        Move = 2,
        Delete = 3,
        AddTimes = 4,
        SetTimes = 5,
        ExchangeDown = 6,
        ExchangeUp = 7,
        InsertTimes = 8,
        InsertRunners = 9,
    };
    struct SeenPlace {
        std::optional<int> record, time;
        bool operator==(const SeenPlace&) const = default;
    };
    struct BlockChange {
        BlockKind kind = BlockKind::Reverse;
        unsigned lists = 0;
        int x = 0, a = 0, b = 0;
        int time = 0;
        std::optional<std::vector<SeenPlace>> seen;
    };
    // Full: no room for what InsertTimes or InsertRunners adds. Failed: the server refused the
    // request or could not be reached. NegativeTime: AddTimes would make the time of `place`
    // negative (none of the times changes).
    enum class BlockStatus { Ok = 0, Moved = 1, SplitsPair = 2, Full = 3, Failed = 4, NegativeTime = 5 };
    struct BlockDone {
        BlockStatus status = BlockStatus::Failed;
        int place = 0;
        // ExchangeDown, ExchangeUp: the cursor goes with the row (false: nothing moved, or the
        // runners alone moved down where the times end, as Alt+Down does).
        bool follows = false;
        // SplitsPair: F5 (Nos & Times) makes the same command with whole places.
        bool wholeInF5 = false;
    };
    [[nodiscard]] virtual BlockDone changeBlock(const BlockChange& change) = 0;

    // The results editor's deletes, erases and placeholders, each resolved in one step from
    // what the timer saw, however many reads and other desks' changes came since (a box may
    // have been up):
    //  - Delete (F2): the halves of the place (both: the whole place), which must still hold
    //    the runner and the time seen there. A runner whose place waits for a time goes with
    //    his whole place (whole), as deleteFin takes him.
    //  - EraseFrom (Alt+F2): the runners and/or the times from the place on; the place must
    //    hold what was seen and the counts be those shown (seenFinishers, seenTimes), so that
    //    nothing that arrived since is erased unseen.
    //  - InsertPlaceholder (Ctrl+Enter): the editor's placeholder (-1) put in before the place
    //    as seen: a place of its own for both halves, else as insertFin or insertTime put it.
    //  - RemovePlaceholder: the placeholder put in at the place taken out again wherever others
    //    moved it since (the -1 nearest that place), and nothing else; Ok with place 0 when
    //    none is left. A time's placeholder before a together place leaves the runner before
    //    that place waiting for his time. A workstation takes out only an insertion of its own
    //    (none once its lost link took it out: racedb/desk_insertions.h).
    //  - PutBack (Ctrl+Z): what a Delete took (seenRecord, seenTime; halves: both for a whole
    //    place, with `marks`, else the runner or the time alone) put back between the neighbours
    //    it had then in the lists it changed: `before` just before it (none in that list: it was
    //    the first), `after` just after it (none: it was the last; what came at the end since
    //    goes after it). A neighbour's time that was none yet (0) may have come since, a
    //    whole place's runner too. Where several places fit, the nearest to `place` (where it
    //    was deleted); where none does, nothing is put back (Moved, place: `place`). A time
    //    alone that would move a together place's time goes back where a runner before that
    //    place waits for his time: the times between move down one into his place.
    // Moved: the place no longer holds what was seen (place: the place named); SplitsPair: a
    // change of one list would part a together place (place: that place); FinishersFull,
    // TimesFull: no room; Failed: refused as out of range, or the server could not be reached.
    enum class EditKind { Delete = 0, EraseFrom = 1, InsertPlaceholder = 2, RemovePlaceholder = 3, PutBack = 4 };
    struct EditorEdit {
        EditKind kind = EditKind::Delete;
        int place = 0;
        unsigned halves = 0;                      // kPlaceRunners, kPlaceTimes or both
        std::optional<int> seenRecord, seenTime;  // none: the place lay past that list
        int seenFinishers = 0, seenTimes = 0;     // EraseFrom: the counts shown
        unsigned marks = 0;                       // PutBack: the marks the delete answered
        SeenPlace before, after;                  // PutBack: its neighbours when it was deleted
    };
    struct EditDone {
        EntryStatus status = EntryStatus::Failed;
        int place = 0;                // Ok: the place changed (0: none); else as above
        int finishers = 0, times = 0; // the counts afterwards, from that one moment
        bool whole = false;           // Delete: the whole place went
        unsigned marks = 0;           // Delete: the marks of the place that went
    };
    [[nodiscard]] virtual EditDone editPlaces(const EditorEdit& edit) = 0;

    // ---- Places ----
    // A place is a runner (or none yet), a time (or none yet) and its marks: whether the two
    // came together from one read (kPlaceTogether: a Finish, Lap or Placed read, a runner's read
    // filling his waiting place, an entry typed with both), whether the runner came alone and
    // pairs in order with the push-button times (kPlaceBibLine: a bib line, a bib typed alone),
    // and whether his push-button time is still owed (kPlaceTimeOwed). A corrected place keeps
    // its marks. In a start event a time of 0 is a start at the gun, not "no time", unless a read
    // went past the place while it waited (kPlaceTimeWaits). No change
    // of one list parts a together pair; a refusal names only a together place whose runner or
    // time the change would really move, never one it leaves where it is:
    // - insertFin where a together place follows inserts a place of its own, waiting for a
    //   time (the later places move down with their times);
    // - deleteFin of a place that waits for a time deletes the whole place;
    // - insertFin, deleteFin, insertTime, deleteTime that would move a runner or a time of a
    //   together place off its partner, and setFin of a together place's runner, are refused
    //   (false, true or kResultsSplitsPair as each reports a refusal);
    // - a cut of one list (setN_bibs, setN_times) past a together place cuts both lists there.
    // Places whose halves came apart (a push button and a bib line) pair in order as before.
    //
    // The whole place at `place` (1 .. the finishers + 1): the runner and the time (0: none,
    // the place waits for one) with its flags (kPlace...); the later places move down whole.
    virtual int insertPlace(int place, int record, int time, unsigned flags) = 0;
    // The runner and the time of a place (1 .. the finishers) replaced at once.
    virtual int setPlace(int place, int record, int time, unsigned flags) = 0;
    // Deletes the whole place; `record` is the runner the caller saw there (kAnyRunner: any):
    // kResultsMoved when another runner stands there now.
    virtual int deletePlace(int place, int record) = 0;
    // Exchanges the runners (kPlaceRunners), the times (kPlaceTimes) or both of two places;
    // kResultsSplitsPair when one half of a together place would move alone (the places
    // between the two stay where they are). A runner takes his bib-line mark along.
    virtual int swapPlaces(int a, int b, unsigned halves) = 0;
    // The first together place from `from` on (0: none; -1: it could not be read).
    virtual int firstTogether(int from) = 0;
    // The flags of one place (0 outside the places; -1: it could not be read).
    virtual int placeFlags(int place) = 0;
};

// Flags of a place.
inline constexpr unsigned kPlaceTogether = 0x01;  // its runner and time came from one read
inline constexpr unsigned kPlaceBibLine = 0x02;   // its runner came alone: a bib line, a bib typed alone
inline constexpr unsigned kPlaceTimeOwed = 0x04;  // a push-button time is still to come for it
// In a start event, where a time of 0 is a start at the gun: this place's 0 is no time yet (a
// read went past the place while its runner waited).
inline constexpr unsigned kPlaceTimeWaits = 0x08;
inline constexpr unsigned kPlaceFlagsKnown = kPlaceTogether | kPlaceBibLine | kPlaceTimeOwed | kPlaceTimeWaits;

// The results editor's placeholder (Ctrl+Enter) in the finish order or the times: an
// insertion's runner or time still to be typed.
inline constexpr int kPlaceholderEntry = -1;

// Halves of a place (swapPlaces).
inline constexpr unsigned kPlaceRunners = 0x01;
inline constexpr unsigned kPlaceTimes = 0x02;

// The places a block change names, whose runner and time the timer saw (BlockChange::seen):
// Reverse, Swap x and a; Move x, a and b; Delete x and a (x when a is 0); ExchangeDown the
// rows' places x + 1 and x + 2, ExchangeUp x and x + 1; InsertTimes, InsertRunners x; none
// below place 1, none for the times' values (AddTimes, SetTimes).
std::vector<int> blockNamedPlaces(const ResultsStore::BlockChange& change);

// Any runner at the place (deletePlace).
inline constexpr int kAnyRunner = -2147483647 - 1;
