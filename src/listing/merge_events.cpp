// Runners who appear more than once: MERGE EVENTS builds one event from the best readings of
// several, duplicate finishers found while times are gathered are reported (or written to
// MergeProb.txt), and DUPLICATE FINISHERS lists every pair of places that hold one runner.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "core/time_formats.h"
#include "racedb/merge_sort.h"
#include "racedb/race_events.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"
#include "core/numbers.h"
#include "core/time_text.h"

#include <climits>

namespace {

// The record's key of the first search field; empty when it has none.
std::string bibOf(int record) {
    int field = 0, length = 0;
    std::string key;
    // Either failure yields an empty key, so reports then show a blank bib instead of stopping.
    if (recordStore().firstSearchField(field, length) != RecordStatus::Ok ||
        recordStore().key(field, record, key) != RecordStatus::Ok)
        return {};
    return key;
}

// Zero and the two integer extremes all mean that no limit is set, so a limit of exactly 0 can't
// be expressed.
bool openBound(int bound) { return bound == 0 || bound == INT_MIN || bound == INT_MAX; }

// The first place of the record with a time in the snapshot, 0 when none.
int firstPlaceWithTime(const EventSnapshot& s, int record) {
    // Places count from 1, as element 0 of the list holds no finisher. A place whose time is 0 is
    // passed over, so an untimed finish never counts as the earlier one.
    for (int p = 1; p <= s.finCount(); ++p) {
        if (s.fin[static_cast<size_t>(p)] == record && s.time(p) != 0) return p;
    }
    return 0;
}

}  // namespace

// Returns 1 to carry on and 0 to stop, which list_merge turns into an abandoned merge. Writing to
// the file takes precedence over asking, and only a declined question gives 0.
int ListingRun::reportDuplicateFinisher(int record, int place, const std::string& eventName, int earlierPlace,
                                        const std::string& earlierName) {
    std::string bib = bibOf(record);
    if (Settings.printMergeErrors) {
        const std::string path = raceFiles().pathForWriting("MergeProb.txt");
        // Append mode collects the duplicates of successive calls in one file. If it can't be
        // opened the entry is dropped and the caller still carries on.
        if (FILE* file = path.empty() ? nullptr : runner.outputFiles().open(path, "ab")) {
            std::fprintf(file, "Bib: %s in place %u in event %s finished in place %u in event %s.\n", bib.c_str(),
                         static_cast<unsigned>(place), eventName.c_str(), static_cast<unsigned>(earlierPlace),
                         earlierName.c_str());
            std::fclose(file);
        }
        return 1;
    }
    if (Settings.noMergePopup) return 1;
    std::string where = " in place " + std::to_string(place) + " in event " + eventName +
                        "\nhas already finished in place " + std::to_string(earlierPlace) + " in event " + earlierName +
                        ".";
    std::string text =
        (runner.isRemote() ? "The runner with bib number " : "The runner with bib number: ") + bib + where;
    return runner.host().confirm(text) ? 1 : 0;
}

// Looks for an earlier timed place of the record and reports the first one found. Without a
// destination it searches the same event; with one it searches the listing's field events in field
// order, leaving out the destination because that is where the results will go.
int ListingRun::checkEventDuplicate(int place, int record, EventResults* event, EventResults* destination) {
    if (!destination) {
        int earlier = firstPlaceWithTime(snapshot(event), record);
        // Nothing earlier is no duplicate, so the caller carries on.
        if (earlier == 0) return 1;
        return reportDuplicateFinisher(record, place, event->name, earlier, event->name);
    }
    for (auto& field : def.fields) {
        EventResults* e = field->event;
        if (!e || e == destination) continue;
        EventSnapshot& s = snapshot(e);
        if (s.finCount() == 0) continue;
        int earlier = firstPlaceWithTime(s, record);
        if (earlier) return reportDuplicateFinisher(record, place, event->name, earlier, e->name);
    }
    return 1;
}

