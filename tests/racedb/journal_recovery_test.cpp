// Opening a race whose program ended inside a save or between saves: the save that the
// journal noted is finished (only ever on the race's own result files), a save that was not
// noted is dropped, and only the reads after the note go back through the devices'
// processing. A whole save notes its renames before it makes them.

#include "racedb/journal_recovery.h"
#include "racedb/places_edit_journal.h"
#include "racedb/places_file.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "results_test_race.h"
#include "racedb/race_parts.h"
#include "support/scoped_install.h"
#include "core/ui_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::readFile;
using qvtest::times;
using qvtest::writeFile;

std::string le16(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
    return out;
}

std::string le32(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        for (int b = 0; b < 4; ++b) out += static_cast<char>(v >> (8 * b) & 0xFF);
    return out;
}

// The note of a save: 'M' renames <name>.saving to <name>, 'D' removes <name>.
std::string note(std::initializer_list<std::pair<char, std::string>> actions) {
    std::string out;
    for (const auto& [action, name] : actions) {
        out += action;
        out += le32({static_cast<int>(name.size())});
        out += name;
    }
    return out;
}

// A rename that the save checks: 'C' renames <name>.saving to <name> only while it holds the
// bytes the save wrote.
std::string checkedRename(const std::string& name, const std::string& bytes) {
    return note({{'C', name}}) + le32({static_cast<int>(bytes.size())}) + le32({static_cast<int>(journalChecksum(bytes))});
}

class JournalRecovery : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        db.addRecords(10);
        fiveK_ = addEvent("5K");
        // What the last whole save wrote: runners 1 and 2.
        writeFile(file("5K.FN2"), le16({1, 2}));
        writeFile(file("5K.TM4"), le32({100, 200}));
        readres(localEvent(*fiveK_), raceFolder);
    }
    void TearDown() override {
        readJournal().end(false);
        OpenRaceTest::TearDown();
    }
    std::string file(const std::string& name) { return (dir / name).string(); }
    void writeJournal(const std::vector<JournalEntry>& entries) {
        std::string bytes = "Quoravel read journal 1\n";
        for (const JournalEntry& e : entries) bytes += journalRecord(e.payload, e.kind);
        writeFile(readJournalPath(), bytes);
    }
    // The save that the program was making: runner 3 added.
    void stageTheSave() {
        writeFile(file("5K.FN2.saving"), le16({1, 2, 3}));
        writeFile(file("5K.TM4.saving"), le32({100, 200, 300}));
    }

    // The device rows' processing: takes the reads put back.
    struct TakenReads : RaceParts {
        std::vector<std::string> records;
        bool putBackReads(const std::vector<std::string>& blocks) override {
            records = blocks;
            return true;
        }
    };

    EventResults* fiveK_ = nullptr;
    TakenReads taken_;
    qvtest::ScopedInstall<RaceParts> installed_{racePartsSlot(), taken_};
    const std::vector<std::string>& putBack_ = taken_.records;
};

TEST_F(JournalRecovery, ASaveNotedBeforeTheEndIsFinishedAndOnlyTheReadsAfterItGoBack) {
    stageTheSave();
    writeJournal({{kJournalBlock, "read 3"},
                  {kJournalSave, note({{'M', "5K.FN2"}, {'M', "5K.TM4"}})},
                  {kJournalBlock, "read 4"}});
    openReadJournal();
    EXPECT_EQ(putBack_, (std::vector<std::string>{"read 4"}));
    EXPECT_EQ(finishOrder(*fiveK_), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times(*fiveK_), (std::vector<int>{100, 200, 300}));
    EXPECT_FALSE(fs::exists(file("5K.FN2.saving")));
    EXPECT_FALSE(fs::exists(file("5K.TM4.saving")));
}

// The line that says how many went back is a notice too (the status pane is soon the
// server's), and counts one read as one.
TEST_F(JournalRecovery, ThePutBackIsANoticeThatCountsInTheSingular) {
    struct OneRead : RaceParts {
        EventResults* event = nullptr;
        bool putBackReads(const std::vector<std::string>&) override { return event->setFin(4) == kResultsOk; }
    } oneRead;
    oneRead.event = fiveK_;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), oneRead);
    writeJournal({{kJournalBlock, "read 4"}});
    ui::HeadlessUi::instance().reset();
    openReadJournal();
    const std::string text =
        "Put back 1 read taken after the last save: the race had not been closed (1 block in its read journal)";
    std::vector<std::string> notices;
    for (const auto& n : ui::HeadlessUi::instance().notices()) notices.push_back(n.text);
    EXPECT_EQ(notices, (std::vector<std::string>{text}));
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), text);
}

