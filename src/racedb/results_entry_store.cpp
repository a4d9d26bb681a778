// An entry typed in the results editor, stored under the event's lock as the timer meant it:
// on the end row after whatever has arrived, at a place only while that place still holds what
// the timer saw there. The editor fixes where it means when Enter is pressed; reads and other
// desks may change the lists until the entry comes here, so the place is found here, at once.
// A runner and a time typed together are stored as one place; an entry that would part a
// place's runner from the time of his own read is refused (SplitsPair). A line typed on the
// end row goes after whatever arrived, below the row the timer saw above it.

#include "core/function_name.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>

namespace {

using Stored = ResultsStore::EntryStored;
using Status = ResultsStore::EntryStatus;
using Where = ResultsStore::EntryWhere;

}  // namespace

bool LocalEventResults::placeAsSeen(int place, const std::optional<int>& record, const std::optional<int>& time) {
    const PlaceList& places = list();
    if (place < 1) return false;
    // A place past the finish order shows no runner.
    const bool hasRecord = place <= places.finishers();
    if (record.has_value() != hasRecord || (hasRecord && *record != places.runnerAt(place))) return false;
    // No time stored and the time 0 both say "no time yet"; so does the placeholder that an
    // insertion's row got as reads went past it.
    const bool placeholderRow = hasRecord && *record == kPlaceholderEntry;
    const auto shown = [&](int t) { return placeholderRow && t == kPlaceholderEntry ? 0 : t; };
    return shown(time.value_or(0)) == shown(places.timeOrZero(place));
}

bool LocalEventResults::aboveAsSeen(const EditorEntry& entry) {
    const PlaceList& places = list();
    // Reads go after the row (or before times that wait for a runner, which moves it down);
    // a place that had no time yet may have had it since, and one that showed no runner its
    // runner. Gone, or moved up, it is no longer the row the line was typed below.
    const bool timed = entry.seenTime && (*entry.seenTime != 0 || type == kEventStart);
    if (!entry.seenRecord && !timed) return true;
    for (int place = entry.place; place <= places.size(); ++place) {
        if (entry.seenRecord && places.runnerAt(place) != *entry.seenRecord) continue;
        if (timed && (place > places.timeCount() || places.timeAt(place) != *entry.seenTime)) continue;
        return true;
    }
    return false;
}