// Like checkEventDuplicate, but over all the race's events except those with select set. The first
// event holding a timed place for the record decides the answer, and later ones aren't examined.
int ListingRun::checkCombineDuplicate(int place, int record, EventResults* event) {
    for (EventResults* e : raceEvents().all()) {
        if (e->select) continue;
        EventSnapshot& s = snapshot(e);
        if (s.finCount() == 0) continue;
        int earlier = firstPlaceWithTime(s, record);
        if (earlier) return reportDuplicateFinisher(record, place, event->name, earlier, e->name);
    }
    return 1;
}

// Gathers places and times field by field into fin and tim, sorts them and then replaces the
// destination's results. A lap destination keeps every reading; any other keeps one entry per
// runner, with the time held in best by record number. Returns 0 only when a duplicate report
// stopped it, otherwise 1.
int ListingRun::list_merge() {
    EventResults* destination = nullptr;
    for (auto& field : def.fields) {
        // Each field with an event overwrites the last, so the final one in the listing is the
        // destination and the others are sources.
        if (field->event) destination = field->event;
    }
    if (!destination) return 1;
    // Record numbers index these lists directly, so they need room for 0 to N.
    const size_t size = static_cast<size_t>(N) + 1;
    std::vector<int> best(size, 0);
    // The new finish order and times are built aside; the destination changes only when the
    // merge completes, so a stopped merge leaves it as it was.
    std::vector<int> fin{0}, tim{0};
    int capacity = destination->getAllocatedMemorySize();
    const bool lapDestination = destination->laps != 0;
    bool duplicates = false;
    bool stopped = false;
    auto commit = [&] {
        // Both lists hold the merged places, one per runner, in one step.
        const size_t n = fin.size() - 1;
        // Drops element 0, which isn't a place, and pads missing times with 0. With fin {3,7,4,9}
        // and tim {3,500,510}, n is 3, two times are copied and the result is {500,510,0}.
        std::vector<int> times(tim.begin() + 1, tim.begin() + 1 + static_cast<long>(std::min(n, tim.size() - 1)));
        times.resize(n, 0);
        destination->replaceResults(std::vector<int>(fin.begin() + 1, fin.end()), times);
    };

    for (auto& field : def.fields) {
        ListingField& c = *field;
        if (stopped) break;
        const int unit = def.roundFirst ? timeFormatUnit(c.timeFormat) : 0;
        auto rounded = [&](int t) { return def.roundFirst ? roundUpToMultiple(t, unit) : t; };
        // Lap event minus lap event is a case of its own: it commits and returns at once, so later
        // fields and the sorting below don't apply.
        if (c.event && c.event->laps && c.operandEvent && lapDestination) {
            if (c.event != destination && c.operandEvent != destination) {
                EventSnapshot& s = snapshot(c.event);
                EventSnapshot& o = snapshot(c.operandEvent);
                fin = s.fin;
                tim = s.tim;
                size_t n = std::min(fin.size(), tim.size());
                fin.resize(n);
                tim.resize(n);
                // Each operand time is taken off every place of the same runner: 500 for a runner
                // with an operand time of 120 becomes 380, and a second operand entry would be
                // subtracted too. Reading ends at the first operand place without a time.
                for (int p = 1; p <= std::min(o.finCount(), o.timeCount()) && o.time(p) != 0; ++p) {
                    int r = o.fin[static_cast<size_t>(p)];
                    for (size_t k = 1; k < n; ++k) {
                        if (fin[k] == r) tim[k] -= o.time(p);
                    }
                }
            }
            commit();
            return 1;
        }
        if (c.event && c.event != destination) {
            EventSnapshot& s = snapshot(c.event);
            for (int p = 1; p <= s.finCount() && !stopped; ++p) {
                int t = s.time(p);
                if (t == 0) continue;
                // Both limits are inclusive, so a time equal to time_1 or time_2 is kept.
                if (!openBound(destination->time_1) && t < destination->time_1) continue;
                if (!openBound(destination->time_2) && t > destination->time_2) continue;
                int r = s.fin[static_cast<size_t>(p)];
                if (r < 0 || r > N) continue;
                if (lapDestination) {
                    // Element 0 isn't a place, hence the minus one. Once the destination's
                    // allocated size is reached, the rest of this event is left out.
                    if (static_cast<int>(fin.size()) - 1 >= capacity) break;
                    fin.push_back(r);
                    tim.push_back(t);
                } else if (best[static_cast<size_t>(r)] == 0) {
                    // The first reading enters the runner in fin, and later readings change only
                    // best, which keeps one place per runner. The field's constant is added or
                    // subtracted here.
                    fin.push_back(r);
                    best[static_cast<size_t>(r)] = c.plus ? t + c.constantTime : t - c.constantTime;
                } else if (r != 0 && !def.liveResultsBoard) {
                    duplicates = true;
                    int& b = best[static_cast<size_t>(r)];
                    // A start event keeps the latest reading and other events the earliest: 100
                    // and 130 give 130 for a start and 100 otherwise. Record 0 and live boards
                    // skip this branch, so there the first reading stands.
                    b = destination->type == kEventStart ? std::max(b, t) : std::min(b, t);
                    // A declined report ends both loops, and the return before the commit leaves
                    // the destination untouched.
                    if (!checkEventDuplicate(p, r, c.event, destination)) stopped = true;
                }
            }
        }
        // The operand event is appended place by place for a lap destination. Otherwise it only
        // adjusts times already in best and adds nobody to the finish order.
        if (c.operandEvent && !stopped) {
            DebugLog("Working on event2: %s", c.operandEvent->name.c_str());
            EventSnapshot& o = snapshot(c.operandEvent);
            if (lapDestination) {
                DebugLog("Lap event");
                for (int p = 1; p <= o.finCount(); ++p) {
                    if (o.time(p) == 0) continue;
                    if (static_cast<int>(fin.size()) - 1 >= capacity) {
                        logWrite(1, QV_HERE, __LINE__,
                                 "Aborting the the list merge. Exceeded the allocated size " +
                                     std::to_string(fin.size() - 1));
                        break;
                    }
                    fin.push_back(o.fin[static_cast<size_t>(p)]);
                    tim.push_back(o.time(p));
                }
            } else {
                DebugLog("Processing %d results from %s", o.finCount(), c.operandEvent->name.c_str());
                // Indexing the operand's times by record lets them be matched with best directly,
                // whatever the two finish orders are. A runner with several places keeps the time
                // of the last one.
                std::vector<int> operand(size, 0);
                for (int p = 1; p <= o.finCount(); ++p) {
                    int r = o.fin[static_cast<size_t>(p)];
                    if (r >= N || r < 0) {
                        logWrite(1, QV_HERE, __LINE__,
                                 "Aborting the the list merge. Exceeded the number of records " + std::to_string(r));
                        break;
                    }
                    operand[static_cast<size_t>(r)] = o.time(p);
                }
                DebugLog("Processing for %d records", N);
                for (size_t r = 0; r < size; ++r) {
                    int a = rounded(best[r]), b = rounded(operand[r]);
                    // Zero means no time, so addition needs both values: 600 and 45 give 645.
                    // Subtraction gives 555 and needs both as well, unless the field has
                    // startEvent set, when it is done regardless. Otherwise best stays as it was,
                    // without rounding.
                    if (c.plus) {
                        if (a && b) best[r] = a + b;
                    } else if ((a && b) || c.startEvent) {
                        best[r] = a - b;
                    }
                }
            }
        }
    }
    DebugLog("%d bibs and times put in destination event: %s", static_cast<int>(fin.size()) - 1,
             destination->name.c_str());
    if (stopped) return 0;
    if (lapDestination) {
        DebugLog("Sorting results for lap event");
        int n = static_cast<int>(fin.size()) - 1;
        std::vector<int> order(static_cast<size_t>(n));
        // The sort moves positions rather than records, because a runner may have several laps and
        // a record number wouldn't identify one. Positions start at 1 to match tim, whose element
        // 0 is skipped.
        for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i + 1;
        sortByIntKeys(tim.data(), order.data(), n, false);
        std::vector<int> f{0}, t{0};
        // Both lists are rebuilt from the same order, so each runner stays paired with the right
        // time.
        for (int i : order) {
            f.push_back(fin[static_cast<size_t>(i)]);
            t.push_back(tim[static_cast<size_t>(i)]);
        }
        fin.swap(f);
        tim.swap(t);
    } else {
        DebugLog("Sorting for non-lap event");
        int n = static_cast<int>(fin.size()) - 1;
        // Here the record number itself is the key into best, so fin can be sorted directly from
        // its first place onwards.
        sortByIntKeys(best.data(), fin.data() + 1, n, false);
        tim.assign(fin.size(), 0);
        int leader = 0;
        for (int i = 1; i <= n; ++i) {
            int r = fin[static_cast<size_t>(i)];
            if (r >= N || r < 0) {
                runner.host().info("Problem at i=" + std::to_string(i) + ", ofin=" + std::to_string(r));
                // The place stays in the list with the time 0 given by the assign above, and the
                // leader is unchanged.
                continue;
            }
            int t = best[static_cast<size_t>(r)];
            // Finishers closer than the minimum share the time of the first in their group, not of
            // the one just ahead. With a minimum of 3, the times 100, 102 and 104 become 100, 100
            // and 104, as 104 is 4 behind the leader and starts a new group.
            if (def.minimumDifference && i > 1 && t - leader < def.minimumDifference) {
                t = leader;
            } else {
                leader = t;
            }
            tim[static_cast<size_t>(i)] = t;
        }
        tim[0] = n;
    }
    // Element 0 carries the number of places, in the same layout as the snapshots' lists.
    fin[0] = static_cast<int>(fin.size()) - 1;
    tim[0] = fin[0];
    commit();
    // With the duplicates sent to the file nobody was asked about them one by one, so a single
    // notice follows at the end. Without the file, each was already put as a question unless
    // popups are off.
    if (duplicates && Settings.printMergeErrors && !Settings.noMergePopup) {
        if (runner.isRemote())
            runner.host().confirm("Duplicate finishers while doing Merge Events.\nSee file: \"MergeProb.txt\"");
        else runner.host().info("Duplicate finishers while doing Merge Events.");
    }
    if (duplicates) DebugLog("Merge problems found");
    DebugLog("Done merge");
    return 1;
}

