// The results editor's deletes, erases, placeholder rows and put-backs, each resolved under the
// event's lock from what the timer saw: a place that changed since (a read, another desk)
// refuses the edit and keeps what it holds, a placeholder is taken out wherever others moved
// it, and a deleted place goes back between the neighbours it had, or not at all.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/desk_insertions.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <numeric>

namespace {

using Done = ResultsStore::EditDone;
using Status = ResultsStore::EntryStatus;
using Kind = ResultsStore::EditKind;


// The place nearest `place` among 1 .. last whose entry (element p of the view) is the
// placeholder; 0 when none is.
int nearestPlaceholder(const std::vector<int>& view, int last, int place) {
    int best = 0;
    for (int p = 1; p <= last; ++p)
        if (view[static_cast<size_t>(p)] == kPlaceholderEntry && (best == 0 || std::abs(p - place) < std::abs(best - place)))
            best = p;
    return best;
}

// Places first .. last as a reordering in which `from` goes to `to` (one end of the range)
// and the places between move one place towards it.
std::vector<int> moveWithin(int from, int to) {
    const int first = std::min(from, to), last = std::max(from, to);
    std::vector<int> order(static_cast<size_t>(last - first + 1));
    std::iota(order.begin(), order.end(), first);
    if (from < to) std::rotate(order.begin(), order.begin() + 1, order.end());
    else std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
    return order;
}

// The first place from `from` on, before the together place `together`, whose runner waits for
// his time; 0 when none does.
int waitingBefore(const PlaceList& places, int from, int together) {
    for (int p = from; p < together; ++p)
        if (places.waitsForTime(p)) return p;
    return 0;
}

}  // namespace

ResultsStore::EditDone LocalEventResults::editPlaces(const EditorEdit& edit) {
    const PlacesEdit noted(*this);
    std::lock_guard lock(mutex);
    const bool known = edit.halves != 0 && (edit.halves & ~(kPlaceRunners | kPlaceTimes)) == 0;
    Done out;
    if (known && edit.place >= 1) {
        switch (edit.kind) {
        case Kind::Delete: out = deleteAsSeen(edit); break;
        case Kind::EraseFrom: out = eraseAsSeen(edit); break;
        case Kind::InsertPlaceholder:
            out = insertPlaceholder(edit);
            if (out.status == Status::Ok) noteInsertionOpen(edit.halves, out.place);
            break;
        case Kind::RemovePlaceholder:
            // A desk takes out only a placeholder of its own: one its lost link took out is gone,
            // and another desk's is that desk's.
            if (deskOfThread() != 0 && !noteInsertionEnded(edit.place)) out = {Status::Ok, 0};
            else out = removePlaceholder(edit);
            if (out.status == Status::Ok && out.place > 0) shiftOpenInsertions(out.place + 1, -1);
            break;
        case Kind::PutBack: out = putBack(edit); break;
        }
    }
    out.finishers = list_.finishers();
    out.times = list_.timeCount();
    return out;
}

ResultsStore::EditDone LocalEventResults::deleteAsSeen(const EditorEdit& edit) {
    const int place = edit.place;
    if (!placeAsSeen(place, edit.seenRecord, edit.seenTime)) return {Status::Moved, place};
    PlaceList& places = list();
    Done out{Status::Ok, place};
    out.marks = places.marksAt(place);
    if (edit.halves == (kPlaceRunners | kPlaceTimes)) {
        if (place > places.size()) return {Status::Failed, place};
        places.erase(place);
        out.whole = true;
        return out;
    }
    PlaceList::Change change;
    if (edit.halves == kPlaceRunners) {
        if (place > places.finishers()) return {Status::Failed, place};
        change = eraseRunnerOf(place, out.whole);
    } else {
        if (place > places.timeCount()) return {Status::Failed, place};
        change = places.eraseTime(place);
    }
    if (change.code == kResultsSplitsPair) {
        logSplit(QV_HERE, place, change.place);
        return {Status::SplitsPair, change.place};
    }
    if (!change.ok()) return {Status::Failed, place};
    if (!out.whole) out.marks = 0;
    return out;
}

