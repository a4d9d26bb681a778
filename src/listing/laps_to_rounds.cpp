// LAPS TO ROUNDS (LAPS TO PASSES) and TEAM LAPS TO ROUNDS: the round events that follow a lap
// event are rebuilt from its reads, the k-th lap of a runner (or of a relay team, whose members
// crossing within the lap difference of each other count as one lap) going to round k. The new
// rounds are worked out first and then put in through the results store's operations, each
// event under its own lock.

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/places_edit_journal.h"
#include "racedb/race_events.h"
#include "racedb/search_area.h"

#include <map>
#include <vector>

namespace {

struct Read {
    int time;
    int record;
};

// The reads each event of the list receives, in order.
class RoundPlan {
public:
    explicit RoundPlan(EventResults* lapEvent) : rounds_(raceEvents().after(lapEvent)) {}

    // The event a read with lap number k goes to, or null when it is dropped.
    void place(int time, int record, int lap) {
        for (EventResults* e : rounds_) {
            if (e->laps) {
                reads_[e].push_back({time, record});
                return;
            }
            if (e->round == lap) {
                bool early = e->time_1 != INT_MIN && time < e->time_1;
                bool late = e->time_2 != INT_MAX && time > e->time_2;
                if (!early && !late) reads_[e].push_back({time, record});
                return;
            }
        }
    }

    // Clears the round events and appends the reads.
    void apply() {
        for (EventResults* e : rounds_) {
            if (e->round == 0) break;
            const PlacesEdit noted(*e);
            if (e->getN_bibs() > 0) e->setN_bibs(0, true);
            if (e->getN_times() > 0) e->setN_times(0, true);
            e->changed |= kFinishOrderChanged | kTimesChanged;
        }
        for (EventResults* e : rounds_) {
            auto it = reads_.find(e);
            if (it == reads_.end()) continue;
            const PlacesEdit noted(*e);
            // A read whose time the event refuses (a negative one) takes no runner with it.
            for (const Read& read : it->second)
                if (e->setTime(read.time) == kResultsOk) e->setFin(read.record);
        }
    }

private:
    // The events after the lap event, in events-file order.
    std::vector<EventResults*> rounds_;
    std::map<EventResults*, std::vector<Read>> reads_;
};

void sortLapEvent(EventResults& event) {
    int sorted = event.sortByTime();
    if (sorted != kResultsOk && sorted != kResultsEmpty)
        logWrite(1, QV_HERE, __LINE__,
                 "Failed to sort by time event '" + event.name + "' result " + std::to_string(sorted));
}

}  // namespace

bool ListingRun::lapsToRounds() {
    if (EventResults* lapEvent = def.lapsToRoundsEvent) {
        sortLapEvent(*lapEvent);
        EventSnapshot reads = snapshotEvent(*lapEvent);
        RoundPlan plan(lapEvent);
        std::vector<int> laps(static_cast<size_t>(N), 0);
        for (int p = 1; p <= reads.finCount() && p <= reads.timeCount(); ++p) {
            int r = reads.fin[static_cast<size_t>(p)];
            if (r < 0 || r >= N) continue;
            plan.place(reads.tim[static_cast<size_t>(p)], r, ++laps[static_cast<size_t>(r)]);
        }
        plan.apply();
        progress("Laps-to-rounds");
        return true;
    }
    if (EventResults* lapEvent = def.teamLapsToRoundsEvent) {
        sortLapEvent(*lapEvent);
        EventSnapshot reads = snapshotEvent(*lapEvent);
        const int n = reads.finCount();
        std::vector<int> teamCode(static_cast<size_t>(n) + 1, 0), individualCode(static_cast<size_t>(n) + 1, 0);
        {
            // Codes in order of first appearance: a team by its text, a runner without one by
            // record number.
            std::map<std::string, int> teams;
            std::map<int, int> individuals;
            KeyCopies copies;
            const SearchArea* area = copies.of(def.teamFieldArea);
            for (int p = 1; p <= n; ++p) {
                int r = reads.fin[static_cast<size_t>(p)];
                std::string team;
                if (area && r >= 0 && r < area->capacity())
                    team.assign(area->key(r), static_cast<size_t>(area->searchLength));
                if (team.find_first_not_of(' ') != std::string::npos) {
                    auto [it, added] = teams.try_emplace(team, static_cast<int>(teams.size()) + 1);
                    teamCode[static_cast<size_t>(p)] = it->second;
                } else {
                    auto [it, added] = individuals.try_emplace(r, static_cast<int>(individuals.size()) + 1);
                    individualCode[static_cast<size_t>(p)] = it->second;
                }
            }
        }
        std::map<int, int> teamLaps, teamLatest, individualLaps;
        const int window = Settings.lapDifference * 100;
        RoundPlan plan(lapEvent);
        for (int p = 1; p <= n && p <= reads.timeCount(); ++p) {
            int r = reads.fin[static_cast<size_t>(p)];
            int t = reads.tim[static_cast<size_t>(p)];
            int lap;
            if (int c = teamCode[static_cast<size_t>(p)]) {
                auto latest = teamLatest.find(c);
                if (latest == teamLatest.end() || t - latest->second >= window) ++teamLaps[c];
                lap = teamLaps[c];
                teamLatest[c] = t;
            } else {
                lap = ++individualLaps[individualCode[static_cast<size_t>(p)]];
            }
            plan.place(t, r, lap);
        }
        plan.apply();
        progress("Laps-to-rounds");
        return true;
    }
    return false;
}
