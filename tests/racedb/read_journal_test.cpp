// The read journal's file: records read back up to the first one a crash cut off, and the
// journal tied to the saves: a complete save starts it afresh with what is carried over, any
// other save keeps it, and a clean close removes it; the save that holds the reads before it
// is the last one noted and not undone.

#include "racedb/read_journal.h"
#include "support/small_disk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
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
