// Block changes of an event (ResultsStore::changeBlock): the results editor's "@" commands,
// Alt+Up and Alt+Down, and the automatic alignment's repairs, each made in one step under
// the event's lock from what the timer saw, through the operations of the event's place list.
// The numbers typed are bounded by the counts of that moment, as the commands say.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <numeric>
#include <string>

namespace {

using Kind = ResultsStore::BlockKind;
using Status = ResultsStore::BlockStatus;
using Done = ResultsStore::BlockDone;

Done made(bool follows = false) { return {Status::Ok, 0, follows, false}; }
Done refusedAt(const PlaceList::Change& change, bool wholeInF5) {
    return {change.code == kResultsSplitsPair ? Status::SplitsPair : Status::Failed, change.place, false, wholeInF5};
}

// The order that moves places from .. through to end at `to` (after them) or start at `to`
// (before them), over the places it reaches; its first place in `first`.
std::vector<int> moveOrder(int from, int through, int to, int& first) {
    std::vector<int> order;
    if (to > through) {
        first = from;
        for (int p = through + 1; p <= to; ++p) order.push_back(p);
        for (int p = from; p <= through; ++p) order.push_back(p);
    } else {
        first = to;
        for (int p = from; p <= through; ++p) order.push_back(p);
        for (int p = to; p < from; ++p) order.push_back(p);
    }
    return order;
}

// The order that exchanges places a < b and leaves those between.
std::vector<int> exchangeOrder(int a, int b) {
    std::vector<int> order(static_cast<size_t>(b - a + 1));
    std::iota(order.begin(), order.end(), a);
    std::swap(order.front(), order.back());
    return order;
}

}  // namespace

std::vector<int> blockNamedPlaces(const ResultsStore::BlockChange& c) {
    std::vector<int> places;
    switch (c.kind) {
    case Kind::Reverse:
    case Kind::Swap: places = {c.x, c.a}; break;
    case Kind::Move: places = {c.x, c.a, c.b}; break;
    case Kind::Delete: places = {c.x, c.a == 0 ? c.x : c.a}; break;
    case Kind::ExchangeDown:
        if (c.x < INT_MAX - 1) places = {c.x + 1, c.x + 2};
        break;
    case Kind::ExchangeUp:
        if (c.x < INT_MAX) places = {c.x, c.x + 1};
        break;
    case Kind::InsertTimes:
    case Kind::InsertRunners: places = {c.x}; break;
    case Kind::AddTimes:
    case Kind::SetTimes: break;
    }
    std::erase_if(places, [](int place) { return place < 1; });
    return places;
}