// Unlike the merge checks this takes places without a time too, and looks for repeats only within
// one event.
void ListingRun::duplicateFinishersReport() {
    std::fputs("Duplicate finishers:\n", output);
    for (EventResults* e : raceEvents().all()) {
        std::fprintf(output, "Event: %s\n", e->name.c_str());
        EventSnapshot& s = snapshot(e);
        // Places of each record in finish order; pairs are listed by the first place.
        std::vector<std::vector<int>> placesOf(static_cast<size_t>(N) + 1);
        for (int p = 1; p <= s.finCount(); ++p) {
            int r = s.fin[static_cast<size_t>(p)];
            // Record 0 and numbers above N are left out, and the loop below applies the same
            // limits before indexing.
            if (r > 0 && r <= N) placesOf[static_cast<size_t>(r)].push_back(p);
        }
        auto half = [&](int place, int record) {
            std::fprintf(output, "%5u: %s ", static_cast<unsigned>(place), bibOf(record).c_str());
            // A place beyond the stored times prints blanks instead of being looked up.
            if (place > s.timeCount()) std::fputs("       ", output);
            else write_time(s.time(place), 0, false, false, output);
        };
        for (int i = 1; i <= s.finCount(); ++i) {
            int r = s.fin[static_cast<size_t>(i)];
            if (r <= 0 || r > N) continue;
            for (int j : placesOf[static_cast<size_t>(r)]) {
                // Taking only later places lists each pair once and never pairs a place with
                // itself: places 3, 8 and 12 give 3 with 8, 3 with 12 and 8 with 12.
                if (j <= i) continue;
                half(i, r);
                half(j, r);
                std::fputs("  \n", output);
            }
        }
        progress("Check dups: " + e->name);
    }
}