ResultsStore::EditDone LocalEventResults::eraseAsSeen(const EditorEdit& edit) {
    const int place = edit.place;
    PlaceList& places = list();
    // Whatever arrived since the rows were shown would go unseen with them.
    if (!placeAsSeen(place, edit.seenRecord, edit.seenTime) || places.finishers() != edit.seenFinishers ||
        places.timeCount() != edit.seenTimes)
        return {Status::Moved, place};
    const bool runners = edit.halves & kPlaceRunners, times = edit.halves & kPlaceTimes;
    // One list alone is not cut past a place whose runner and time came from one read.
    if (runners != times)
        if (const int together = places.togetherFrom(place); together > 0) {
            logSplit(QV_HERE, place, together);
            return {Status::SplitsPair, together};
        }
    const int n = place - 1;
    if (runners && n < places.finishers()) places.cutRunners(n);
    if (times && n < places.timeCount()) places.cutTimes(n);
    return {Status::Ok, place};
}

ResultsStore::EditDone LocalEventResults::insertPlaceholder(const EditorEdit& edit) {
    int place = edit.place;
    if (!placeAsSeen(place, edit.seenRecord, edit.seenTime)) return {Status::Moved, place};
    const bool runners = edit.halves & kPlaceRunners, times = edit.halves & kPlaceTimes;
    if (!ensureArrays(QV_HERE, runners)) return {runners ? Status::FinishersFull : Status::TimesFull, place};
    PlaceList& places = list();
    const int finishers = places.finishers(), timeCount = places.timeCount();
    int code = kResultsOk;
    if (runners && times) {
        // A place of its own: the later places move down with their times.
        if (place > finishers + 1) return {Status::Failed, place};
        code = places.insert(place, kPlaceholderEntry, kPlaceholderEntry, 0);
    } else if (runners) {
        if (place > finishers) {
            place = finishers + 1;
            code = places.appendRunner(kPlaceholderEntry);
        } else if (finishers >= places.capacity()) {
            code = kResultsFull;
        } else if (places.togetherFrom(place) > 0) {
            // Before runners with their own reads' times: a place of its own that waits.
            code = places.insert(place, kPlaceholderEntry, 0, kPlaceTimeWaits);
        } else {
            code = places.insertRunner(place, kPlaceholderEntry).code;
        }
    } else if (place > timeCount) {
        place = timeCount + 1;
        code = places.appendTime(kPlaceholderEntry);
    } else {
        const PlaceList::Change change =
            timeCount >= places.capacity() ? PlaceList::Change{kResultsFull} : places.insertTime(place, kPlaceholderEntry);
        if (change.code == kResultsSplitsPair) {
            logSplit(QV_HERE, place, change.place);
            return {Status::SplitsPair, change.place};
        }
        code = change.code;
    }
    if (code == kResultsFull) return {runners ? Status::FinishersFull : Status::TimesFull, place};
    if (code != kResultsOk) return {Status::Failed, place};
    return {Status::Ok, place};
}

