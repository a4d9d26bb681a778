// The columns' times from the events' results stores (totals, combined events, offsets and
// event differences), and the candidate list the later phases select from.

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/time_text.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "racedb/race_events.h"
#include "racedb/search_area.h"

#include <cstdlib>

namespace {

// Codes 6 to 11 repeat the six comparisons of 0 to 5. An unknown code passes, so it filters
// nothing out.
bool compareInts(int a, int b, int op) {
    switch (op) {
    case 0:
    case 6: return a < b;
    case 1:
    case 7: return a <= b;
    case 2:
    case 8: return a == b;
    case 3:
    case 9: return a >= b;
    case 4:
    case 10: return a > b;
    case 5:
    case 11: return a != b;
    default: return true;
    }
}

// Every time condition of the listing, left to right.
bool passesTimeConditions(const ListingDef& def, int t) {
    // A listing without time conditions lets every time through.
    bool pass = true;
    bool previousOr = false;
    bool first = true;
    for (const auto& c : def.selections) {
        // A condition without a time is passed over entirely, and its orNext does not affect how
        // the next time condition is joined.
        if (c->time == 0) continue;
        bool r = compareInts(t, c->time, c->op);
        // There is no precedence between "and" and "or": A or B and C is worked out as (A or B)
        // and C.
        pass = first ? r : (previousOr ? (pass || r) : (pass && r));
        first = false;
        previousOr = c->orNext != 0;
    }
    return pass;
}

}  // namespace

