// The read journal's file: records read back up to the first one a crash cut off, and the
// journal tied to the saves: a complete save starts it afresh with what is carried over, any
// other save keeps it, and a clean close removes it; the save that holds the reads before it
// is the last one noted and not undone.

#include "racedb/read_journal.h"
#include "support/small_disk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

const std::string kHeader = "Quoravel read journal 1\n";

std::string fileOf(const Records& records) {
    std::string bytes = kHeader;
    for (const std::string& r : records) bytes += journalRecord(r);
    return bytes;
}

Records blocksOf(const std::vector<JournalEntry>& entries) {
    Records blocks;
    for (const JournalEntry& e : entries)
        if (e.kind == kJournalBlock) blocks.push_back(e.payload);
    return blocks;
}

TEST(ReadJournalFile, RecordsAreReadUpToTheFirstOneCutOffOrDamaged) {
    const Records three{"first", std::string("se\0cond", 7), std::string(3000, 'x')};
    const std::string whole = fileOf(three);
    const size_t thirdStart = fileOf({three[0], three[1]}).size();
    struct Case {
        const char* name;
        std::string bytes;
        Records expected;
    };
    std::string flipped = whole;
    flipped[kHeader.size() + journalRecord(three[0]).size() + 7] ^= 0x20;  // inside the second payload
    std::string tooLong = fileOf({three[0]}) + "R" + std::string("\xFF\xFF\xFF\x7F", 4) + "abcd";
    const Case cases[] = {
        {"whole", whole, three},
        {"cut in the third's length", whole.substr(0, thirdStart + 3), {three[0], three[1]}},
        {"cut in the third's payload", whole.substr(0, thirdStart + 100), {three[0], three[1]}},
        {"cut in the third's checksum", whole.substr(0, whole.size() - 1), {three[0], three[1]}},
        {"zeros after the second", fileOf({three[0], three[1]}) + std::string(64, '\0'), {three[0], three[1]}},
        {"a damaged second", flipped, {three[0]}},
        {"a length beyond any record", tooLong, {three[0]}},
        {"another header", "Quoravel read journal 2\n" + whole.substr(kHeader.size()), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocksOf(parseJournal(c.bytes)), c.expected);
    }
}