ResultsStore::EditDone LocalEventResults::removePlaceholder(const EditorEdit& edit) {
    PlaceList& places = list();
    const int finishers = places.finishers(), timeCount = places.timeCount();
    const bool runners = edit.halves & kPlaceRunners, times = edit.halves & kPlaceTimes;
    const int runnerAt = runners ? nearestPlaceholder(places.finishOrder(), finishers, edit.place) : 0;
    const int timeAt = times ? nearestPlaceholder(places.times(), timeCount, edit.place) : 0;
    if (runnerAt > 0 && timeAt > 0) {
        // A placeholder place, or its halves that others moved apart brought back together.
        int whole = 0;
        for (int p = 1; p <= std::min(finishers, timeCount); ++p)
            if (places.runnerAt(p) == kPlaceholderEntry && places.timeAt(p) == kPlaceholderEntry &&
                (whole == 0 || std::abs(p - edit.place) < std::abs(whole - edit.place)))
                whole = p;
        if (whole == 0) {
            whole = std::max(runnerAt, timeAt);
            const std::vector<int> order = runnerAt < timeAt ? moveWithin(runnerAt, timeAt) : moveWithin(timeAt, runnerAt);
            const PlaceList::Change change = runnerAt < timeAt ? places.reorderRunners(std::min(runnerAt, timeAt), order)
                                                               : places.reorderTimes(std::min(runnerAt, timeAt), order);
            if (!change.ok()) {
                logSplit(QV_HERE, whole, change.place);
                return {change.code == kResultsSplitsPair ? Status::SplitsPair : Status::Failed, change.place};
            }
        }
        places.erase(whole);
        return {Status::Ok, whole};
    }
    if (runnerAt > 0) {
        bool whole = false;
        const PlaceList::Change change = eraseRunnerOf(runnerAt, whole);
        if (!change.ok()) {
            logSplit(QV_HERE, runnerAt, change.place);
            return {change.code == kResultsSplitsPair ? Status::SplitsPair : Status::Failed, change.place};
        }
        return {Status::Ok, runnerAt};
    }
    if (timeAt > 0) {
        PlaceList::Change change = places.eraseTime(timeAt);
        // Before a together place the times up to it move up one, and the runner before it
        // waits for his time again, as he did before the placeholder came (not in a start
        // event, whose 0 is a start).
        const int together = change.place;
        if (change.code == kResultsSplitsPair && together > timeAt && type != kEventStart) {
            change = places.reorderTimes(timeAt, moveWithin(timeAt, together - 1));
            if (change.ok()) change = places.retime(together - 1, 0);
        }
        if (!change.ok()) {
            logSplit(QV_HERE, timeAt, change.place);
            return {change.code == kResultsSplitsPair ? Status::SplitsPair : Status::Failed, change.place};
        }
        return {Status::Ok, timeAt};
    }
    return {Status::Ok, 0};
}

int LocalEventResults::putBackPlace(const EditorEdit& edit) {
    const PlaceList& places = list();
    const bool runners = edit.halves & kPlaceRunners, times = edit.halves & kPlaceTimes;
    const int last = runners && times ? places.size() : runners ? places.finishers() : places.timeCount();
    // A neighbour in the lists put back; one with no half there is none (the first, the last).
    const auto none = [&](const SeenPlace& seen) { return !(runners && seen.record) && !(times && seen.time); };
    // Place p holds the neighbour: its runner, and its time unless it had none yet.
    const auto holds = [&](int p, const SeenPlace& seen) {
        if (p < 1 || p > last) return false;
        if (runners && seen.record && (p > places.finishers() || places.runnerAt(p) != *seen.record)) return false;
        const bool timed = seen.time && (*seen.time != 0 || type == kEventStart);
        return !(times && timed && (p > places.timeCount() || places.timeAt(p) != *seen.time));
    };
    int best = 0;
    for (int q = 1; q <= last + 1; ++q) {
        if (none(edit.before) ? q != 1 : !holds(q - 1, edit.before)) continue;
        if (!none(edit.after) && !holds(q, edit.after)) continue;
        if (best == 0 || std::abs(q - edit.place) < std::abs(best - edit.place)) best = q;
    }
    return best;
}

