#pragma once
// PlaceList: the places of one event, the one list its results are. A place is a value: a
// runner (or none yet), a time (or none yet) and its marks:
//   kPlaceTogether  its runner and its time came together, from one read or typed as one;
//   kPlaceBibLine   its runner came alone (a device's bib line, a bib typed alone): he pairs in
//                   order with the push-button times;
//   kPlaceTimeOwed  his own read gave the place its time before his push-button time came:
//                   that time is used up here when it comes;
//   kPlaceTimeWaits in a start event, its time of 0 is none yet (below).
// The runners stand at places 1 .. finishers(), the times at places 1 .. timeCount(), as the
// result files keep them: a place past the runners is a time that waits for its runner, one
// past the times a runner that waits for his time. A runner's place that a read goes past
// while it waits gets the time 0, which is none either. In a start event any other 0 is a
// start at the gun: there the places a read went past are marked kPlaceTimeWaits. The row of
// an insertion's placeholder runner (the results editor's -1) that a read goes past gets the
// placeholder as its time: no time is made for it, and the row goes whole with its insertion.
//
// The finish order and the times are views of the list (finishOrder(), times(): element 0 the
// count, element p the runner or the time of place p), read by the result files, listings and
// the server; the result files, the .PLC beside them and the journal's snapshot are how the
// list is written and read back (setAll). Nothing else changes it: every change is one of the
// operations below, and they hold the one rule of places:
//   a place is marked together only while it holds both halves, and no change of one list
//   parts a together place: a one-list change is refused, naming the place, only where a
//   together place's runner or time would move off its partner (or be taken away), never for
//   a place it leaves where it is.
// Whole places move with their marks and are never refused by it. A place's marks follow it:
// a corrected runner keeps his place's marks; a runner moved alone takes his bib-line mark along.
//
// The event (LocalEventResults, results_store.h) holds its lock around every call; the list
// has no lock of its own. Debug builds check the list after every change.
//
// Which operation a change is: a command that moves places as they are (F5's block commands,
// Alt+Up/Down in F5, a sort) is reorder(), one step for the whole command; one that moves only
// the runners or only the times (@SWAP and @REV, the moves of numbers or times mode) is
// reorderRunners() or reorderTimes(), refused with the together place it would part; a time
// put in or taken out alone (alignment's missing and extra times) is insertTime() or
// eraseTime(), the alignment's bandits runners put in alone (insertRunner()); new values of
// times where they stand (@ADD, @SUB, @TIME, interpolation) retime(). A command the seam lacks becomes one operation of the
// event (ResultsStore, results_store_interface.h) that makes its change in one step under the
// event's lock; on a workstation it is one request the server resolves the same way.
//
// Results: kResultsOk, kResultsSplitsPair (`place`: the together place it would part),
// kResultsOutOfRange, kResultsFull. A refused change changes nothing.
//
// Each runner and each time carries a tag of where it came from (place_tags.h), which moves
// with it: a value an operation puts in takes the list's write tag (the read being stored, or
// the timer's edit); a runner or a time corrected where it stands keeps its own unless a read
// writes it; setAll tags what it sets with the write tag, or as given.

#include "racedb/event_results.h"
#include "racedb/finish_places.h"
#include "racedb/place_tags.h"

#include <optional>
#include <span>
#include <vector>

class PlaceList {
public:
    // One place as a value.
    struct Place {
        std::optional<int> runner;  // none: past the runners
        std::optional<int> time;    // none: past the times
        unsigned marks = 0;         // kPlace...
        bool operator==(const Place&) const = default;
        // Whether the place holds entry i of these lists (nothing where a list ends before).
        bool holds(const std::vector<int>& runners, const std::vector<int>& times, size_t i) const {
            return (i < runners.size() ? runner == runners[i] : !runner) && (i < times.size() ? time == times[i] : !time);
        }
    };
    struct Change {
        int code = kResultsOk;
        int place = 0;  // kResultsSplitsPair: the together place the change would part
        bool ok() const { return code == kResultsOk; }
    };
    // Where a time that comes without its runner goes (slotForLoneTime).
    struct LoneTimeSlot {
        int place = 0;      // 0: no place waits; the time waits at the end for its runner
        bool owed = false;  // the place's push-button time was owed: it is used up there
    };