TEST(ReadJournalFile, TheReadsInTheFilesAreThoseBeforeTheLastSaveNotUndone) {
    struct Case {
        const char* name;
        std::string kinds;  // one record of each kind, in order
        size_t after;
    };
    const Case cases[] = {
        {"no save", "RR", 0},
        {"a save", "RRSR", 3},
        {"two saves", "RSRSR", 4},
        {"a save undone", "RRSXR", 0},
        {"the second save undone", "RSRSXR", 2},
        {"an undoing without a save", "RXR", 0},
        // A save of one event undone is its own: the save of the race before it stands.
        {"an event's save undone", "RSREXR", 2},
        {"a save after an event's save, undone", "RSRESXR", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = kHeader;
        for (char kind : c.kinds) bytes += journalRecord(std::string(1, kind), kind);
        std::vector<JournalEntry> entries = parseJournal(bytes);
        ASSERT_EQ(entries.size(), c.kinds.size());
        EXPECT_EQ(afterLastSave(entries), c.after);
    }
}

// What an opening takes: the saves of one event after the last save of the race and its
// snapshot (none undone), and the blocks after both with where each begins in the file.
TEST(ReadJournalFile, AnOpeningFinishesTheEventsSavesAfterTheLastSaveAndSnapshot) {
    struct Case {
        const char* name;
        std::string kinds;
        std::vector<size_t> eventSaves;  // the records of the 'E' notes taken
        size_t blocks;
    };
    const Case cases[] = {
        {"an event's save after the save", "RSRERE", {3, 5}, 2},
        {"before the save", "RERSR", {}, 1},
        {"before the snapshot", "RSRERWR", {}, 1},
        {"after the snapshot", "RSRWRER", {5}, 2},
        {"one undone", "RERXERE", {4, 6}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = kHeader;
        for (char kind : c.kinds) bytes += journalRecord(std::string(1, kind), kind);
        const std::vector<JournalEntry> entries = parseJournal(bytes);
        const RecoveryPlan plan = recoveryPlan(entries);
        EXPECT_EQ(plan.eventSaves, c.eventSaves);
        ASSERT_EQ(plan.blocks.size(), c.blocks);
        ASSERT_EQ(plan.blockStarts.size(), c.blocks);
        for (size_t i = 0; i < c.blocks; ++i) EXPECT_EQ(bytes.substr(plan.blockStarts[i], 1), "R");
    }
}

class ReadJournalLife : public ::testing::Test {
protected:
    void TearDown() override { journal_.end(false); }
    Records onFile() { return blocksOf(readJournalEntries(path_)); }

    qvtest::TempDir dir_;
    std::string path_ = (dir_ / "race.journal").string();
    ReadJournal journal_;
};

TEST_F(ReadJournalLife, ACompleteSaveStartsItAfreshWithWhatIsCarried) {
    Records carried;
    journal_.carry = [&] { return carried; };
    ASSERT_TRUE(journal_.start(path_, {"put back, not saved"}));
    EXPECT_TRUE(journal_.append("a"));
    EXPECT_TRUE(journal_.append("b"));
    EXPECT_EQ(onFile(), (Records{"put back, not saved", "a", "b"}));

    // A save that could not write everything keeps every read.
    EXPECT_FALSE(journal_.saveThenStartFresh([] { return false; }));
    EXPECT_EQ(onFile(), (Records{"put back, not saved", "a", "b"}));
    // A read taken while the files were written may be missing from them: it stays.
    EXPECT_TRUE(journal_.saveThenStartFresh([&] { return journal_.append("c"); }));
    EXPECT_EQ(onFile(), (Records{"put back, not saved", "a", "b", "c"}));

    // A save that notes its renames has appended no read.
    carried = {"half a line"};
    EXPECT_TRUE(journal_.saveThenStartFresh([&] { return journal_.noteSave("renames"); }));
    EXPECT_EQ(onFile(), (Records{"half a line"}));
    EXPECT_TRUE(journal_.append("d"));
    EXPECT_EQ(onFile(), (Records{"half a line", "d"}));
}

TEST_F(ReadJournalLife, ASaveThatFindsNothingNewLeavesTheFileAlone) {
    // The file as it stands: a rewrite renames a new file into place.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path_.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    Records carried{"waits"};
    journal_.carry = [&] { return carried; };
    ASSERT_TRUE(journal_.start(path_));
    EXPECT_TRUE(journal_.append("a"));
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_EQ(onFile(), (Records{"waits"}));

    // An idle race saves every second: the journal is not written again.
    const auto before = inode();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(onFile(), (Records{"waits"}));
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename(), "race.journal") << "a file left beside the journal";

    // A read that stopped waiting while a save wrote the files may not be in them: it stays.
    carried = {};
    EXPECT_TRUE(journal_.saveThenStartFresh([&] {
        journal_.noteCarryChanged();
        return true;
    }));
    EXPECT_EQ(onFile(), (Records{"waits"}));
    // The next save holds it, and the journal then holds what is still carried.
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_EQ(onFile(), Records{});
}

TEST_F(ReadJournalLife, ACloseKeepsJustTheReadsThatStillWait) {
    ASSERT_TRUE(journal_.start(path_));
    EXPECT_TRUE(journal_.append("stored and saved"));
    EXPECT_TRUE(journal_.keepAtEnd({"waits for its event"}));
    journal_.end(true);
    EXPECT_EQ(onFile(), (Records{"waits for its event"}));
    // Without an open journal nothing can be kept: the caller is told.
    EXPECT_FALSE(journal_.keepAtEnd({"lost"}));
    // The next opening starts with them and a close after a save that holds them removes it.
    ASSERT_TRUE(journal_.start(path_, onFile()));
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    journal_.end(true);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ReadJournalLife, ACleanCloseRemovesItAndAnyOtherEndKeepsIt) {
    ASSERT_TRUE(journal_.start(path_));
    EXPECT_TRUE(journal_.append("a"));
    journal_.end(false);
    EXPECT_EQ(onFile(), (Records{"a"}));
    EXPECT_FALSE(journal_.append("after the end"));

    // A start over the journal that end left replaces it.
    ASSERT_TRUE(journal_.start(path_));
    EXPECT_EQ(onFile(), Records{});
    EXPECT_TRUE(journal_.append("b"));
    EXPECT_EQ(onFile(), (Records{"b"}));
    journal_.end(true);
    EXPECT_FALSE(fs::exists(path_));
}

// A reload reads only the journal after the point its event's files were written: by the
// save of the race, by a save of the event, of one of its lists; where the two lists were
// written at different points, from the older one, saying where each was written.
TEST_F(ReadJournalLife, AReloadTakesTheEventsReadsSinceItsFilesWereWritten) {
    ASSERT_TRUE(journal_.start(path_));
    auto read = [&](const char* event, const std::string& payload) {
        EXPECT_TRUE(journal_.appendToRace({{event, payload}}));
    };
    auto since = [&](const char* event) {
        std::optional<ReadsSinceWritten> s = journal_.readsSinceWritten(event, journal_.position());
        EXPECT_TRUE(s);
        return s.value_or(ReadsSinceWritten{});
    };
    read("5K", "a");
    EXPECT_TRUE(journal_.append("a block"));
    read("10K", "x");
    EXPECT_EQ(since("5K").records, (Records{"a"}));
    EXPECT_EQ(since("10k").records, (Records{"x"}));

    // A save of the race holds every event's reads before its note; one undone holds none.
    EXPECT_TRUE(journal_.noteSave("renames"));
    read("5K", "b");
    EXPECT_EQ(since("5K").records, (Records{"b"}));
    EXPECT_EQ(since("10K").records, Records{});
    journal_.noteSaveFailed();
    EXPECT_EQ(since("5K").records, (Records{"a", "b"}));

    // A save of 5K alone: its reads before it are in its files, 10K's are not.
    journal_.eventWritten("5k", kWrittenBoth, journal_.position());
    read("5K", "c");
    read("10K", "y");
    EXPECT_EQ(since("5K").records, (Records{"c"}));
    EXPECT_EQ(since("10K").records, (Records{"x", "y"}));

    // The times alone: "c", stored since the finish order was written, is in the times file
    // only: the reads since the older file come, each with where it is, and where each list was.
    journal_.eventWritten("5K", kWrittenTimes, journal_.position());
    read("5K", "d");
    const ReadsSinceWritten apart = since("5K");
    EXPECT_EQ(apart.records, (Records{"c", "d"}));
    ASSERT_EQ(apart.at.size(), 2u);
    EXPECT_LE(apart.finishOrder, apart.at[0]);
    EXPECT_LT(apart.at[0], apart.times);
    EXPECT_LE(apart.times, apart.at[1]);
    // Both lists written at one point: the reads since it.
    const JournalPosition both = journal_.position();
    journal_.eventWritten("5K", kWrittenFinishOrder, both);
    journal_.eventWritten("5K", kWrittenTimes, both);
    read("5K", "e");
    EXPECT_EQ(since("5K").finishOrder, since("5K").times);
    EXPECT_EQ(since("5K").records, (Records{"e"}));
    // The finish order alone again, with 10K's read between only: "e" is in its file only.
    read("10K", "y2");
    journal_.eventWritten("5K", kWrittenFinishOrder, journal_.position());
    EXPECT_EQ(since("5K").records, (Records{"e"}));
    journal_.eventWritten("5K", kWrittenTimes, journal_.position());
    EXPECT_EQ(since("5K").records, Records{});

    // A position of another start says nothing, and a fresh start forgets every event's.
    journal_.eventWritten("10K", kWrittenBoth, {both.start - 1, both.length});
    EXPECT_EQ(since("10K").records, (Records{"x", "y", "y2"}));
    EXPECT_EQ(journal_.readsSinceWritten("10K", {both.start - 1, both.length}), std::nullopt);
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    read("10K", "z");
    EXPECT_EQ(since("10K").records, (Records{"z"}));
}

// A journal that an opening started with the reads it put back does not know which events'
// files hold them: until a save of the whole race holds them, no reload takes them.
TEST_F(ReadJournalLife, TheReadsAnOpeningPutBackAreNoReloadsUntilASaveHoldsThem) {
    ASSERT_TRUE(journal_.start(path_, {"put back"}));
    EXPECT_EQ(journal_.readsSinceWritten("5K", journal_.position()), std::nullopt);
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_TRUE(journal_.appendToRace({{"5K", "a"}}));
    const std::optional<ReadsSinceWritten> since = journal_.readsSinceWritten("5K", journal_.position());
    ASSERT_TRUE(since);
    EXPECT_EQ(since->records, (Records{"a"}));
}

// A save of one event is noted only in the journal its lists were taken in.
TEST_F(ReadJournalLife, AnEventsSaveIsNotedOnlyInTheJournalItsListsWereTakenIn) {
    ASSERT_TRUE(journal_.start(path_));
    const JournalPosition at = journal_.position();
    EXPECT_TRUE(journal_.noteEventSave("5K's save", at));
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_FALSE(journal_.noteEventSave("5K's save, taken before the fresh start", at));
    const std::vector<JournalEntry> entries = readJournalEntries(path_);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const JournalEntry& e) { return e.kind == kJournalEventSave; }));
}

