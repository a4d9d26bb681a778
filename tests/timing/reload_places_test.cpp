// What a reload gives, and what a crash brings back, when the timer typed among the reads: a
// table of what a desk's reads (chip reads, bib lines and push-button times, journalled with
// the serials they were stored with), typed entries, deletes, saves of one or both lists,
// reloads of each kind and kills leave in 5K, and what the timer is told. F9 keeps each read
// with the partner it had and lets what was typed go (a time whose typed runner went waits in
// its own place, with the unknown runner 0); a one-list reload takes that list from its file
// with its halves of the reads since; both are refused only where a place from one read would
// part or a runner would take another runner's read time; a reload before the event's first
// save reads empty lists; a kill brings back every place as it stood.

#include "core/race_paths.h"
#include "racedb/journal_recovery.h"
#include "racedb/race_events.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_reload.h"
#include "racedb/results_store.h"
#include "support/test_support.h"
#include "support/unforced_disk_writes.h"
#include "timing/journal_block.h"
#include "timing/sent_reads.h"
#include "timing/stored_reads.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A named namespace: the folder's test files are compiled together.
namespace reload_places {

using qvtest::TimingRace;

// One step of a case.
enum class Op {
    Chip, Bib, Push,                     // a desk's reads
    TypedBib, TypedTime, TypedLine,      // lines typed on the end row
    Delete,                              // F5's F2 on a place (runner: the place)
    Save, SaveNumbers, SaveTimes,        // F10, Save numbers, Save times
    F9, LoadNumbers, LoadTimes,          // reloads
    Kill,                                // the program dies and opens the race again
};
struct Step {
    Op op;
    int runner = 0;
    int time = 0;
};

// A place as the case expects it: none is -1.
struct Place {
    int runner, time;
    bool operator==(const Place&) const = default;
};

struct Told {
    int typedGone = 0, timesWaiting = 0, refusedAt = 0;
    ReloadRefusal refusal = ReloadRefusal::None;
};

struct Case {
    const char* name;
    bool savedFirst;  // the race's files were written before the steps
    std::vector<Step> steps;
    std::vector<Place> places;  // 5K after the steps
    Told told;                  // what the last reload told
    // A bib typed after the steps, and the place he then stands at with his time (none: -1).
    std::optional<Step> typedAfter;
    Place after{-1, -1};
};

constexpr int T1 = 3600100, T2 = 3600200, T3 = 3600300, T4 = 3600400, T5 = 3600500, TW = 3600900;

class ReloadPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        race_.addEvent("5K");
        readJournal().lasting = sentReadIdsRecords;
    }
    void TearDown() override {
        readJournal().end(false);
        readJournal().lasting = nullptr;
        forgetSentReadIds();
    }

    EventResults& fiveK() { return *race_.event("5K"); }

    void fresh(bool saved) {
        readJournal().end(false);
        std::filesystem::remove(readJournalPath());
        for (const char* extension : {"FN2", "TM4", "PLC"}) std::filesystem::remove(race_.path(std::string("5K.") + extension));
        ASSERT_TRUE(fiveK().setN_bibs(0, true) && fiveK().setN_times(0, true));
        ASSERT_TRUE(readJournal().start(readJournalPath()));
        forgetSentReadIds();
        if (saved) ASSERT_TRUE(saveAllResults(eventList));
    }

    void read(int kind, int runner, int time) {
        JournalSentRead sent{"5K", kind, runner, time, "id-" + std::to_string(++ids_), "timer"};
        ASSERT_TRUE(storeSentRead(fiveK(), sent, true));
    }

    void typed(std::optional<int> runner, std::optional<int> time) {
        ResultsStore::EditorEntry entry;
        entry.where = ResultsStore::EntryWhere::End;
        entry.record = runner;
        entry.time = time;
        ASSERT_EQ(fiveK().storeEntry(entry).status, ResultsStore::EntryStatus::Ok);
    }

    void kill() {
        readJournal().end(false);
        forgetSentReadIds();
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            auto lock = e->hold();
            e->placeList().setAll({}, {}, {});
            readres(*e, raceFolder);
            e->changed = 0;
        }
        (void)openReadJournal();
    }

    std::optional<ReadsKept> run(const Step& step) {
        EventResults& e = fiveK();
        switch (step.op) {
        case Op::Chip: read(0, step.runner, step.time); break;
        case Op::Bib: read(3, step.runner, 0); break;
        case Op::Push: read(2, 0, step.time); break;
        case Op::TypedBib: typed(step.runner, std::nullopt); break;
        case Op::TypedTime: typed(std::nullopt, step.time); break;
        case Op::TypedLine: typed(step.runner, step.time); break;
        case Op::Delete: {
            ResultsStore::EditorEdit edit;
            edit.kind = ResultsStore::EditKind::Delete;
            edit.place = step.runner;
            edit.halves = kPlaceRunners | kPlaceTimes;
            edit.seenRecord = e.getFin(step.runner);
            edit.seenTime = e.getTime(step.runner);
            EXPECT_EQ(e.editPlaces(edit).status, ResultsStore::EntryStatus::Ok);
            break;
        }
        case Op::Save: EXPECT_FALSE(e.save()); break;
        case Op::SaveNumbers: EXPECT_FALSE(e.saveBibs()); break;
        case Op::SaveTimes: EXPECT_FALSE(e.saveTimes()); break;
        case Op::F9: return raceEvents().reloadResults(e, ResultsLoad::Both);
        case Op::LoadNumbers: return raceEvents().reloadResults(e, ResultsLoad::FinishOrder);
        case Op::LoadTimes: return raceEvents().reloadResults(e, ResultsLoad::Times);
        case Op::Kill: kill(); break;
        }
        return std::nullopt;
    }

    std::vector<Place> places() {
        const std::vector<int> fins = TimingRace::finishers(fiveK()), times = TimingRace::times(fiveK());
        std::vector<Place> out(std::max(fins.size(), times.size()), Place{-1, -1});
        for (size_t i = 0; i < fins.size(); ++i) out[i].runner = fins[i];
        for (size_t i = 0; i < times.size(); ++i) out[i].time = times[i];
        return out;
    }
    static std::string text(const std::vector<Place>& places) {
        std::ostringstream out;
        for (const Place& p : places) out << p.runner << "/" << p.time << " ";
        return out.str();
    }

    TimingRace race_{60};
    int ids_ = 0;
    qvtest::UnforcedDiskWrites unforced_;
};