ResultsStore::EntryStored LocalEventResults::storeEntry(const EditorEntry& entry) {
    const PlacesEdit noted(*this);
    std::lock_guard lock(mutex);
    Stored out;
    auto answer = [&](Status status) {
        out.status = status;
        out.finishers = list_.finishers();
        out.times = list_.timeCount();
        return out;
    };
    if (!entry.record && !entry.time) return answer(Status::Failed);
    // A typed runner is one the race holds and a typed time one the results can hold.
    if (notHeld(QV_HERE, entry.record, entry.time, false)) return answer(Status::Failed);
    if (!ensureArrays(QV_HERE, entry.record.has_value()))
        return answer(entry.time ? Status::TimesFull : Status::FinishersFull);
    PlaceList& places = list();
    const int finishers = places.finishers(), times = places.timeCount();
    const int capacity = places.capacity();

    int place = entry.place;
    bool replace = entry.where == Where::Replace;
    if (entry.where == Where::End) {
        if (entry.place > 0 && !aboveAsSeen(entry)) {
            out.place = entry.place;
            return answer(Status::Moved);
        }
        if (entry.record && entry.time) place = std::min(finishers, times) + 1;
        else if (entry.record) place = finishers + 1;
        else {
            // The waiting place's time, or else a new one after the last.
            const int waiting = places.slotForLoneTime(false).place;
            place = waiting > 0 ? waiting : times + 1;
            replace = waiting > 0;
        }
    } else {
        if (!placeAsSeen(place, entry.seenRecord, entry.seenTime)) {
            out.place = entry.place;
            return answer(Status::Moved);
        }
        // A runner waiting here for a time takes the typed time.
        if (entry.time && !entry.record && places.waitsForTime(place)) replace = true;
        // Each part goes to the place in its list, or right after the list's end.
        if ((entry.record && place > finishers + 1) || (entry.time && place > times + 1)) {
            out.place = place;
            return answer(Status::Moved);
        }
    }
    if (entry.record && *entry.record > 0 && !laps) {
        const int earlier = lastPlaceOf(*entry.record);
        if (earlier > 0 && !(replace && earlier == place)) {
            out.place = earlier;
            return answer(Status::Duplicate);
        }
    }
    const bool timeGrows = entry.time && !(replace && place <= times);
    const bool finishersGrow = entry.record && !(replace && place <= finishers);
    if (timeGrows && times >= capacity) return answer(Status::TimesFull);
    if (finishersGrow && finishers >= capacity) return answer(Status::FinishersFull);

    int code = kResultsOk;
    if (entry.record && entry.time) {
        // A runner and a time typed together are one place: its halves stay together. A
        // corrected place keeps its bib-line and owed marks.
        if (replace && place <= finishers) {
            const unsigned kept = places.marksAt(place) & (kPlaceBibLine | kPlaceTimeOwed);
            code = setPlace(place, *entry.record, *entry.time, kPlaceTogether | kept);
        } else if (replace) {
            // The runner for the time-only place past the runners.
            if (code = places.appendRunner(*entry.record); code == kResultsOk)
                if (code = places.retime(place, *entry.time).code; code == kResultsOk)
                    places.mark(place, kPlaceTogether);
        } else {
            code = places.insert(place, *entry.record, *entry.time, kPlaceTogether);
            out.finishersMoved = finishers - place + 1;
            out.timesMoved = std::max(times - place + 1, 0);
        }
    } else if (entry.record) {
        // A runner typed into an insertion's row goes in there as one typed at that place: the
        // placeholder goes as Esc takes it out (with the row reads went past), so the runner
        // pairs in order with the times as they stand, and nobody else moves off his time.
        bool rowWhole = false;
        if (replace && place <= finishers && places.runnerAt(place) == kPlaceholderEntry &&
            eraseRunnerOf(place, rowWhole).ok())
            replace = false;
        if (place > places.finishers()) code = setFin(*entry.record);
        else if (replace) code = setFin(place, *entry.record);
        else if (entry.where == Where::Replace) code = insertFin(place, *entry.record) ? kResultsOutOfRange : kResultsOk;
        else {
            // Before runners with their own reads' times, the runner gets a place of his own
            // that waits for a time, and the later places move down whole.
            const bool whole = places.togetherFrom(place) > 0;
            if (insertFin(place, *entry.record)) code = kResultsOutOfRange;  // true: refused
            out.finishersMoved = finishers - place + 1;
            if (whole) out.timesMoved = std::max(times - place + 1, 0);
        }
        // A runner typed alone pairs in order with the push-button times, as a bib line's.
        if (code == kResultsOk) places.mark(place, kPlaceBibLine);
    } else {
        if (replace && (place <= times || places.waitsForTime(place))) code = places.retime(place, *entry.time).code;
        else if (place > times) code = setTime(*entry.time);
        else {
            code = insertTime(place, *entry.time);
            out.timesMoved = times - place + 1;
        }
    }
    if (code != kResultsOk) {
        out.place = place;
        out.finishersMoved = out.timesMoved = 0;
        return answer(code == kResultsSplitsPair ? Status::SplitsPair : Status::Failed);
    }
    out.place = place;
    // An entry typed into an insertion's row fills its placeholder: the insertion is over.
    if (entry.where == Where::Replace && (entry.seenRecord == kPlaceholderEntry || entry.seenTime == kPlaceholderEntry))
        (void)noteInsertionEnded(place, true);
    return answer(Status::Ok);
}