TEST_F(ReadJournalLife, AJournalThatCannotBeWrittenTakesNoReadsAndSavesStillWork) {
    const std::string missing = (dir_ / "no" / "race.journal").string();
    EXPECT_FALSE(journal_.start(missing));
    EXPECT_FALSE(journal_.isOpen());
    EXPECT_FALSE(journal_.append("a"));
    bool saved = false;
    EXPECT_TRUE(journal_.saveThenStartFresh([&] { return saved = true; }));
    EXPECT_TRUE(saved);
    // Once the folder is there, the next save starts it.
    fs::create_directories(dir_ / "no");
    EXPECT_TRUE(journal_.saveThenStartFresh([] { return true; }));
    EXPECT_TRUE(journal_.append("b"));
    EXPECT_EQ(blocksOf(readJournalEntries(missing)), (Records{"b"}));
}

}  // namespace

namespace {

// The journal keeps room on its disk ahead of its end: once the disk is full, the blocks still
// taken and the results a save could not write still reach it, well past its last page.
TEST(ReadJournalOnAFullDisk, BlocksAndSnapshotsStillGoIn) {
    qvtest::TempDir dir;
    qvtest::SmallDisk disk(dir.path(), 8 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string path = (dir.path() / "RACE.journal").string();
    ReadJournal journal;
    ASSERT_TRUE(journal.start(path));
    ASSERT_TRUE(disk.fill());
    Records expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back(std::string(1000, static_cast<char>('a' + i % 26)));
        ASSERT_TRUE(journal.append(expected.back())) << i;
    }
    const std::string snapshot(20000, 's');
    EXPECT_TRUE(journal.noteSnapshot(snapshot, false));
    journal.end(false);
    const std::vector<JournalEntry> entries = readJournalEntries(path);
    EXPECT_EQ(blocksOf(entries), expected);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), (JournalEntry{kJournalSnapshot, snapshot}));
}

}  // namespace