TEST_F(JournalRecovery, ASaveThatNeverGotToItsNoteIsDroppedAndEveryReadGoesBack) {
    stageTheSave();
    writeJournal({{kJournalBlock, "read 3"}, {kJournalBlock, "read 4"}});
    openReadJournal();
    EXPECT_EQ(putBack_, (std::vector<std::string>{"read 3", "read 4"}));
    EXPECT_EQ(finishOrder(*fiveK_), (std::vector<int>{1, 2}));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2}));
    EXPECT_FALSE(fs::exists(file("5K.FN2.saving")));
}

TEST_F(JournalRecovery, ANoteTouchesNothingButTheRaceFoldersResultFiles) {
    stageTheSave();
    fs::create_directories(dir / "sub");
    writeFile(file("Events.xml"), "events");
    writeFile(file("Events.xml.saving"), "other events");
    writeFile(file("sub/5K.FN2.saving"), le16({9}));
    writeFile(file("race.DTA"), "records");
    writeJournal({{kJournalBlock, "read 3"},
                  {kJournalSave, note({{'M', "Events.xml"},
                                       {'M', "sub/5K.FN2"},
                                       {'M', "../5K.FN2"},
                                       {'D', "race.DTA"},
                                       {'D', "5K.TM4"},
                                       {'M', "5K.FN2"}})}});
    openReadJournal();
    EXPECT_EQ(readFile(file("Events.xml")), "events");
    EXPECT_EQ(readFile(file("race.DTA")), "records");
    EXPECT_EQ(readFile(file("5K.TM4")), le32({100, 200}));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2, 3}));
    EXPECT_TRUE(fs::exists(file("sub/5K.FN2.saving")));
    EXPECT_TRUE(dir.outside().empty());
}

TEST_F(JournalRecovery, AWholeSaveNotesItsRenamesBeforeItMakesThem) {
    readJournal().carry = [] { return std::vector<std::string>{"half a line"}; };
    ASSERT_TRUE(readJournal().start(readJournalPath()));
    ASSERT_TRUE(readJournal().append("read 3"));
    appendResults(*fiveK_, {{3, 300}});
    // The note is the last thing before the renames: a file that cannot take its rename (a
    // folder in its place) shows what was noted.
    fs::remove(file("5K.TM4"));
    fs::create_directories(dir / "5K.TM4" / "in the way");
    EXPECT_FALSE(saveAllResults(eventList));
    std::vector<JournalEntry> entries = readJournalEntries(readJournalPath());
    // Runner 3 and his time, typed after the read, are noted as they were made.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[1].payload.front(), kPlacesEditRecord);
    EXPECT_EQ(entries[2].payload.front(), kPlacesEditRecord);
    entries.erase(entries.begin() + 1, entries.begin() + 3);
    EXPECT_EQ(entries[0], (JournalEntry{kJournalBlock, "read 3"}));
    const std::vector<int> fins{1, 2, 3}, times{100, 200, 300};
    const std::vector<unsigned char> flags(3, 0);
    EXPECT_EQ(entries[1],
              (JournalEntry{kJournalSave, checkedRename("5K.FN2", le16({1, 2, 3})) +
                                              checkedRename("5K.TM4", le32({100, 200, 300})) +
                                              checkedRename("5K.PLC", placesFileBytes(fins, times, flags))}));
    EXPECT_EQ(entries[2].kind, kJournalSaveFailed);  // so "read 3" is still to be put back
    EXPECT_EQ(afterLastSave(entries), 0u);
    // The results the save could not write, then what the device rows carry.
    EXPECT_EQ(entries[3].kind, kJournalSnapshot);
    EXPECT_EQ(entries[4], (JournalEntry{kJournalBlock, "half a line"}));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2, 3}));

    fs::remove_all(dir / "5K.TM4");
    EXPECT_TRUE(saveAllResults(eventList));
    entries = readJournalEntries(readJournalPath());
    EXPECT_EQ(entries, (std::vector<JournalEntry>{{kJournalBlock, "half a line"}}));
    EXPECT_EQ(readFile(file("5K.TM4")), le32({100, 200, 300}));
    readJournal().carry = nullptr;
}