TEST_F(ReloadPlaces, EachReadKeepsItsPartnerWhatWasTypedGoesAndNothingIsTwice) {
    using enum Op;
    const Case cases[] = {
        {"numbers mode: bibs typed with their push times, F9: the times wait in their places",
         true,
         {{TypedBib, 3}, {Push, 0, T1}, {TypedBib, 4}, {Push, 0, T2}, {F9}},
         {{0, T1}, {0, T2}},
         {2, 2},
         Step{TypedBib, 5},
         {5, -1}},
        {"a push time a typed bib took, then a bib line with its own push time, F9",
         true,
         {{Push, 0, T1}, {TypedBib, 10}, {Bib, 11}, {Push, 0, T2}, {F9}},
         {{0, T1}, {11, T2}},
         {1, 1}},
        {"the same, and a kill: every place as it stood",
         true,
         {{Push, 0, T1}, {TypedBib, 10}, {Bib, 11}, {Push, 0, T2}, {Kill}},
         {{10, T1}, {11, T2}}},
        {"F9, then a kill: the reload outlives it",
         true,
         {{TypedBib, 3}, {Push, 0, T1}, {Chip, 7, T2}, {F9}, {Kill}},
         {{0, T1}, {7, T2}},
         {1, 1}},
        {"chip reads and bandits before the first save, F9: each once",
         false,
         {{Chip, 1, T1}, {Chip, 0, T2}, {Chip, 2, T3}, {Chip, 0, T4}, {Chip, 3, T5}, {F9}},
         {{1, T1}, {0, T2}, {2, T3}, {0, T4}, {3, T5}}},
        {"chip reads before the first save, Load times",
         false,
         {{Chip, 1, T1}, {Chip, 0, T2}, {Chip, 2, T3}, {LoadTimes}},
         {{1, T1}, {0, T2}, {2, T3}}},
        {"a push time and a bib line before the first save, Load numbers",
         false,
         {{Push, 0, T1}, {Bib, 5}, {Chip, 6, T2}, {LoadNumbers}},
         {{5, T1}, {6, T2}}},
        {"a one-list file missing: Save numbers first, then Load times",
         false,
         {{Bib, 1}, {Push, 0, T1}, {SaveNumbers}, {Chip, 2, T2}, {LoadTimes}},
         {{1, T1}, {2, T2}}},
        {"numbers mode: Save numbers, a wrong bib, Load numbers while push times come",
         true,
         {{TypedBib, 1}, {Push, 0, T1}, {TypedBib, 2}, {Push, 0, T2}, {SaveNumbers}, {Push, 0, T3},
          {TypedBib, 3}, {Push, 0, T4}, {TypedBib, 44}, {LoadNumbers}},
         {{1, T1}, {2, T2}, {-1, T3}, {-1, T4}},
         {2, 2},
         Step{TypedBib, 3},
         {3, T3}},
        {"Save times, a wrong time, Load times while push times come",
         true,
         {{TypedBib, 1}, {Push, 0, T1}, {TypedBib, 2}, {Push, 0, T2}, {SaveTimes}, {TypedBib, 3},
          {Push, 0, T3}, {TypedTime, 0, TW}, {LoadTimes}},
         {{1, T1}, {2, T2}, {3, T3}},
         {1, 0}},
        {"Save times, reads and a typed bib with a push time, F9",
         true,
         {{Chip, 1, T1}, {SaveTimes}, {Chip, 2, T2}, {TypedBib, 50}, {Push, 0, T3}, {F9}},
         {{1, T1}, {2, T2}, {0, T3}},
         {1, 1}},
        {"a whole place deleted after a save of both lists, Load numbers: refused",
         true,
         {{Chip, 1, T1}, {Chip, 2, T2}, {Chip, 3, T3}, {Save}, {Delete, 2}, {LoadNumbers}},
         {{1, T1}, {3, T3}},
         {0, 0, 2, ReloadRefusal::Parts}},
        {"the same, Load times: refused",
         true,
         {{Chip, 1, T1}, {Chip, 2, T2}, {Chip, 3, T3}, {Save}, {Delete, 2}, {LoadTimes}},
         {{1, T1}, {3, T3}},
         {0, 0, 2, ReloadRefusal::Parts}},
        {"the same, F9: the place comes back",
         true,
         {{Chip, 1, T1}, {Chip, 2, T2}, {Chip, 3, T3}, {Save}, {Delete, 2}, {F9}},
         {{1, T1}, {2, T2}, {3, T3}}},
        {"a bib line's place deleted after the save, Load times: its push time would go to the next runner",
         true,
         {{Bib, 1}, {Push, 0, T1}, {Bib, 2}, {Push, 0, T2}, {Bib, 3}, {Push, 0, T3}, {Save}, {Delete, 2},
          {LoadTimes}},
         {{1, T1}, {3, T3}},
         {0, 0, 2, ReloadRefusal::TakesTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(c.savedFirst);
        if (HasFatalFailure()) return;
        std::optional<ReadsKept> told;
        for (const Step& step : c.steps) {
            if (std::optional<ReadsKept> reload = run(step)) told = reload;
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(places(), c.places) << text(places());
        if (told) {
            EXPECT_EQ(told->lost, 0);
            EXPECT_EQ(told->typedGone, c.told.typedGone);
            EXPECT_EQ(told->timesWaiting, c.told.timesWaiting);
            EXPECT_EQ(told->refusedAt, c.told.refusedAt);
            EXPECT_EQ(told->refusal, c.told.refusal);
        }
        if (c.typedAfter) {
            run(*c.typedAfter);
            const std::vector<Place> now = places();
            EXPECT_TRUE(std::find(now.begin(), now.end(), c.after) != now.end()) << text(now);
        }
        // What the events hold outlives a kill as it stands.
        const std::vector<Place> before = places();
        kill();
        EXPECT_EQ(places(), before) << "after a kill: " << text(places());
    }
}

// A reload knows each read of the journal by the serial it was stored with: a device's read
// and a workstation's (with or without the log-on of its desk) carry it; an older journal's
// carry none.
TEST_F(ReloadPlaces, TheJournalsReadsCarryTheirSerials) {
    struct Case {
        const char* name;
        std::string record;
        uint32_t serial;
    };
    const Case cases[] = {
        {"a device's read", encodeStoredRead({"5K", 2, 0, T1, 41}), 41},
        {"an older device's read", encodeStoredRead({"5K", 2, 0, T1}), 0},
        {"a desk's read", encodeSentRead({"5K", 0, 3, T2, "id-1", "timer", 42}), 42},
        {"a read of a desk without a log-on", encodeSentRead({"5K", 0, 3, T2, "id-2", "", 43}), 43},
        {"an older desk's read", encodeSentRead({"5K", 0, 3, T2, "id-3", "timer"}), 0},
        {"a workstation's own record", encodeSentRead({"5K", 0, 3, T2, "id-4", ""}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<JournalledRead> reads = journalledReads(fiveK(), {c.record});
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_TRUE(reads[0].read);
        EXPECT_EQ(reads[0].serial, c.serial);
    }
}

}  // namespace reload_places