// Fills each column's values, indexed by record number, with 0 standing for no time. Columns are
// worked from left to right, since a total may draw on the events of the columns before it.
// Returns false when the listing must not go on: a duplicate or a notice was refused, or the
// event's stored times were shifted.
bool ListingRun::gatherColumnTimes() {
    // One more than N, so that record number N itself is a valid index.
    const size_t size = static_cast<size_t>(N) + 1;
    for (size_t ci = 0; ci < def.fields.size(); ++ci) {
        ListingField& c = *def.fields[ci];
        const int unit = def.roundFirst ? timeFormatUnit(c.timeFormat) : 0;
        // With roundFirst each time is rounded before it is added or subtracted, so results agree
        // with the rounded times. With a unit of 100, 1210 and 1210 give 1300 + 1300 = 2600, while
        // rounding their sum 2420 would give 2500.
        auto rounded = [&](int t) { return def.roundFirst ? roundUpToMultiple(t, unit) : t; };

        if (c.event) {
            EventSnapshot& s = snapshot(c.event);
            c.values.assign(size, 0);
            if (c.event->laps) {
                c.lapCounts.assign(size, 0);
                std::vector<int> firstTimes;
                if (c.netTime) firstTimes.assign(size, 0);
                for (int p = 1; p <= s.finCount(); ++p) {
                    int t = s.time(p);
                    // A passing that fails the time conditions is not counted as a lap either.
                    if (t == 0 || !passesTimeConditions(def, t)) continue;
                    int r = s.fin[static_cast<size_t>(p)];
                    // Places with a record number out of range are gathered in slot 0.
                    if (r < 0 || r > N) r = 0;
                    int k = c.lapCounts[static_cast<size_t>(r)] + 1;
                    // With maxLaps 3 and no minLaps the fourth passing is ignored, so the value
                    // stays at the third passing's time. With minLaps all passings count, and
                    // buildCandidates sorts out the runners.
                    if (!(c.minLaps || c.maxLaps == 0 || c.maxLaps >= k)) continue;
                    c.lapCounts[static_cast<size_t>(r)] = k;
                    if (c.netTime) {
                        // In net time the first passing is the start. Passings at 500, 1700 and
                        // 2950 leave the values 500, 1200 and 2450 in turn, and the last one
                        // stays.
                        if (k == 1) firstTimes[static_cast<size_t>(r)] = t;
                        c.values[static_cast<size_t>(r)] = k == 1 ? t : t - firstTimes[static_cast<size_t>(r)];
                    } else {
                        c.values[static_cast<size_t>(r)] = t;
                    }
                }
                if (c.netTime) {
                    // The first passing only starts the clock, so three passings are two laps and
                    // a runner with one passing has none.
                    for (int& laps : c.lapCounts) {
                        if (laps) --laps;
                    }
                }
            } else {
                result = 1;
                for (int p = 1; p <= s.finCount(); ++p) {
                    int t = s.time(p);
                    // For a start event 0 is a real start time; elsewhere it means that the place
                    // has no time yet.
                    if (t == 0 && !c.startEvent) continue;
                    int r = s.fin[static_cast<size_t>(p)];
                    if (r < 0 || r > N) r = 0;
                    // The first time of a record stands. A second one is put to
                    // checkEventDuplicate, whose refusal ends the listing with result 0; slot 0
                    // and the live results board skip that question.
                    if (c.values[static_cast<size_t>(r)] != 0) {
                        if (r != 0 && !def.liveResultsBoard && !checkEventDuplicate(p, r, c.event, nullptr)) {
                            result = 0;
                            return false;
                        }
                        continue;
                    }
                    // Start times are kept one higher, so a start at 0 is stored as 1 and differs
                    // from no time. The arithmetic with the operand event below has to allow for
                    // this.
                    c.values[static_cast<size_t>(r)] = rounded(t) + (c.startEvent ? 1 : 0);
                }
            }
        } else if (c.computedKind == 1 || c.computedKind == 2) {
            // Kind 1 totals the events that are not marked select, kind 2 the events of the
            // columns to the left. Events without finishers are left out, as otherwise no runner
            // could have a complete total.
            std::vector<EventResults*> events;
            if (c.computedKind == 1) {
                for (EventResults* e : raceEvents().all()) {
                    if (!e->select && snapshot(e).finCount() > 0) events.push_back(e);
                }
            } else {
                for (size_t k = 0; k < ci; ++k) {
                    EventResults* e = def.fields[k]->event;
                    if (e && snapshot(e).finCount() > 0) events.push_back(e);
                }
            }
            c.values.assign(size, 0);
            std::vector<int> counts(size, 0);
            for (EventResults* e : events) {
                EventSnapshot& s = snapshot(e);
                for (int p = 1; p <= s.finCount(); ++p) {
                    int t = s.time(p);
                    int r = s.fin[static_cast<size_t>(p)];
                    if (t == 0 || r < 0 || r > N) continue;
                    c.values[static_cast<size_t>(r)] += rounded(t);
                    ++counts[static_cast<size_t>(r)];
                }
            }
            for (size_t r = 0; r < size; ++r) {
                // A total holds only when the number of times matches the number of events. With
                // three events, a runner with two times gets 0, not a partial sum.
                if (counts[r] != static_cast<int>(events.size())) c.values[r] = 0;
            }
        } else if (c.computedKind == 3) {
            // The new heading is padded to the seven characters of the old one, so the column's
            // width does not change.
            if (c.header == "COMBINE") c.header = "TIME   ";
            combineMode = true;
            // The combined list is built here, event by event in order of place, and
            // buildCandidates later keeps it as it is.
            candidates.clear();
            c.values.assign(size, 0);
            bool duplicates = false;
            bool stopped = false;
            for (EventResults* e : raceEvents().all()) {
                if (stopped) break;
                if (e->select || e->type == kEventStart) continue;
                EventSnapshot& s = snapshot(e);
                for (int p = 1; p <= s.finCount(); ++p) {
                    int t = s.time(p);
                    int r = s.fin[static_cast<size_t>(p)];
                    if (t == 0 || r < 0 || r > N) continue;
                    // The first time found for a record stands, whichever event it comes from; a
                    // further one is reported as a duplicate.
                    if (c.values[static_cast<size_t>(r)] == 0) {
                        candidates.push_back(r);
                        c.values[static_cast<size_t>(r)] = t;
                    } else if (r != 0) {
                        duplicates = true;
                        if (!checkCombineDuplicate(p, r, e)) {
                            result = 0;
                            // The break leaves only this event's places; the flag also ends the
                            // loop over the events.
                            stopped = true;
                            break;
                        }
                    }
                }
            }
            if (duplicates && Settings.printMergeErrors && !Settings.noMergePopup) {
                if (!runner.host().notice(
                        "Duplicate finishers while doing Combine Events.\nSee file \"MergeProb.txt\"")) {
                    result = 0;
                    return false;
                }
            }
        }

        // ADD and SUBTRACT shift the event's stored times, and the run ends.
        if (c.event && (c.addTime || c.subtractTime)) {
            // When both are set, addTime wins.
            int shift = c.addTime ? c.addTime : -c.subtractTime;
            // A place that waits for its time (0, none) gets none made up; the shifted times
            // are saved with the event's next save.
            c.event->shiftTimes(shift);
            return false;
        }

        if (c.constantTime != 0 && !c.values.empty()) {
            int k = rounded(c.constantTime);
            for (int& v : c.values) {
                // Runners without a time stay without one; the constant must not make one up.
                if (v == 0) continue;
                int shifted = c.plus ? v + k : v - k;
                // Unless absolute is set, a result below zero turns into 0, no time: 5000 less
                // 6000 gives 0, but 1000 with absolute.
                if (c.absolute) v = std::abs(shifted);
                else v = shifted > 0 ? shifted : 0;
            }
        } else if (c.operandEvent && c.constantTime == 0 && !c.values.empty()) {
            EventSnapshot& s = snapshot(c.operandEvent);
            std::vector<int> operand(size, 0);
            for (int p = 1; p <= s.finCount(); ++p) {
                int r = s.fin[static_cast<size_t>(p)];
                // As above, the first time of a record counts, but records out of range are
                // dropped here instead of going to slot 0.
                if (r < 0 || r > N || operand[static_cast<size_t>(r)] != 0) continue;
                int t = s.time(p);
                if (t == 0 && !c.startEvent) continue;
                operand[static_cast<size_t>(r)] = rounded(t) + (c.startEvent ? 1 : 0);
            }
            // Lap columns keep the operand times, which writeLapList subtracts from each passing.
            if (!c.lapCounts.empty()) c.operandValues = operand;
            for (size_t r = 0; r < size; ++r) {
                int a = c.values[r], b = operand[r];
                if (c.negate) {
                    // Negate removes the runners who have a time in both events and keeps those
                    // without an operand time.
                    if (a && b) c.values[r] = 0;
                } else if (c.plus) {
                    // Both start times carry the extra 1, so the sum takes off 2. A runner without
                    // an operand time keeps his own time, less the extra 1.
                    if (a && b) c.values[r] = a + b - (c.startEvent ? 2 : 0);
                    else if (a && c.startEvent) c.values[r] = a - 1;
                } else if (a && b) {
                    // In a difference the extra 1 of both start times cancels out. With a = 3000
                    // and b = 3200, absolute gives 201, showNegativeTimes gives -200 and otherwise
                    // the result is 0. The 1 added for absolute keeps two equal times from looking
                    // like no time.
                    int d = a - b;
                    if (c.absolute) c.values[r] = std::abs(d) + 1;
                    else c.values[r] = (d > 0 || def.showNegativeTimes) ? d : 0;
                } else {
                    c.values[r] = 0;
                }
            }
            // The values are now results of arithmetic, so the column must no longer be handled as
            // one of start times.
            c.startEvent = false;
        }
    }
    return true;
}