// A save noted before the end holds what it staged: a staged file that a later save left cut
// short (the disk full) is not renamed into place, and the results stay as the files hold them.
TEST_F(JournalRecovery, AStagedFileCutShortIsNeverTakenForTheResults) {
    writeFile(file("5K.FN2.saving"), "");
    writeFile(file("5K.TM4.saving"), le32({100}));
    writeJournal({{kJournalSave, checkedRename("5K.FN2", le16({1, 2})) + checkedRename("5K.TM4", le32({100, 200}))},
                  {kJournalBlock, "read 4"}});
    openReadJournal();
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2}));
    EXPECT_EQ(readFile(file("5K.TM4")), le32({100, 200}));
    EXPECT_EQ(finishOrder(*fiveK_), (std::vector<int>{1, 2}));
    EXPECT_EQ(putBack_, (std::vector<std::string>{"read 4"}));
    EXPECT_FALSE(fs::exists(file("5K.FN2.saving")));
    EXPECT_FALSE(fs::exists(file("5K.TM4.saving")));
}

// A save that cannot write the files notes the results in the journal; the next opening
// (after a crash, or a close whose save failed too) takes them from there, puts back the reads
// after them, and writes them once it can. A staged file of the failed save is not left.
TEST_F(JournalRecovery, ResultsASaveCouldNotWriteComeBackFromTheJournal) {
    ASSERT_TRUE(readJournal().start(readJournalPath()));
    appendResults(*fiveK_, {{3, 300}, {4, 400}});
    // A folder where the staged finish order goes: the save cannot write it.
    fs::create_directories(dir / "5K.FN2.saving" / "in the way");
    EXPECT_FALSE(saveAllResults(eventList));
    ASSERT_TRUE(readJournal().append("read 5"));
    fs::remove_all(dir / "5K.FN2.saving");
    EXPECT_FALSE(fs::exists(file("5K.TM4.saving")));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2}));
    // The program ends; the next opening reads the files first.
    readJournal().end(false);
    readres(localEvent(*fiveK_), raceFolder);
    ASSERT_EQ(finishOrder(*fiveK_), (std::vector<int>{1, 2}));
    openReadJournal();
    EXPECT_EQ(finishOrder(*fiveK_), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(times(*fiveK_), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(putBack_, (std::vector<std::string>{"read 5"}));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2, 3, 4}));
    EXPECT_EQ(readFile(file("5K.TM4")), le32({100, 200, 300, 400}));
}