    // The list reports its changes in the event's change bits (kFinishOrderChanged,
    // kTimesChanged, kPlacesChanged).
    explicit PlaceList(unsigned& changed) : changed_(changed) {}
    PlaceList(const PlaceList&) = delete;
    PlaceList& operator=(const PlaceList&) = delete;

    // In a start event a time of 0 is a start at the gun, not "no time". Marks that no longer
    // hold when it is turned off are dropped.
    void setStartEvent(bool start);

    // ---- Room ----
    // The arrays exist (both or neither) with room for capacity() places.
    bool allocated() const { return !runners_.empty(); }
    int capacity() const { return capacity_; }
    // Room for at least n places (n >= 1); the room never shrinks while the arrays exist.
    void reserve(int n);

    // ---- Reading ----
    int finishers() const { return runners_.empty() ? 0 : runners_[0]; }
    int timeCount() const { return times_.empty() ? 0 : times_[0]; }
    int size() const { return std::max(finishers(), timeCount()); }
    // The runner (the time) of a place within the runners (the times), else -1.
    int runnerAt(int place) const { return place >= 1 && place <= finishers() ? runners_[place] : -1; }
    int timeAt(int place) const { return place >= 1 && place <= timeCount() ? times_[place] : -1; }
    // The time of a place, 0 past the times.
    int timeOrZero(int place) const { return place >= 1 && place <= timeCount() ? times_[place] : 0; }
    unsigned marksAt(int place) const { return place >= 1 && place <= size() ? marks_[place] : 0; }
    Place at(int place) const;
    // The views: element 0 the count, element p the runner (the time) of place p, sized
    // capacity() + 1 (empty without arrays).
    const std::vector<int>& finishOrder() const { return runners_; }
    const std::vector<int>& times() const { return times_; }

    // True when the place holds a time (a 0 only in a start event, unless kPlaceTimeWaits).
    bool hasTime(int place) const;
    // True when the place holds a runner (not the editor's placeholder, a negative entry) that
    // waits for his time.
    bool waitsForTime(int place) const;
    // The first together place from `from` on, 0 when none.
    int togetherFrom(int from) const;
    // The first place that waits for a time, where a time without its runner goes (a time
    // typed on the end row, a push-button time): a push-button time is first owed to a place
    // before it whose runner's own read filled it (kPlaceTimeOwed), and used up there.
    LoneTimeSlot slotForLoneTime(bool pushButton) const;
    // The record's last place (0 when none) and its place before `place`, from the index of
    // places the list keeps for the race's `records` records (0: no race; as many as the list
    // has room for); a record past them is looked for in the list.
    int lastPlaceOf(int record, int records);
    int previousPlaceOf(int record, int place);
    // The bytes of that index, bounded by the records it is kept for.
    size_t indexBytes() const { return index_.bytes(); }