ResultsStore::BlockDone LocalEventResults::changeBlock(const BlockChange& c) {
    const PlacesEdit noted(*this);
    std::lock_guard lock(mutex);
    PlaceList& places = list();
    // Nothing changes unless each place named holds what the timer saw there.
    if (c.seen) {
        const std::vector<int> named = blockNamedPlaces(c);
        for (size_t i = 0; i < named.size(); ++i) {
            const SeenPlace seen = i < c.seen->size() ? (*c.seen)[i] : SeenPlace{};
            if (!placeAsSeen(named[i], seen.record, seen.time)) return {Status::Moved, named[i], false, false};
        }
    }
    const int f = places.finishers(), t = places.timeCount();
    const bool runners = c.lists & kPlaceRunners, times = c.lists & kPlaceTimes;
    const bool whole = runners && times;
    switch (c.kind) {
    case Kind::Reverse:
    case Kind::Swap: {
        // The finish order only, in every mode.
        const int first = std::min(c.x, c.a), last = std::max(c.x, c.a);
        if (c.x == 0 || c.a == 0 || first < 1 || last > f || first == last) return made();
        std::vector<int> order = exchangeOrder(first, last);
        if (c.kind == Kind::Reverse) std::iota(order.rbegin(), order.rend(), first);
        if (const PlaceList::Change change = places.reorderRunners(first, order); !change.ok())
            return refusedAt(change, false);
        return made();
    }
    case Kind::Move: {
        const int from = c.x, through = c.a, to = c.b;
        if (from < 1 || through < from || to < 1 || (to >= from && to <= through)) return {Status::Failed};
        const int last = std::max(through, to);
        if (runners) changed |= kFinishOrderChanged;
        if (times) changed |= kTimesChanged;
        if (last > places.size()) return made();
        int first = 0;
        const std::vector<int> order = moveOrder(from, through, to, first);
        // In F5 whole places move with their times and marks; past the runners only times do.
        if (whole && last <= f) return places.reorder(first, order) == kResultsOk ? made() : Done{Status::Failed};
        PlaceList::Change change;
        if (runners && !times && last <= f) change = places.reorderRunners(first, order);
        else if (times && last <= t) change = places.reorderTimes(first, order);
        if (!change.ok()) return refusedAt(change, !whole && last <= f);
        return made();
    }
    case Kind::Delete: {
        const int first = c.x, last = c.a == 0 ? c.x : c.a;
        if (runners) changed |= kFinishOrderChanged;
        if (first < 1 || first > last || (!runners && !times)) return made();
        if (whole) {
            // F5: the places go whole, each runner's time with him.
            if (last > places.size()) return made();
            for (int i = first; i <= last; ++i) places.erase(first);
            return made();
        }
        const int count = runners ? f : t;
        if (last > count) return made();
        // Only the first can be refused: once it is made no such place follows.
        for (int i = first; i <= last; ++i) {
            const PlaceList::Change change = runners ? places.eraseRunner(first) : places.eraseTime(first);
            if (!change.ok()) return refusedAt(change, last <= places.size());
        }
        return made();
    }
    case Kind::AddTimes:
    case Kind::SetTimes: {
        changed |= kTimesChanged;
        int first = 0, last = 0;
        if (c.kind == Kind::AddTimes) {
            first = c.a <= 0 ? 1 : c.a;
            last = c.b == 0 || c.b > t ? t : c.b;
        } else {
            first = std::clamp(c.a, 1, std::max(t, 1));
            last = c.b < 1 || c.b > t ? t : c.b;
        }
        if (t == 0 || first > last) return made();
        std::vector<int> values(places.times().begin() + first, places.times().begin() + last + 1);
        for (size_t i = 0; i < values.size(); ++i) {
            int& value = values[i];
            if (c.kind == Kind::SetTimes) value = c.time;
            // A place that waits for its time gets none made up.
            else if (value != 0)
                value = static_cast<int>(std::clamp<long long>(static_cast<long long>(value) + c.time, INT_MIN, INT_MAX));
            // A time the timer's @SUB (@ADD) would take below 0: no time changes, and he is told which.
            if (c.kind == Kind::AddTimes && value < 0)
                return {Status::NegativeTime, first + static_cast<int>(i), false, false};
            // A time the results cannot hold is set nowhere.
            if (notHeld(QV_HERE, std::nullopt, value, false)) return {Status::Failed};
        }
        return places.retime(first, values).ok() ? made() : Done{Status::Failed};
    }
    case Kind::ExchangeDown:
    case Kind::ExchangeUp: return exchangePlaces(c);
    case Kind::InsertTimes:
    case Kind::InsertRunners: {
        const bool addsTimes = c.kind == Kind::InsertTimes;
        const int count = std::max(c.b, 0);
        if (c.x < 1 || c.x == INT_MAX || count == 0) return made();
        if (addsTimes && notHeld(QV_HERE, std::nullopt, c.time, false)) return {Status::Failed};
        if (!ensureArrays(QV_HERE, !addsTimes)) return {Status::Full};
        if (count > places.capacity() - (addsTimes ? places.timeCount() : places.finishers())) return {Status::Full, c.x};
        // InsertTimes: just past the time of place x; InsertRunners: at place x.
        const int at = addsTimes ? c.x + 1 : c.x;
        for (int i = 0; i < count; ++i) {
            const int n = addsTimes ? places.timeCount() : places.finishers();
            if (at > n) {
                if ((addsTimes ? places.appendTime(c.time) : places.appendRunner(0)) != kResultsOk) return {Status::Full};
                continue;
            }
            // Only the first can be refused: once it is made no such place follows.
            const PlaceList::Change change = addsTimes ? places.insertTime(at, c.time) : places.insertRunner(at, 0);
            if (!change.ok()) return refusedAt(change, false);
        }
        return made();
    }
    }
    return {Status::Failed};
}

// Alt+Down on row x exchanges places x + 1 and x + 2, Alt+Up places x and x + 1, in the lists
// of the mode. Down does nothing at all unless both places hold runners (numbers, F5) or times
// (times); in F5 where the times end there the runners alone are exchanged and the cursor
// stays. Up goes only from a row that is not the first and whose place and the next hold
// runners. In F5 the places move whole, and so does a place whose runner and time came from
// one read where only its runner would move.
ResultsStore::BlockDone LocalEventResults::exchangePlaces(const BlockChange& c) {
    PlaceList& places = list();
    const int f = places.finishers(), t = places.timeCount();
    const bool runners = c.lists & kPlaceRunners, times = c.lists & kPlaceTimes;
    const bool down = c.kind == BlockKind::ExchangeDown;
    if (c.x < 0 || c.x > INT_MAX - 2 || (!runners && !times)) return {BlockStatus::Failed};
    const int a = down ? c.x + 1 : c.x, b = a + 1;
    const bool bothRun = b <= f, bothTimed = b <= t;
    if (down ? (runners && !bothRun) || (!runners && !bothTimed) : a == 0 || !bothRun) return made();
    if (!down) changed |= kFinishOrderChanged | kTimesChanged;
    PlaceList::Change change;
    if (!times) {
        change = places.reorderRunners(a, {b, a});
    } else if (!runners) {
        // Up in times mode moves the cursor where there is no time to exchange.
        if (!bothTimed) return made(true);
        change = places.reorderTimes(a, {b, a});
    } else if (bothTimed || (places.marksAt(a) & kPlaceTogether)) {
        return places.reorder(a, {b, a}) == kResultsOk ? made(true) : Done{BlockStatus::Failed};
    } else {
        change = places.reorderRunners(a, {b, a});
        if (change.ok()) return made(!down);
    }
    if (!change.ok()) return refusedAt(change, !(runners && times));
    return made(true);
}