// A save of one event that the journal noted before the end is finished; the event's reads
// before its note are in its files, and an event whose save wrote one list goes on from the
// places that save took: no block before the note is put back into it, every block after.
TEST_F(JournalRecovery, AnEventsSaveNotedBeforeTheEndIsFinishedAndItsReadsBeforeItStayInItsFiles) {
    struct HeldBlocks : RaceParts {
        EventResults* event = nullptr;
        std::vector<bool> held;
        bool putBackReads(const std::vector<std::string>& blocks) override {
            for (size_t i = 0; i < blocks.size(); ++i) {
                nextPutBackBlock();
                held.push_back(filesHoldPutBackRead(*event));
            }
            return true;
        }
    } parts;
    parts.event = fiveK_;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    struct Case {
        const char* name;
        unsigned lists;
        std::vector<int> fins, times;  // what the event holds after the opening
    };
    const Case cases[] = {
        {"both lists", kWrittenBoth, {1, 2, 3}, {100, 200, 300}},
        // The times alone: runner 3's read went to the times file; the finish order goes on
        // from the places the save took (runner 3 with it), not from the file that lacks him.
        {"the times alone", kWrittenTimes, {1, 2, 3}, {100, 200, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parts.held.clear();
        writeFile(file("5K.FN2"), le16({1, 2}));
        writeFile(file("5K.TM4"), le32({100, 200}));
        readres(localEvent(*fiveK_), raceFolder);
        std::string renames;
        if (c.lists & kWrittenFinishOrder) {
            writeFile(file("5K.FN2.saving"), le16({1, 2, 3}));
            renames += checkedRename("5K.FN2", le16({1, 2, 3}));
        }
        if (c.lists & kWrittenTimes) {
            writeFile(file("5K.TM4.saving"), le32({100, 200, 300}));
            renames += checkedRename("5K.TM4", le32({100, 200, 300}));
        }
        const std::string header = "Quoravel read journal 1\n";
        const std::string first = journalRecord("read 3");
        EventSaveNote saved;
        saved.event = "5k";
        saved.lists = c.lists;
        saved.at = static_cast<long>(header.size() + first.size());
        saved.renames = renames;
        if (c.lists != kWrittenBoth) saved.places = WrittenPlaces{{1, 2, 3}, {100, 200, 300}, {1, 0, 1}};
        writeJournal({{kJournalBlock, "read 3"}, {kJournalEventSave, encodeEventSave(saved)}, {kJournalBlock, "read 4"}});
        openReadJournal();
        EXPECT_EQ(finishOrder(*fiveK_), c.fins);
        EXPECT_EQ(times(*fiveK_), c.times);
        EXPECT_EQ(parts.held, (std::vector<bool>{true, false}));
        EXPECT_FALSE(fs::exists(file("5K.FN2.saving")));
        EXPECT_FALSE(fs::exists(file("5K.TM4.saving")));
        // What the opening saved holds the places and their marks.
        EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2, 3}));
        if (c.lists != kWrittenBoth) {
            auto lock = fiveK_->hold();
            EXPECT_EQ(localEvent(*fiveK_).placeList().marksOf(3), (std::vector<unsigned char>{1, 0, 1}));
        }
        readJournal().end(false);
    }
    // A note that is not whole is not finished, and holds nothing.
    writeFile(file("5K.FN2.saving"), le16({9}));
    writeJournal({{kJournalBlock, "read 3"}, {kJournalEventSave, "\1 cut"}, {kJournalBlock, "read 4"}});
    parts.held.clear();
    openReadJournal();
    EXPECT_EQ(parts.held, (std::vector<bool>{false, false}));
    EXPECT_EQ(readFile(file("5K.FN2")), le16({1, 2, 3}));
}

