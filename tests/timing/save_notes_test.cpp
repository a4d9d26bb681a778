// The result files and the read journal are one record of an event's places: a save of one
// event or of one of its lists notes itself in the journal, forced to the disk, before it
// renames a file (where the journal cannot take the note, nothing is renamed); so does every
// save and the results reset, so that a restart after a crash puts back only the reads after
// it; and a reload reads the journal only from the event's reads since its files were written.

#include "core/race_paths.h"
#include "racedb/journal_recovery.h"
#include "racedb/race_events.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_reload.h"
#include "racedb/results_reset.h"
#include "racedb/results_store.h"
#include "support/test_support.h"
#include "support/unforced_disk_writes.h"
#include "timing/sent_reads.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>

// A named namespace: the folder's test files are compiled together.
namespace save_notes {

namespace fs = std::filesystem;
using qvtest::TimingRace;

constexpr int kFinish = static_cast<int>(ResultsStore::ReadKind::Finish);

class SaveNotes : public ::testing::Test {
protected:
    void SetUp() override {
        race_.addEvent("5K");
        race_.addEvent("10K");
        ASSERT_TRUE(readJournal().start(readJournalPath()));
    }
    void TearDown() override {
        readJournal().end(false);
        forgetSentReadIds();
    }

    EventResults& event(const char* name) { return *race_.event(name); }
    // A workstation's read of the runner at 10:00:00 plus his number in hundredths, journalled
    // and stored as the server stores it.
    void read(const char* name, int runner) {
        EXPECT_TRUE(storeSentRead(event(name), JournalSentRead{name, kFinish, runner, 3600000 + runner, "", "desk"}, true))
            << "runner " << runner;
    }
    // The 5K's result files as they stand, by extension (absent: none).
    std::map<std::string, std::optional<std::string>> fiveKFiles() const {
        std::map<std::string, std::optional<std::string>> files;
        for (const char* extension : {"FN2", "TM4", "PLC"}) {
            const fs::path path = race_.path(std::string("5K.") + extension);
            files[extension] = fs::exists(path) ? std::optional(qvtest::readFile(path)) : std::nullopt;
        }
        return files;
    }
    // The program dies: its memory and its journal's open file are gone, what is on disk stays;
    // then it opens the race again as the program does.
    void killAndOpen() {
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

    TimingRace race_{20};
};

// Where the journal cannot take the note of a save of the event or of one of its lists (its
// disk refuses to force it), the save renames nothing and says it failed: the files stay as the
// last save left them, and the journal stands for no such save; an opening after a crash puts
// every read back.
TEST_F(SaveNotes, ASaveOfOneEventOrListRenamesNothingBeforeTheJournalHoldsItsNote) {
    struct Case {
        const char* name;
        std::function<bool(EventResults&)> save;  // true: it failed
    };
    const Case cases[] = {
        {"the event", [](EventResults& e) { return e.save(); }},
        {"its numbers", [](EventResults& e) { return e.saveBibs(); }},
        {"its times", [](EventResults& e) { return e.saveTimes(); }},
    };
    int runner = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read("5K", ++runner);
        ASSERT_TRUE(saveAllResults(eventList));
        read("5K", ++runner);
        const auto saved = fiveKFiles();
        {
            const qvtest::FailingJournalNotes failing;
            EXPECT_TRUE(c.save(event("5K"))) << "a save without its note said it was made";
        }
        EXPECT_EQ(fiveKFiles(), saved) << "a file was renamed before the journal held the save's note";
        for (const char* extension : {"FN2", "TM4", "PLC"})
            EXPECT_FALSE(fs::exists(race_.path(std::string("5K.") + extension + ".saving"))) << extension;
        EXPECT_TRUE(recoveryPlan(readJournalEntries(readJournalPath())).eventSaves.empty())
            << "the journal stands for a save that was not made";
        killAndOpen();
        std::vector<int> all(static_cast<size_t>(runner));
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(TimingRace::finishers(event("5K")), all);
    }
}

// The note of every save reaches the disk: the whole race's, one event's, one list's and the
// results reset's each force the journal's data.
TEST_F(SaveNotes, EverySavesNoteIsForcedToTheDisk) {
    struct Case {
        const char* name;
        std::function<void(EventResults&)> save;
    };
    const Case cases[] = {
        {"the whole race", [](EventResults&) { EXPECT_TRUE(saveAllResults(eventList)); }},
        {"the event", [](EventResults& e) { EXPECT_FALSE(e.save()); }},
        {"its numbers", [](EventResults& e) { EXPECT_FALSE(e.saveBibs()); }},
        {"its times", [](EventResults& e) { EXPECT_FALSE(e.saveTimes()); }},
        {"the results reset", [](EventResults& e) { EXPECT_TRUE(initializeResults(e, raceFolder)); }},
    };
    int runner = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        read("5K", ++runner);
        const long before = platform::forcedWritesForTests().data;
        c.save(event("5K"));
        EXPECT_GT(platform::forcedWritesForTests().data, before) << "the note was not forced to the disk";
    }
}

// The results reset is a save of the event that the journal notes: a restart after a crash puts
// back only the event's reads after it, and the other events' reads.
TEST_F(SaveNotes, AResetIsNotedSoARestartPutsBackNoReadBeforeIt) {
    read("5K", 1);
    read("5K", 2);
    read("10K", 3);
    ASSERT_TRUE(initializeResults(event("5K"), raceFolder));
    read("5K", 4);
    killAndOpen();
    EXPECT_EQ(TimingRace::finishers(event("5K")), std::vector<int>{4});
    EXPECT_EQ(TimingRace::finishers(event("10K")), std::vector<int>{3});
}

// A reload reads the journal from the event's first read since its files were written, never
// from its start: a damaged record before the save costs it nothing.
TEST_F(SaveNotes, AReloadReadsNoJournalBeforeTheEventsReadsSinceItsFilesWereWritten) {
    read("5K", 1);
    read("10K", 2);
    ASSERT_FALSE(event("5K").save());
    read("5K", 3);
    std::optional<size_t> first;
    for (const JournalEntry& entry : readJournalEntries(readJournalPath()))
        if (!first && entry.kind == kJournalBlock) first = entry.at;
    ASSERT_TRUE(first);
    {
        std::fstream journal(readJournalPath(), std::ios::in | std::ios::out | std::ios::binary);
        journal.seekp(static_cast<std::streamoff>(*first));
        journal.put('?');
    }
    const std::optional<ReadsKept> kept = raceEvents().reloadResults(event("5K"), ResultsLoad::Both);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kept, 1);
    EXPECT_EQ(TimingRace::finishers(event("5K")), (std::vector<int>{1, 3}));
}

}  // namespace save_notes
