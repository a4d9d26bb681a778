#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::readFile;
using qvtest::times;
using qvtest::writeFile;

class ResultFiles : public qvtest::OpenRaceTest {
protected:
    fs::path file(const std::string& name) { return dir / name; }
    std::string runPython(const std::string& script) {
        std::string scriptPath = (dir / "check.py").string();
        writeFile(scriptPath, script);
        std::string command = qvtest::systemPython() + " " + scriptPath + " " + dir.folder();
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return "popen failed";
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
        return out;
    }
};

std::string bytesOf(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

TEST_F(ResultFiles, SmallEventWritesTheDocumentedBytes) {
    db.addRecords(400);
    EventResults* e = addEvent("5K");
    appendResults(*e, {{12, 123456}, {7, 0}, {300, 0x7FFFFF01}});
    ASSERT_TRUE(writeres(*e, raceFolder, true));
    EXPECT_EQ(readFile(file("5K.FN2")), bytesOf({0x0C, 0x00, 0x07, 0x00, 0x2C, 0x01}));
    EXPECT_FALSE(fs::exists(file("5K.FN4")));
    EXPECT_EQ(readFile(file("5K.TM4")), bytesOf({0x40, 0xE2, 0x01, 0x00, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(e->changed, 0u);
}

// The files are checked with an independent reader of the bytes and read back into a
// fresh event, which must hold exactly what was written.
TEST_F(ResultFiles, FilesReadByPythonStructAndReadBackAreIdentical) {
    db.addRecords(30000);
    Settings.saveAsciiBibs = true;
    EventResults* e = addEvent("Marathon", 30010);
    std::vector<int> wantFins, held, wantTimes;
    for (int i = 0; i < 20000; ++i) {
        wantFins.push_back(1 + (i * 7919) % 29999);
        held.push_back(i % 3 == 0 ? -i * 37 : i * 1237 + 5);
        // A negative time an older file held is written as none yet.
        wantTimes.push_back(std::max(held.back(), 0));
    }
    // Negative times come only from older files: the list is set whole, as a load sets it.
    localEvent(*e).placeList().setAll(wantFins, held, {});
    e->changed = kResultsChanged;
    e->save();
    EXPECT_EQ(e->changed, 0u);

    std::string out = runPython(R"(
import struct, sys
folder = sys.argv[1]
fn2 = open(folder + 'Marathon.FN2', 'rb').read()
tm4 = open(folder + 'Marathon.TM4', 'rb').read()
fna = open(folder + 'Marathon.FNA', 'rb').read()
fins = struct.unpack('<%dH' % (len(fn2) // 2), fn2)
times = struct.unpack('<%di' % (len(tm4) // 4), tm4)
lines = fna.split(b'\r\n')
assert lines[-1] == b''
bibs = [int(l) for l in lines[:-1]]
assert all(len(l) == 5 for l in lines[:-1])
print(len(fins), sum(fins), fins[0], fins[-1])
print(len(times), sum(times), times[0], times[1], times[-1])
print(len(bibs), bibs == list(fins))
)");
    long long finSum = 0, timeSum = 0;
    for (int f : wantFins) finSum += f;
    for (int t : wantTimes) timeSum += t;
    std::string want = std::to_string(wantFins.size()) + " " + std::to_string(finSum) + " " +
                       std::to_string(wantFins.front()) + " " + std::to_string(wantFins.back()) + "\n" +
                       std::to_string(wantTimes.size()) + " " + std::to_string(timeSum) + " " +
                       std::to_string(wantTimes[0]) + " " + std::to_string(wantTimes[1]) + " " +
                       std::to_string(wantTimes.back()) + "\n" + std::to_string(wantFins.size()) + " True\n";
    EXPECT_EQ(out, want);

    LocalEventResults back("Marathon");
    back.AllocateNewMemorySize(10);
    readres(back, raceFolder);
    EXPECT_EQ(finishOrder(back), wantFins);
    EXPECT_EQ(times(back), wantTimes);
    EXPECT_EQ(back.changed, 0u);
    EXPECT_GE(back.getAllocatedMemorySize(), 20000);
}

TEST_F(ResultFiles, ReadersTakeWhatOtherProgramsWrite) {
    db.addRecords(49);  // records 0 .. 49
    db.setLive(9, false);
    std::string out = runPython(R"(
import struct, sys
folder = sys.argv[1]
open(folder + 'A.FN2', 'wb').write(struct.pack('<3H', 5, 70, 9) + b'\x01')
open(folder + 'A.TM2', 'wb').write(struct.pack('<4H', 3725, 1, 2, 3))
open(folder + 'B.TM4', 'wb').write(struct.pack('<2i', 1, -2) + b'\x07')
open(folder + 'B.TM2', 'wb').write(struct.pack('<1H', 9))
print('ok')
)");
    ASSERT_EQ(out, "ok\n");

    LocalEventResults a("a", 3);  // names match the files without case
    a.changed = kTimesChanged;
    readres(a, raceFolder);
    // A 7-byte .FN2 holds 3 entries; 70 is beyond the database and 9 is deleted: both become 0.
    EXPECT_EQ(finishOrder(a), (std::vector<int>{5, 0, 0}));
    // .TM2 holds whole seconds, is read only up to the capacity and leaves the change bit.
    EXPECT_EQ(times(a), (std::vector<int>{372500, 100, 200}));
    EXPECT_EQ(a.changed, kTimesChanged);

    LocalEventResults b("B", 10);
    appendResults(b, {{1, 1}});
    readres(b, raceFolder);
    EXPECT_EQ(finishOrder(b), (std::vector<int>{1}));  // no .FN2: the finish order stays
    EXPECT_EQ(times(b), (std::vector<int>{1, -2}));    // .TM4 before .TM2

    LocalEventResults c("C", 10);
    appendResults(c, {{1, 1}});
    readres(c, raceFolder);
    EXPECT_EQ(c.getN_times(), 0);  // neither times file: no times
}

// Result files that hold a number past the race's records (written before such numbers were
// refused) open as the bandit record at that place, its time kept, and cost the event's index
// of places no more than the race: the reads that follow are stored and found as before.
TEST_F(ResultFiles, ANumberPastTheRaceInTheFilesCostsNoMoreThanTheRace) {
    db.addRecords(10);
    EventResults* e = addEvent("5K");
    auto ints = [](const std::vector<int>& values) {
        std::string bytes;
        for (int v : values)
            for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((static_cast<unsigned>(v) >> shift) & 0xFF);
        return bytes;
    };
    writeFile(file("5K.FN4"), ints({1, 2000000000, 2, 300000000}));
    writeFile(file("5K.TM4"), ints({100, 200, 300, 400}));
    ASSERT_FALSE(e->load());
    EXPECT_EQ(finishOrder(*e), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(times(*e), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(e->storeRead(ResultsStore::ReadKind::Lap, 2, 500), ResultsStore::ReadStore::Ok);
    EXPECT_EQ(e->findLastFin(2), 5);
    EXPECT_EQ(e->findLastFin(0), 4);
    EXPECT_LE(localEvent(*e).placeList().indexBytes(), size_t{64} << 10) << "the index outgrew the race";
}

TEST_F(ResultFiles, OnlyChangedArraysAreWrittenExceptBySave) {
    db.addRecords(5);
    Settings.saveAsciiBibs = true;
    EventResults* e = addEvent("5K");
    appendResults(*e, {{1, 100}, {-1, 200}, {2, 300}});  // an insertion's runner still open at place 2
    e->changed = 0;
    saveAllFna(eventList);
    EXPECT_TRUE(saveAllResults(eventList));
    writeres(*e, raceFolder, true);
    writeresascii(*e, raceFolder);
    EXPECT_FALSE(fs::exists(file("5K.FN2")));
    EXPECT_FALSE(fs::exists(file("5K.TM4")));
    EXPECT_FALSE(fs::exists(file("5K.FNA")));

    e->save();
    // The open insertion is no place of the files (places_written.h).
    EXPECT_EQ(readFile(file("5K.FNA")), "    1\r\n    2\r\n");
    EXPECT_EQ(readFile(file("5K.FN2")).size(), 4u);
    EXPECT_EQ(readFile(file("5K.TM4")).size(), 12u);
    EXPECT_EQ(e->changed, 0u);
}

TEST_F(ResultFiles, SaveAllResultsCopiesToTheResultsFolderAndClearsTheBits) {
    db.addRecords(5);
    qvtest::TempDir copies;
    Settings.saveResultsDir = copies.path().string();  // without its '/'
    Settings.saveAsciiBibs = true;
    EventResults* e = addEvent("10K");
    addEvent("NoArrays", 0);
    appendResults(*e, {{1, 100}});
    saveAllFna(eventList);
    EXPECT_TRUE(saveAllResults(eventList));
    for (const char* name : {"10K.FN2", "10K.TM4", "10K.FNA"}) {
        EXPECT_TRUE(fs::exists(file(name))) << name;
        EXPECT_EQ(readFile(copies / name), readFile(file(name))) << name;
    }
    EXPECT_FALSE(fs::exists(file("NoArrays.FN2")));
    EXPECT_EQ(e->changed, 0u);
    Settings.saveResultsDir.clear();
}

TEST_F(ResultFiles, AFileThatCannotBeWrittenKeepsItsBitAndSaysSo) {
    db.addRecords(5);
    const std::string missing = dir.folder() + "no/such/folder/";
    LocalEventResults failed("5K", 10);
    appendResults(failed, {{1, 100}});
    EXPECT_FALSE(writeres(failed, missing, true));
    // Each way results are written clears a bit only for a file that was written.
    struct Case {
        const char* name;
        void (*write)(EventResults& e, const std::string& folder);
    };
    const Case cases[] = {
        {"writeres", [](EventResults& e, const std::string& folder) { writeres(e, folder, true); }},
        {"save",
         [](EventResults& e, const std::string& folder) {
             raceFolder = folder;
             e.save();
         }},
        {"saveAllResults",
         [](EventResults& e, const std::string& folder) {
             raceFolder = folder;
             (void)saveAllResults(&static_cast<LocalEventResults&>(e));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        LocalEventResults e("5K", 10);
        appendResults(e, {{1, 100}});
        c.write(e, missing);
        EXPECT_EQ(e.changed, kResultsChanged) << "the places file waits for the next save too";
        auto shown = boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, "Can't open file " + missing + "5K.FN2");
        EXPECT_EQ(shown[1].text, "Can't open file " + missing + "5K.TM4");

        // Once the folder is there, the next write goes through and clears the bits.
        fs::create_directories(missing);
        c.write(e, missing);
        EXPECT_EQ(e.changed, 0u);
        EXPECT_EQ(readFile(missing + "5K.FN2"), std::string("\x01\x00", 2));
        fs::remove_all(missing);
        raceFolder = dir.folder();
    }
}

// Record numbers above 65535 do not fit in .FN2: the finish order goes whole to .FN4, which
// is read first and stays the event's file from then on; the times are written as ever.
TEST_F(ResultFiles, AFinishOrderAbove65535RecordsGoesWholeToTheWideFile) {
    db.addRecords(70000);
    EventResults* e = addEvent("Big", 70010);
    appendResults(*e, {{1, 100}, {65535, 200}});
    ASSERT_TRUE(writeres(*e, raceFolder, true));
    EXPECT_EQ(readFile(file("Big.FN2")), bytesOf({0x01, 0x00, 0xFF, 0xFF}));
    EXPECT_FALSE(fs::exists(file("Big.FN4")));

    appendResults(*e, {{65536, 300}, {67782, 400}});
    ASSERT_TRUE(writeres(*e, raceFolder, true));
    EXPECT_EQ(e->changed, 0u);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(readFile(file("Big.FN4")),
              bytesOf({0x01, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x00, 0x00, 0x01, 0, 0xC6, 0x08, 0x01, 0}));
    EXPECT_FALSE(fs::exists(file("Big.FN2")));  // it would name other runners
    EXPECT_EQ(readFile(file("Big.TM4")).size(), 16u);

    // Every finish reads back, and an entry that names no record becomes the bandit record.
    LocalEventResults back("Big", 10);
    readres(back, raceFolder);
    EXPECT_EQ(finishOrder(back), (std::vector<int>{1, 65535, 65536, 67782}));
    EXPECT_EQ(times(back), (std::vector<int>{100, 200, 300, 400}));
    writeFile(file("Big.FN4"), bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0x71, 0x11, 0x01, 0x00, 0x02, 0, 0, 0}));
    readresnumbers(back, raceFolder);
    EXPECT_EQ(finishOrder(back), (std::vector<int>{0, 0, 2}));

    // Once wide, always wide: an older .FN2 can never be read in place of a newer order.
    e->deleteFin(4);
    e->deleteFin(3);
    ASSERT_TRUE(writeres(*e, raceFolder, true));
    EXPECT_EQ(readFile(file("Big.FN4")), bytesOf({0x01, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
    EXPECT_FALSE(fs::exists(file("Big.FN2")));
}

TEST_F(ResultFiles, EventNamesThatMakeAPathNameNoFile) {
    const std::set<std::string> before = folderEntries();
    for (const char* name : {"../outside", "a/b", "..", "x\\y"}) {
        LocalEventResults e(name, 10);
        appendResults(e, {{0, 100}});
        EXPECT_EQ(eventResultPath(raceFolder, e, "FN2"), "") << name;
        EXPECT_FALSE(writeres(e, raceFolder, true)) << name;
        e.save();
        readres(e, raceFolder);
    }
    EXPECT_TRUE(dir.outside().empty()) << "written beside the race folder";
    EXPECT_EQ(folderEntries(), before) << "written in the race folder";
}

TEST_F(ResultFiles, LoadMarksBothArraysForTheNextSave) {
    db.addRecords(5);
    EventResults* e = addEvent("5K");
    appendResults(*e, {{1, 100}, {2, 200}});
    e->save();
    e->setFin(3);
    e->load();
    EXPECT_EQ(finishOrder(*e), (std::vector<int>{1, 2}));
    EXPECT_EQ(e->changed, kFinishOrderChanged | kTimesChanged);
    e->setTime(300);
    e->saveTimes();
    EXPECT_EQ(readFile(file("5K.TM4")).size(), 12u);
    EXPECT_EQ(e->changed, kFinishOrderChanged);
    e->saveBibs();
    EXPECT_EQ(e->changed, 0u);
    e->loadTimes();
    EXPECT_EQ(times(*e), (std::vector<int>{100, 200, 300}));
}

// Save times leaves the finish order's file as it was: the places file it writes names that
// file's runners, so a load keeps the marks of every place whose runner and time the files pair
// as the event did (a runner corrected since the last save of the numbers costs his own place's
// marks only).
TEST_F(ResultFiles, ASaveOfOneListCostsTheMarksOfOnlyThePlacesTheFilesPairOtherwise) {
    db.addRecords(5);
    EventResults* e = addEvent("5K");
    // Chip reads at places 1 and 3; a bib line's runner with his push-button time at place 2.
    using Kind = ResultsStore::ReadKind;
    ASSERT_EQ(e->storeRead(Kind::Finish, 1, 100), ResultsStore::ReadStore::Ok);
    ASSERT_EQ(e->storeRead(Kind::RunnerOnly, 2, 0), ResultsStore::ReadStore::Ok);
    ASSERT_EQ(e->storeRead(Kind::TimeOnly, 0, 200), ResultsStore::ReadStore::Ok);
    ASSERT_EQ(e->storeRead(Kind::Finish, 3, 300), ResultsStore::ReadStore::Ok);
    ASSERT_FALSE(e->save());
    ASSERT_EQ(e->placeFlags(2), static_cast<int>(kPlaceBibLine));
    // Place 2's runner corrected, not saved; a time typed for a new place, saved alone.
    ASSERT_EQ(e->setFin(2, 4), kResultsOk);
    ASSERT_EQ(e->setTime(400), kResultsOk);
    ASSERT_FALSE(e->saveTimes());
    ASSERT_FALSE(e->load());
    EXPECT_EQ(finishOrder(*e), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times(*e), (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(e->placeFlags(1), static_cast<int>(kPlaceTogether));
    EXPECT_EQ(e->placeFlags(2), 0);
    EXPECT_EQ(e->placeFlags(3), static_cast<int>(kPlaceTogether));
}

}  // namespace