// Each change of 5K's places (a line typed, a time typed, a place deleted, a cut, a runner
// put in, a sort, an insertion's placeholder put in and filled, one put in and taken out) is
// noted in the journal as what makes it again: the note made on the places before it gives
// the places after it, as the files would hold them; a change that changes nothing is not
// noted.
TEST_F(JournalRecovery, EachChangeOfThePlacesIsNotedAsWhatMakesItAgain) {
    ASSERT_TRUE(readJournal().start(readJournalPath()));
    EventResults& e = *fiveK_;
    using Where = ResultsStore::EntryWhere;
    auto typed = [&](std::optional<int> record, std::optional<int> time) {
        ResultsStore::EditorEntry entry;
        entry.where = Where::End;
        entry.record = record;
        entry.time = time;
        (void)e.storeEntry(entry);
    };
    auto placeholder = [&](ResultsStore::EditKind kind, int place) {
        ResultsStore::EditorEdit edit;
        edit.kind = kind;
        edit.place = place;
        edit.halves = kPlaceRunners;
        if (place <= e.getN_bibs()) edit.seenRecord = e.getFin(place);
        if (place <= e.getN_times()) edit.seenTime = e.getTime(place);
        (void)e.editPlaces(edit);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a bib typed on the end row", [&] { typed(3, std::nullopt); }},
        {"a time typed on the end row", [&] { typed(std::nullopt, 300); }},
        {"a line typed on the end row", [&] { typed(4, 400); }},
        {"a time that waits for its runner", [&] { typed(std::nullopt, 450); }},
        {"another after it", [&] { typed(std::nullopt, 470); }},
        {"that time changed where it stands", [&] { (void)e.setTime(e.getN_times(), 480); }},
        {"the first place deleted", [&] { (void)e.deletePlace(1, e.getFin(1)); }},
        {"the runners cut to one", [&] { (void)e.setN_bibs(1, true); }},
        {"a runner put in at place 1", [&] { (void)e.insertFin(1, 5); }},
        {"a time changed where it stands", [&] { (void)e.setTime(1, 50); }},
        {"a sort by time", [&] { (void)e.sortByTime(); }},
        {"Ctrl+Enter in F3 at place 1", [&] { placeholder(ResultsStore::EditKind::InsertPlaceholder, 1); }},
        {"a bib typed into it", [&] {
             ResultsStore::EditorEntry entry;
             entry.where = Where::Replace;
             entry.place = 1;
             entry.seenRecord = -1;
             entry.record = 6;
             (void)e.storeEntry(entry);
         }},
        {"Ctrl+Enter again", [&] { placeholder(ResultsStore::EditKind::InsertPlaceholder, 2); }},
        {"Esc", [&] { placeholder(ResultsStore::EditKind::RemovePlaceholder, 2); }},
        {"a refused change", [&] { (void)e.setN_bibs(-1, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WrittenPlaces before = localEvent(e).writtenPlaces();
        const size_t records = readJournalEntries(readJournalPath()).size();
        c.change();
        const WrittenPlaces after = localEvent(e).writtenPlaces();
        const std::vector<JournalEntry> entries = readJournalEntries(readJournalPath());
        if (before == after) {
            EXPECT_EQ(entries.size(), records) << "a change of nothing was noted";
            continue;
        }
        ASSERT_EQ(entries.size(), records + 1);
        const std::optional<PlacesChange> noted = decodePlacesChange(entries.back().payload);
        ASSERT_TRUE(noted);
        WrittenPlaces again = before;
        ASSERT_TRUE(applyPlacesChange(again, *noted));
        EXPECT_EQ(again, after);
    }
}

// A save of one event as the journal notes it reads back as written; a payload that is not a
// whole note reads as none.
TEST(EventSaveNotes, ReadBackAsWrittenAndNothingFromAPartOfOne) {
    EventSaveNote one;
    one.event = "5K";
    one.lists = kWrittenTimes;
    one.at = 5000000000L;
    one.renames = "C....";
    one.places = WrittenPlaces{{1, 2}, {100, 200, 300}, {1, 0, 2}};
    EventSaveNote both = one;
    both.lists = kWrittenBoth;
    both.places.reset();
    for (const EventSaveNote& note : {one, both}) {
        const std::string bytes = encodeEventSave(note);
        const std::optional<EventSaveNote> back = decodeEventSave(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->event, note.event);
        EXPECT_EQ(back->lists, note.lists);
        EXPECT_EQ(back->at, note.at);
        EXPECT_EQ(back->renames, note.renames);
        EXPECT_EQ(back->places, note.places);
        for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(decodeEventSave(bytes.substr(0, cut))) << cut;
    }
    // Both lists with places, or one without, is no note.
    EventSaveNote odd = both;
    odd.places = one.places;
    EXPECT_FALSE(decodeEventSave(encodeEventSave(odd)));
    odd = one;
    odd.places.reset();
    EXPECT_FALSE(decodeEventSave(encodeEventSave(odd)));
}

// The snapshot a later save noted wins over the save before it; a snapshot no later than the
// last noted save is that save's past.
TEST(JournalRecoveryPlan, TheLastSnapshotAfterTheLastSaveGivesTheResults) {
    const std::vector<JournalEntry> entries = {{kJournalBlock, "1"},    {kJournalSnapshot, "W1"}, {kJournalBlock, "2"},
                                               {kJournalSave, "S"},     {kJournalBlock, "3"},     {kJournalSnapshot, "W2"},
                                               {kJournalBlock, "4"},    {kJournalSnapshot, "W3"}, {kJournalBlock, "5"}};
    const RecoveryPlan r = recoveryPlan(entries);
    EXPECT_EQ(r.save, 4u);
    EXPECT_EQ(r.snapshot, 8u);
    EXPECT_EQ(r.blocks, (std::vector<std::string>{"5"}));
    const std::vector<JournalEntry> older = {{kJournalSnapshot, "W1"}, {kJournalBlock, "1"}, {kJournalSave, "S"},
                                             {kJournalBlock, "2"}};
    const RecoveryPlan o = recoveryPlan(older);
    EXPECT_EQ(o.save, 3u);
    EXPECT_EQ(o.snapshot, 0u);
    EXPECT_EQ(o.blocks, (std::vector<std::string>{"2"}));
}

}  // namespace