    // ---- Whole places: never refused by the rule; their marks go with them ----
    // A place at 1 .. finishers() + 1 (its time 0 within the times: a start at the gun in a
    // start event, unless marked kPlaceTimeWaits); the later places move down one. kResultsFull
    // without room.
    int insert(int place, int record, int time, unsigned marks);
    // The runner, the time and the marks of place 1 .. finishers() at once.
    int replace(int place, int record, int time, unsigned marks);
    // Takes place 1 .. size() out; the later places move up one.
    void erase(int place);
    // Places first .. first + n - 1 (all holding runners) take the places order[0 .. n-1]
    // stood at: the sorts, and moves and exchanges of whole places. A place past the times
    // that comes among timed places waits there with 0. kResultsOutOfRange when `order` is no
    // reordering of those places.
    int reorder(int first, const std::vector<int>& order);
    // The list set whole, as a load reads it: the runners, the times and each place's marks
    // (place 1 first; missing ones are 0), dropping marks that do not hold, and their tags
    // (the write tag where none are given). The room grows for what it holds. The change bits
    // are the caller's.
    struct Tags {
        std::vector<PlaceTag> runners, times;
    };
    void setAll(const std::vector<int>& runners, const std::vector<int>& times,
                const std::vector<unsigned char>& marks, const Tags* tags = nullptr);
    // The marks of the places as they stand, place 1 first, for `places` places.
    std::vector<unsigned char> marksOf(int places) const;
    // The places as they stand, place 1 first, without a copy: the runners, the times, and the
    // marks of places 1 .. size().
    std::span<const int> runnerEntries() const {
        return allocated() ? std::span<const int>(runners_).subspan(1, static_cast<size_t>(finishers())) : std::span<const int>();
    }
    std::span<const int> timeEntries() const {
        return allocated() ? std::span<const int>(times_).subspan(1, static_cast<size_t>(timeCount())) : std::span<const int>();
    }
    std::span<const unsigned char> markEntries() const {
        return allocated() ? std::span<const unsigned char>(marks_).subspan(1, static_cast<size_t>(size()))
                           : std::span<const unsigned char>();
    }

    // ---- One list: refused where it would part a together place ----
    // A runner after the last one (he pairs with the first time that waits for a runner), a
    // time after the last one. kResultsFull without room.
    int appendRunner(int record);
    int appendTime(int time);
    // A runner (a time) put in at place 1 .. finishers() (timeCount()): the later runners
    // (times) move down one, a runner with his bib-line mark.
    Change insertRunner(int place, int record) { return shift(true, place, record); }
    Change insertTime(int place, int time) { return shift(false, place, time); }
    // The runner (the time) of place 1 .. finishers() (timeCount()) taken out: the later ones
    // move up one.
    Change eraseRunner(int place) { return shift(true, place, std::nullopt); }
    Change eraseTime(int place) { return shift(false, place, std::nullopt); }
    // Another runner at a place (a correction: the place keeps its marks); refused at a
    // together place. A place past the runners is written in the array only, the count left.
    Change setRunner(int place, int record);
    // New values of the times of places first .. first + n - 1: no time moves. Places past the
    // times get theirs (those between wait with 0); a together place whose time becomes 0
    // (outside a start event) is no longer together. kResultsFull past the room.
    Change retime(int first, std::span<const int> values);
    Change retime(int place, int time) { return retime(place, std::span<const int>(&time, 1)); }
    // The runners (the times) of places first .. first + n - 1 take those of the places
    // order[0 .. n-1]: refused where a together place's runner (time) would move. A runner
    // takes his bib-line mark along.
    Change reorderRunners(int first, const std::vector<int>& order);
    Change reorderTimes(int first, const std::vector<int>& order);
    // The count of the runners (the times) set to n (0 .. capacity()): a count raised shows
    // the entries stored past it. A cut past a together place cuts the other list there too,
    // so that no place keeps one half of a pair.
    void cutRunners(int n);
    void cutTimes(int n);

    // ---- Marks ----
    // Adds and removes marks of a place, keeping only those that hold there.
    void mark(int place, unsigned add, unsigned remove = 0);

    // ---- Tags (place_tags.h) ----
    // The tag of the runner (the time) of a place, kNoTag past the list.
    PlaceTag runnerTag(int place) const {
        return place >= 1 && place <= finishers() ? runnerTags_[static_cast<size_t>(place)] : kNoTag;
    }
    PlaceTag timeTag(int place) const {
        return place >= 1 && place <= timeCount() ? timeTags_[static_cast<size_t>(place)] : kNoTag;
    }
    // The tags of places 1 .. finishers() (timeCount()).
    Tags tags() const;
    // The tag the values the operations put in take, and how many they have put in with it.
    void setWriteTag(PlaceTag tag) { writeTag_ = tag; }
    PlaceTag writeTag() const { return writeTag_; }
    long tagWrites() const { return tagWrites_; }
    // The runners (the times) are what their file holds now: each is tagged with its place in
    // the file (an editor's placeholder, which no file holds, is passed over).
    void tagFiled(bool runners, bool times);