namespace {

// A workstation's journal on a disk too small for its room ahead: once the disk is full its
// records wait in memory (none lost, the disk said not to hold them), a write the disk cut
// short leaves nothing in the file that would hide later records, and once the disk has room
// again the file holds every record, in order, also after the journal ended and was taken up
// again meanwhile.
TEST(ReadJournalOnAFullDisk, AWorkstationsRecordsWaitInMemoryAndReachTheFileOnceThereIsRoom) {
    qvtest::TempDir dir;
    qvtest::SmallDisk disk(dir.path(), 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string path = (dir.path() / "reads-RACE-1.journal").string();
    ReadJournal journal;
    EXPECT_TRUE(journal.resume(path));
    Records expected;
    auto keep = [&](int i, size_t size) {
        expected.push_back(std::string(size, static_cast<char>('a' + i % 26)));
        if (i % 2) journal.keep(expected.back());
        else EXPECT_TRUE(journal.append(expected.back())) << i;
    };
    auto fileHoldsAStart = [&] {
        const Records inFile = blocksOf(readJournalEntries(path));
        return inFile.size() < expected.size() &&
               inFile == Records(expected.begin(), expected.begin() + static_cast<long>(inFile.size()));
    };
    keep(0, 100);
    EXPECT_TRUE(journal.keptOnDisk());
    for (bool endedMeanwhile : {false, true}) {
        SCOPED_TRACE(endedMeanwhile ? "ended and taken up again meanwhile" : "open all along");
        ASSERT_TRUE(disk.fill());
        // More than the last page of the file holds, some records cut short by the full disk.
        for (int i = 1; i <= 12; ++i) keep(i, 1500);
        EXPECT_FALSE(journal.keptOnDisk());
        EXPECT_EQ(journal.records(0), expected) << "a record was lost";
        EXPECT_TRUE(fileHoldsAStart());
        if (endedMeanwhile) {
            journal.end(false);
            EXPECT_FALSE(journal.resume(path));
            keep(13, 100);
            EXPECT_EQ(journal.records(0), expected);
        }
        disk.release();
        EXPECT_TRUE(qvtest::waitUntil([&] { return journal.tryKeepingOnDisk(); }, std::chrono::seconds(5)));
        keep(14, 100);
        EXPECT_TRUE(journal.keptOnDisk());
        EXPECT_EQ(blocksOf(readJournalEntries(path)), expected);
    }
    journal.end(false);
    EXPECT_EQ(blocksOf(readJournalEntries(path)), expected);
}

}  // namespace