// Chooses the records to list and their order: from the event columns, from the combined list
// already made, or else the whole database. Runs after gatherColumnTimes, whose values and
// lapCounts it needs; it also alters those lapCounts.
void ListingRun::buildCandidates() {
    std::vector<ListingField*> eventColumns;
    for (auto& f : def.fields) {
        if (f->event && !f->values.empty()) eventColumns.push_back(f.get());
    }
    bool built = false;
    if (!eventColumns.empty() && !def.databaseToEvent && !combineMode && def.simulateDistance == 0) {
        built = true;
        candidates.clear();
        for (ListingField* c : eventColumns) {
            if (c->lapCounts.empty()) continue;
            // Only one rule applies, in this order: an exact number of laps, a minimum, then a
            // maximum. The first two set other runners to 0 laps, which drops them below; the
            // maximum only caps the count, so 7 laps with maxLaps 5 become 5.
            for (int& laps : c->lapCounts) {
                if (c->numberOfLaps) {
                    if (laps != c->numberOfLaps) laps = 0;
                } else if (c->minLaps) {
                    if (laps < c->minLaps) laps = 0;
                } else if (c->maxLaps && laps > c->maxLaps) {
                    laps = c->maxLaps;
                }
            }
        }
        ListingField* last = eventColumns.back();
        std::vector<char> seen(static_cast<size_t>(N) + 1, 0);
        if (!last->lapCounts.empty()) {
            for (int r = 0; r < N; ++r) {
                if (last->lapCounts[static_cast<size_t>(r)] != 0) candidates.push_back(r);
            }
            // Times are sorted first and laps second, so runners with equal laps stay in order of
            // time. Swapping the two calls would make time the main key; the second sort must keep
            // equal keys in order.
            sortByIntKeys(last->values.data(), candidates.data(), static_cast<int>(candidates.size()), false);
            sortByIntKeys(last->lapCounts.data(), candidates.data(), static_cast<int>(candidates.size()), true);
            for (int r : candidates) seen[static_cast<size_t>(r)] = 1;
        } else {
            // The last event column leads, followed by runners found only in earlier ones. If the
            // last event has 7, 3 and the one before it 3, 9, the list is 7, 3, 9.
            for (auto it = eventColumns.rbegin(); it != eventColumns.rend(); ++it) {
                EventSnapshot& s = snapshot((*it)->event);
                for (int p = 1; p <= s.finCount(); ++p) {
                    int r = s.fin[static_cast<size_t>(p)];
                    if (r >= N) break;
                    if (r < 0 || seen[static_cast<size_t>(r)]) continue;
                    seen[static_cast<size_t>(r)] = 1;
                    candidates.push_back(r);
                }
            }
        }
        if (def.dqField && def.dqField->searchArea) {
            KeyCopies copies;
            const SearchArea* area = copies.of(def.dqField->searchArea);
            for (int r = 0; r < N && r < area->capacity(); ++r) {
                // Live records whose dqField does not start with a blank join the end of the list,
                // even without a time, unless they are in it already.
                if (isLive(r) && *area->key(r) != ' ' && !seen[static_cast<size_t>(r)]) {
                    seen[static_cast<size_t>(r)] = 1;
                    candidates.push_back(r);
                }
            }
        }
    } else if (combineMode) {
        built = true;
    }
    if (!built) {
        // Without a list from events, each record number below N is taken in database order, which
        // is no finish order, so places are switched off.
        candidates.resize(static_cast<size_t>(N));
        for (int r = 0; r < N; ++r) candidates[static_cast<size_t>(r)] = r;
        noPlaces = true;
    }
    if (def.didNotFinish) {
        logWrite(3, QV_HERE, __LINE__,
                 "Number of participants that finished the race " + std::to_string(candidates.size()));
        // Turns the list around: the finishers just gathered are marked, and the list is rebuilt
        // from the records that are not among them.
        std::vector<char> finished(static_cast<size_t>(N) + 1, 0);
        for (int r : candidates) {
            if (r >= 0 && r <= N) finished[static_cast<size_t>(r)] = 1;
        }
        candidates.clear();
        for (int r = 0; r < N; ++r) {
            if (!finished[static_cast<size_t>(r)]) candidates.push_back(r);
        }
        noPlaces = true;
    }
    // Comes last so that a place column in the listing overrides both settings of noPlaces above.
    if (def.placeColumn) noPlaces = false;
}