    // Aborts with the first fault when the list breaks its rules (debug builds check the places
    // a change reached after every change).
    void check() const;

    // ---- Watching a change ----
    // Told, before an operation changes anything, the first place it may change (places
    // before it stay as they are): a watcher keeps what it needs of the places before the
    // change. One at a time; null for none.
    struct Watch {
        virtual void beforeChange(const PlaceList& list, int from) = 0;

    protected:
        ~Watch() = default;
    };
    void setWatch(Watch* watch) { watch_ = watch; }
    Watch* watch() const { return watch_; }
    // Whether a runner or a time is negative (an editor's placeholder, or an older file's):
    // quick while none has been put in since the last look.
    bool holdsNegative() const;

private:
    // Tells the watch what an operation may change from.
    void touching(int from);
    // The marks of a place kept to those that hold there.
    unsigned holding(int place, unsigned marks) const;
    // Whether the place holds a time, with these marks.
    bool timed(int place, unsigned marks) const;
    // The times of places from .. to, which a read went past before they had one: 0, none yet
    // (an insertion's placeholder row: the placeholder).
    void fillPassed(int from, int to);
    // In a start event, the runners' places from .. to whose 0 came as a read went past them
    // are marked: their 0 is no time.
    void passedWhileWaiting(int from, int to);
    // Sets a place's marks (as they hold).
    void putMarks(int place, unsigned marks);
    // Marks kept to what holds on places from .. to.
    void settle(int from, int to);
    // The rule, once: the first together place among from .. to whose half the change moves
    // (moved(place)), 0 when none.
    template <typename Moved>
    int partedAt(int from, int to, Moved moved) const;
    Change refusedAt(int place) const { return {kResultsSplitsPair, place}; }
    // The runners (or the times) with a value put in at a place, or the entry there taken out.
    Change shift(bool runners, int place, std::optional<int> value);
    // Checks the list after a change that reached places from .. to (debug builds).
    void verify(int from, int to) const;
    void checkPlaces(int from, int to) const;
    // A value and its write tag put in at a place of one half (runners or times), the later
    // ones moving down one; the entry at a place taken out, the later ones moving up one.
    void putInHalf(bool runners, int place, int value);
    void takeOutHalf(bool runners, int place);
    // A value written where it stands: a read's takes its tag, a correction keeps the tag the
    // place's half had (the write tag where it had none).
    void writeAt(bool runners, int place, int value, bool keep);
    // Validates `order` as a reordering of first .. first + n - 1 within 1 .. last.
    static bool isReordering(int first, const std::vector<int>& order, int last);
    // The together place a reordering from `first` would part (0: none).
    int partedBy(int first, const std::vector<int>& order) const;
    // Puts one half's values of the places from `first` in the order given, each with its own
    // `mark` bit.
    void permute(std::vector<int>& half, std::vector<PlaceTag>& tags, unsigned mark, int first,
                 const std::vector<int>& order);

    std::vector<int> runners_;          // element 0: the finishers; element p: the record at place p
    std::vector<int> times_;            // element 0: the times; element p: the time of place p
    std::vector<unsigned char> marks_;  // element p: the marks of place p (element 0 unused)
    std::vector<PlaceTag> runnerTags_;  // element p: the tag of the runner of place p
    std::vector<PlaceTag> timeTags_;    // element p: the tag of the time of place p
    PlaceTag writeTag_ = kNoTag;
    long tagWrites_ = 0;
    Watch* watch_ = nullptr;
    mutable bool mayHoldNegatives_ = false;
    int capacity_ = 0;
    FinishPlaces index_;  // the places of each record, while the runners stand still
    unsigned& changed_;
    bool startEvent_ = false;
};