ResultsStore::EditDone LocalEventResults::putBack(const EditorEdit& edit) {
    const bool runners = edit.halves & kPlaceRunners, times = edit.halves & kPlaceTimes;
    if (runners ? !edit.seenRecord : !edit.seenTime) return {Status::Failed, edit.place};
    if (notHeld(QV_HERE, runners ? edit.seenRecord : std::nullopt, times ? edit.seenTime : std::nullopt, false))
        return {Status::Failed, edit.place};
    const Status full = runners ? Status::FinishersFull : Status::TimesFull;
    if (!ensureArrays(QV_HERE, runners)) return {full, edit.place};
    const int place = putBackPlace(edit);
    if (place == 0) return {Status::Moved, edit.place};
    PlaceList& places = list();
    int code = kResultsOk;
    if (runners && times) {
        // The whole place with its marks: the later places move down whole.
        code = places.insert(place, *edit.seenRecord, edit.seenTime.value_or(0), edit.marks);
    } else {
        const int count = runners ? places.finishers() : places.timeCount();
        if (count >= places.capacity()) return {full, place};
        PlaceList::Change change;
        if (place > count)
            change.code = runners ? places.appendRunner(*edit.seenRecord) : places.appendTime(*edit.seenTime);
        else change = runners ? places.insertRunner(place, *edit.seenRecord) : places.insertTime(place, *edit.seenTime);
        // A time goes back where a runner before that together place waits for his: the times
        // between move down one into his place, and the together place keeps its own.
        const int waiting =
            change.code == kResultsSplitsPair && !runners ? waitingBefore(places, place, change.place) : 0;
        if (waiting > 0) {
            change = places.reorderTimes(place, moveWithin(waiting, place));
            if (change.ok()) change = places.retime(place, *edit.seenTime);
            // His 0 that was no time yet is gone: a 0 put back in a start event is a start.
            if (change.ok()) places.mark(place, 0, kPlaceTimeWaits);
        }
        if (change.code == kResultsSplitsPair) {
            logSplit(QV_HERE, place, change.place);
            return {Status::SplitsPair, change.place};
        }
        code = change.code;
    }
    if (code == kResultsFull) return {full, place};
    if (code != kResultsOk) return {Status::Failed, place};
    return {Status::Ok, place};
}

void LocalEventResults::noteInsertionOpen(unsigned halves, int place) {
    // The insertions open there and below move down with the places.
    shiftOpenInsertions(place, 1);
    if (const uint64_t desk = deskOfThread(); desk != 0) openInsertions_.push_back({desk, halves, place});
}

void LocalEventResults::shiftOpenInsertions(int from, int by) {
    for (OpenInsertion& open : openInsertions_)
        if (open.place >= from) open.place += by;
}

bool LocalEventResults::noteInsertionEnded(int place, bool anyDesk) {
    const uint64_t desk = deskOfThread();
    auto nearestOf = [&](bool own) {
        auto nearest = openInsertions_.end();
        for (auto it = openInsertions_.begin(); it != openInsertions_.end(); ++it)
            if ((!own || it->desk == desk) &&
                (nearest == openInsertions_.end() || std::abs(it->place - place) < std::abs(nearest->place - place)))
                nearest = it;
        return nearest;
    };
    auto nearest = nearestOf(true);
    if (nearest == openInsertions_.end() && anyDesk) nearest = nearestOf(false);
    if (nearest == openInsertions_.end()) return false;
    openInsertions_.erase(nearest);
    return true;
}

int LocalEventResults::endInsertionsOf(uint64_t desk) {
    const PlacesEdit noted(*this);
    std::lock_guard lock(mutex);
    int taken = 0;
    for (auto it = openInsertions_.begin(); it != openInsertions_.end();) {
        if (it->desk != desk) {
            ++it;
            continue;
        }
        EditorEdit edit;
        edit.kind = Kind::RemovePlaceholder;
        edit.place = it->place;
        edit.halves = it->halves;
        it = openInsertions_.erase(it);
        const Done done = removePlaceholder(edit);
        if (done.status == Status::Ok && done.place > 0) {
            shiftOpenInsertions(done.place + 1, -1);
            ++taken;
            logWrite(LOG_INFO, QV_HERE, __LINE__,
                     "The insertion a desk left open at place " + std::to_string(done.place) + " of event " + name +
                         " was taken out: its link ended");
        } else if (done.status != Status::Ok) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The insertion a desk left open near place " + std::to_string(edit.place) + " of event " + name +
                         " could not be taken out (place " + std::to_string(done.place) +
                         "); the result files are written without it");
        }
    }
    return taken;
}
