#pragma once
// A small reference model of an event's places, written plainly from what the timer is told:
// a place is a runner (or none yet), a time (or none yet) and its marks: whether the two came
// together from one read, whether the runner came alone (a bib line, a bib typed alone) and so
// pairs in order with the push-button times, and whether his push-button time is still owed.
// The results store (and the editors over it, on either program) must end every sequence of
// reads and edits where this model does. It models a finish event without laps (or a start
// event, whose 0 is a start at the gun), whose runners are record numbers above 0.
//
// The runners stand at places 1 .. the finishers, the times at places 1 .. the times (outside
// a start event a time of 0 is none: its place waits for one), as the result files keep them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class PlacesModel {
public:
    struct Place {
        std::optional<int> runner;  // none: a time that waits for its runner
        std::optional<int> time;    // none: past the times; 0: no time (reads went past it)
        bool together = false;      // runner and time came from one read
        bool bibLine = false;       // the runner came from a device's bib line
        bool timeOwed = false;      // a push-button time is still to come for it, used up here
        bool zeroWaits = false;     // in a start event, its 0 is no time: a read went past it
        bool operator==(const Place&) const = default;
    };
    // What a change did.
    // Moved: the neighbours a put-back goes between are no longer there.
    enum class Outcome { Done, WholePlace, Refused, Duplicate, Unused, Moved };

    // A start event: a time of 0 is a start at the gun, and a later read of a runner counts.
    void setStartEvent(bool start) { start_ = start; }

    // ---- Reads ----
    // A chip (Finish) read: fills the runner's own waiting place, or keeps his earlier time
    // (Duplicate), or goes as a new place after every runner (before times that wait for one).
    Outcome chipRead(int runner, int time);
    // A bib line's runner: takes the first time that waits for a runner, or waits for one.
    void bibLine(int runner);
    // A push-button time: the first place that waits for a time takes it, unless a bib line's
    // place whose runner's read came first stands before it (Unused there); else it waits.
    Outcome pushButton(int time);

    // ---- One list ----
    // `typed`: a runner typed alone, who pairs in order with push-button times as a bib line's.
    void appendRunner(int runner, bool typed = false);
    void appendTime(int time);
    // A runner put in at a place: the later runners move down one (each to the time after),
    // or, where a together place follows, he gets a place of his own that waits (WholePlace).
    Outcome insertRunner(int place, int runner, bool typed = false);
    // The runner of a place taken out: a place that waits for a time goes whole; otherwise
    // the later runners move up one, refused where a together place follows.
    Outcome deleteRunner(int place);
    Outcome insertTime(int place, int time);
    Outcome deleteTime(int place);
    // Another runner at a together place is refused; a corrected place keeps its marks.
    Outcome setRunner(int place, int runner, bool typed = false);
    void setTime(int place, int time);
    // Cuts; past a together place both lists are cut there.
    void cutRunners(int n);
    void cutTimes(int n);

    // ---- Whole places ----
    // The flags go with the place (the together mark and its owed time only with a time).
    Outcome insertPlace(int place, int runner, int time, bool together, bool bibLine = false, bool timeOwed = false,
                        bool zeroWaits = false);
    // A corrected place keeps its bib-line and owed marks.
    Outcome setPlace(int place, int runner, int time, bool together);
    void deletePlace(int place);
    // The editor's Ctrl+Z: what a delete took put back between the neighbours it had then in the
    // lists the delete changed (halves 3: the whole place with its marks; 1, 2: its runner, its
    // time alone). `before`, `after`: the places next to it as the timer saw them (no half in
    // those lists: it was the first, the last); a time that was none yet (0) may have come since,
    // and a whole place's runner too. Where several places fit, the nearest to `place`; where
    // none does, Moved. A runner or a time alone is refused where a together place would move,
    // but a time goes where a runner before that place waits for his: the times between move
    // down one into his place.
    Outcome putBack(int halves, const Place& deleted, const Place& before, const Place& after, int place);
    // Runners (halves 1), times (2) or both (3) of two places exchanged; one half of a
    // together place alone is refused.
    Outcome swapPlaces(int a, int b, int halves);
    // Places that wait for a time come after every timed place; false when the counts differ
    // or there is nothing to sort.
    bool sortByTime();

    // ---- Block changes: the editor's "@" commands, Alt+Up, Alt+Down, alignment's repairs ----
    // Each is refused (nothing changes) where a runner or a time of a together place would
    // move off its partner; refusedAt() is then the first such place.
    // The runners (with their bib-line marks) or the times of places first .. first + n - 1
    // take those of the places order[0 .. n-1]; the other marks stay with the place.
    Outcome reorderRunners(int first, const std::vector<int>& order);
    Outcome reorderTimes(int first, const std::vector<int>& order);
    // Whole places with their marks; a place without a time that comes before a timed one
    // waits there with 0.
    void reorderPlaces(int first, const std::vector<int>& order);
    // The runners (the times) of places x .. b taken out, the later ones moving up.
    Outcome deleteRunners(int x, int b);
    Outcome deleteTimes(int x, int b);
    // n times of `time` just past the time of place x (after the last when there is none),
    // n runners put in at place x.
    Outcome insertTimes(int x, int n, int time);
    Outcome insertRunners(int x, int n, int runner);
    // The place a change was last refused at.
    int refusedAt() const { return refused_; }

    // A block change as the editor's words say, on the numbers as typed (the lists of the mode:
    // 1 the runners, 2 the times, 3 both, F5). Reverse x a, Swap x a: the runners of x .. a
    // reversed, of x and a exchanged, in every mode; Move x a b: x .. a to end at b (b after a)
    // or start at b; Delete x a: x .. a (a 0: x); AddTimes time a b, SetTimes time a b: the
    // times a .. b (those not 0 for an add; a 0 or below is 1 for an add, clamped for a set; b 0,
    // below 1 for a set, or past the times is the last); ExchangeDown x, ExchangeUp x: Alt+Down
    // and Alt+Up on row x; InsertTimes x b time, InsertRunners x b: b of them past the time of
    // place x, at place x. A command outside the lists changes nothing (Done). In F5 whole places
    // move and go; where the times end Alt+Up/Down exchange the runners alone (Alt+Down then
    // leaves the cursor: `follows` false) unless the place whose runner would move came from one
    // read, which moves whole.
    enum class Block { Reverse, Swap, Move, Delete, AddTimes, SetTimes, ExchangeDown, ExchangeUp, InsertTimes, InsertRunners };
    Outcome block(Block kind, int lists, int x, int a, int b, int time, bool* follows = nullptr);

    // ---- Lines typed in the results editor ----
    // A line as the timer meant it: on the end row (after whatever arrived since), or at a
    // place (in its cell: over what the place holds) that must still hold what he saw there.
    struct Typed {
        bool end = true;
        bool cell = false;
        int place = 0;
        std::optional<int> seenRunner, seenTime;  // none: past the list
        std::optional<int> runner, time;          // what the line holds
    };
    // A runner and a time typed together are one place from one read; a runner typed alone
    // pairs in order with the push-button times, as a bib line's; a time alone on the end row
    // goes to the first place that waits for one. Done (`where`: the place it went to, also
    // for WholePlace: a runner put in before a together place gets a place of his own),
    // Moved (`where`: the place, which no longer holds what he saw), Duplicate (`where`: the
    // runner's place), Refused (it would part a together place).
    Outcome typed(const Typed& line, int* where = nullptr);

    // ---- Loads ----
    // The places set whole from what files hold: the runners, the times and the marks the
    // .PLC gives (none where it was written with other lists).
    void load(const std::vector<int>& runners, const std::vector<int>& times, const std::vector<unsigned>& marks);
    // One list read back: the other keeps its halves, the places their marks where the runner
    // and the time stay, unless the .PLC was written with exactly the lists that result.
    void loadRunners(const std::vector<int>& runners, const PlacesModel& written) {
        loadOneList(true, runners, written);
    }
    void loadTimes(const std::vector<int>& times, const PlacesModel& written) { loadOneList(false, times, written); }
    // The marks of places 1 .. n as the store keeps them (kPlace... bits).
    std::vector<unsigned> marks() const;

    // ---- What it holds ----
    const std::vector<Place>& places() const { return places_; }
    int finishers() const;
    int times() const;
    std::vector<int> runnerList() const;
    std::vector<int> timeList() const;
    // The runner and the time of a place as the editor shows them; none past the list.
    std::optional<int> runnerAt(int place) const;
    std::optional<int> timeAt(int place) const;
    // The first place that waits for a time, the times + 1 when none does.
    int firstWaiting() const;
    // True when the place holds a runner and no time.
    bool waits(int place) const;
    // True when the place holds a time (outside a start event, not 0).
    bool timed(int place) const;
    // The first together place from `from` on, 0 when none.
    int togetherFrom(int from) const;
    // The place of a runner (the last), 0 when none.
    int placeOf(int runner) const;
    // One line per place, for a failure's message.
    std::string describe() const;

private:
    Place& at(int place) { return places_[static_cast<size_t>(place - 1)]; }
    const Place& at(int place) const { return places_[static_cast<size_t>(place - 1)]; }
    // Drops places that hold neither a runner nor a time from the end.
    void trim();
    // The place at `place`, made (empty) when the list is shorter.
    Place& reach(int place);

    // Marks kept to those that hold at each place.
    void settle();
    void loadOneList(bool runners, const std::vector<int>& list, const PlacesModel& written);
    // The places before `place` that have no time get 0: a read went past them.
    void passedBefore(int place);

    // Refused at the first together place among those that `moves`, else Done.
    template <typename Moves>
    Outcome refuseWhere(int from, int to, Moves moves);
    // Reorders the runners (halves 1) or the times (2) of places first.. by order.
    Outcome reorderHalf(int first, const std::vector<int>& order, unsigned halves);

    std::vector<Place> places_;
    bool start_ = false;
    int refused_ = 0;
};

}  // namespace qvtest
