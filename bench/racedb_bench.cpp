// Race database: loading a data file and opening the race, bib searches, appending records
// one by one, and the database browser's repaint and column sort.

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/browse_model.h"
#include "racedb/data_entry.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/delimited_import.h"
#include "racedb/local_record_store.h"
#include "racedb/master.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_search.h"

#include "bench_race.h"
#include "support/screen_of_record.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 100000;

// A race folder with a form of about 200 bytes a record: bib (search, right-justified),
// last and first name (search), and further text fields.
class RecordsRace {
public:
    RecordsRace() : race_("qvbench") {
        race_.write("BENCH.frm", qvbench::formText({{"Bib", "39", 6},
                                                    {"Last", "15", 24},
                                                    {"First", "15", 20},
                                                    {"Sex", "2", 1},
                                                    {"Age", "9", 3},
                                                    {"Club", "5", 40},
                                                    {"City", "5", 30},
                                                    {"Email", "5", 50},
                                                    {"Team", "5", 24}}));
    }

    // Writes a data file of n records (record 0 the bandit record).
    void writeRecords(int n) {
        std::string data;
        data.reserve(static_cast<size_t>(n) * static_cast<size_t>(kRecordLength));
        for (int i = 0; i < n; ++i) data += record(i);
        race_.write("BENCH.DTA", data);
    }

    std::string record(int i) const {
        char text[512];
        std::snprintf(text, sizeof text, "%6d%-24s%-20s%c%3d%-40s%-30s%-50s%-24s\r\n", i,
                      ("LAST" + std::to_string(i % 9973)).c_str(), "FIRST", i % 2 ? 'M' : 'F', 20 + i % 60,
                      "A RUNNING CLUB", "SOMEWHERE", "runner@example.org", "");
        return text;
    }

    void write(const std::string& name, const std::string& bytes) const { race_.write(name, bytes); }
    void writeResults(const std::string& event, std::vector<std::pair<int, int>> results) const {
        race_.writeResults(event, std::move(results));
    }
    void open() { race_.open("BENCH"); }
    void close() { race_.close(); }
    std::string path(const std::string& name) const { return race_.path(name); }
    RecordEngine& db() { return race_.db(); }

private:
    static constexpr int kRecordLength = 6 + 24 + 20 + 1 + 3 + 40 + 30 + 50 + 24 + 2;
    qvbench::BenchRace race_;
};

RecordsRace& race() {
    static RecordsRace instance;
    return instance;
}

// The thread's processor time in milliseconds (kernel time included), which other work on
// the machine disturbs less than the wall clock does.
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median of the times noted.
double median(std::vector<double> ms) {
    std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// The processor time that one run of `work` takes: the median of `runs` runs.
template <typename Work>
double medianMs(int runs, Work&& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        double start = threadMs();
        work();
        ms.push_back(threadMs() - start);
    }
    return median(std::move(ms));
}

// The baseline: the whole data file read into memory at once.
void readWholeFile(const std::string& path, std::vector<char>& buffer) {
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
}

double rawReadMs() {
    std::string path = race().path("BENCH.DTA");
    std::vector<char> buffer(fs::file_size(path));
    return medianMs(51, [&] { readWholeFile(path, buffer); });
}

// The processor time of each iteration of a benchmark, to compare its median with a baseline.
class IterationTimes {
public:
    void start() { start_ = threadMs(); }
    void stop() { ms_.push_back(threadMs() - start_); }
    double medianMs() const { return median(ms_); }

private:
    double start_ = 0;
    std::vector<double> ms_;
};

void BM_ReadDataFileIntoMemory(benchmark::State& state) {
    race().writeRecords(kRecords);
    std::string path = race().path("BENCH.DTA");
    std::vector<char> buffer(fs::file_size(path));
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_ReadDataFileIntoMemory)->Unit(benchmark::kMillisecond);

// Loading the data file; each iteration also reads the whole file raw (untimed), so that the
// machine's other work weighs on both alike: x_raw_read is the load's median processor time
// over the raw read's.
void BM_LoadDTA(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().open();
    const std::string path = race().path("BENCH.DTA");
    std::vector<char> buffer(fs::file_size(path));
    IterationTimes load, raw;
    for (auto _ : state) {
        load.start();
        loadDTA();
        load.stop();
        state.PauseTiming();
        raw.start();
        readWholeFile(path, buffer);
        raw.stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    state.counters["x_raw_read"] = load.medianMs() / raw.medianMs();
    race().close();
}
BENCHMARK(BM_LoadDTA)->Unit(benchmark::kMillisecond);

// Opening the race as the program does from "Open the race" to "Database opened"
// (Master::openRace over a form already built, the debug log on): the data file, records and
// their keys, three events with 30,000 results each, the update rules, the read journal and
// the race-lifetime handle. Each iteration then loads the data file again into the race just
// opened (loadDTA, as BM_LoadDTA does), so that the machine's other work weighs on both alike:
// x_load_dta is the open's median processor time over that load's, x_raw_read over the raw
// read's, measured in this run.
void BM_OpenRace(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().write("Events.xml",
                 "<events>\r\n  <event\r\n    name=\"Start\"\r\n    type=\"start\"\r\n    >\r\n"
                 "  </event>\r\n  <event\r\n    name=\"5K\"\r\n    type=\"finish\"\r\n    >\r\n"
                 "  </event>\r\n  <event\r\n    name=\"10K\"\r\n    type=\"finish\"\r\n    >\r\n"
                 "  </event>\r\n</events>\r\n");
    for (const char* event : {"Start", "5K", "10K"}) {
        std::vector<std::pair<int, int>> results;
        for (int i = 1; i <= 30000; ++i) results.emplace_back(100000 + i * 7, i * 2);
        race().writeResults(event, results);
    }
    race().write("BENCH.INI",
                 "[CONTROL]\nRACE NAME           Bench 10K\nRACE DATE           2024-06-01\n"
                 "AGE FIELD           Age\n");
    LoadSettings();
    Settings.debug = 1;
    const std::string folder = race().path("");
    fs::current_path(folder);
    raceFolder = folder;
    raceName = "BENCH";
    IterationTimes open, load;
    for (auto _ : state) {
        state.PauseTiming();
        Master master;
        master.buildDatabase(race().path("BENCH.frm"));
        state.ResumeTiming();
        open.start();
        master.openRace();
        open.stop();
        state.PauseTiming();
        load.start();
        loadDTA();
        load.stop();
        master.discard();
        // As a clean close leaves the folder.
        fs::remove(folder + "BENCH.journal");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    state.counters["x_load_dta"] = open.medianMs() / load.medianMs();
    state.counters["x_raw_read"] = open.medianMs() / rawReadMs();
    Settings.debug = 0;
    for (const char* name : {"Events.xml", "BENCH.INI", "Debug.txt"}) fs::remove(folder + name);
    for (const char* event : {"Start", "5K", "10K"})
        for (const char* extension : {".FN2", ".TM4"}) fs::remove(folder + event + extension);
}
BENCHMARK(BM_OpenRace)->Unit(benchmark::kMillisecond);

void BM_SearchBib(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().open();
    std::mt19937 random(42);
    std::uniform_int_distribution<int> bibs(1, kRecords - 1);
    std::vector<std::string> keys(4096);
    for (auto& key : keys) {
        char text[16];
        std::snprintf(text, sizeof text, "%6d", bibs(random));
        key = text;
    }
    SearchArea* area = dbState().searchAreas;
    // The first look-up after loading, which may have to index the keys first.
    const double firstMs =
        medianMs(1, [&] { benchmark::DoNotOptimize(srch(area, keys[0].c_str(), 6, dbState().n_records, 0, true)); });
    size_t i = 0;
    for (auto _ : state) {
        const std::string& key = keys[i++ % keys.size()];
        benchmark::DoNotOptimize(srch(area, key.c_str(), 6, dbState().n_records, 0, true));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["first_ms"] = firstMs;
    race().close();
}
BENCHMARK(BM_SearchBib);

// Appending records one by one as the delimited import does it, for growing counts.
void BM_ImportAppend(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string csv = "Bib,Last,First,Sex,Age,Club\r\n";
    for (int i = 1; i <= count; ++i)
        csv += std::to_string(i) + ",LAST" + std::to_string(i % 9973) + ",FIRST," + (i % 2 ? "M" : "F") + "," +
               std::to_string(20 + i % 60) + ",\"A RUNNING CLUB, INC\"\r\n";
    race().write("in.csv", csv);
    for (auto _ : state) {
        state.PauseTiming();
        race().writeRecords(1);
        race().open();
        state.ResumeTiming();
        import_delimited(std::fopen(race().path("in.csv").c_str(), "rb"), false);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.SetComplexityN(count);
    race().close();
}
BENCHMARK(BM_ImportAppend)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Adding records one by one through the records seam (first free slot, keys, write, growth).
void BM_AddRecords(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        race().writeRecords(1);
        race().open();
        LocalRecordStore store;
        state.ResumeTiming();
        for (int i = 1; i <= count; ++i) {
            int added = 0;
            store.add(race().record(i), added);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.SetComplexityN(count);
    race().close();
}
BENCHMARK(BM_AddRecords)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The browser's work for one repaint: the visible rows read through the records seam and
// cut into their column values, at a random place of a 100,000-record list.
void BM_BrowseRepaintRows(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().open();
    LocalRecordStore store;
    BrowseModel model(store, browseColumns(dbState().mainDatabase->form));
    if (model.open(nullptr, -1) != RecordStatus::Ok) state.SkipWithError("no record index");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> rows(0, model.count() - 1);
    std::vector<std::pair<int, std::string>> shown;
    size_t characters = 0;
    for (auto _ : state) {
        model.setCursor(rows(random));
        model.scroll(60);
        if (model.readRows(60, shown) != RecordStatus::Ok) state.SkipWithError("read failed");
        for (const auto& row : shown)
            for (const BrowseColumn& column : model.columns()) characters += column.valueIn(row.second).size();
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 60);
    race().close();
}
BENCHMARK(BM_BrowseRepaintRows)->Unit(benchmark::kMicrosecond);

// A click on a column header: the whole list sorted by the last names' keys, blanks last.
void BM_BrowseColumnSort(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().open();
    LocalRecordStore store;
    BrowseModel model(store, browseColumns(dbState().mainDatabase->form));
    if (model.open(nullptr, -1) != RecordStatus::Ok) state.SkipWithError("no record index");
    const std::vector<int> byBib = model.records();
    for (auto _ : state) {
        state.PauseTiming();
        if (model.open(&byBib, -1) != RecordStatus::Ok) state.SkipWithError("open failed");
        state.ResumeTiming();
        if (model.sortByColumn(1) < 0) state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    race().close();
}
BENCHMARK(BM_BrowseColumnSort)->Unit(benchmark::kMillisecond);

// A data-entry command on the screen of `record` and the status line drawn after it.
void runEntryCommand(benchmark::State& state, int record, int command) {
    race().writeRecords(kRecords);
    race().open();
    qvtest::ScreenOfRecord screen(race().db());
    DataEntry entry(race().db(), screen, record);
    entry.setUp();
    for (auto _ : state) {
        entry.command(command);
        benchmark::DoNotOptimize(entry.statusText());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    race().close();
}

// PageDown on the data-entry screen and the status line drawn after it (the record stored
// unchanged, the next record read, the counts of the status line).
void BM_EntryNextRecordAndStatusLine(benchmark::State& state) { runEntryCommand(state, 1, DataEntry::CM_NEXT_RECORD); }
BENCHMARK(BM_EntryNextRecordAndStatusLine)->Unit(benchmark::kMillisecond);

// F4 on the data-entry screen (the record stored) and the status line drawn after it.
void BM_EntryUpdateAndStatusLine(benchmark::State& state) {
    runEntryCommand(state, kRecords / 2, DataEntry::CM_UPDATE);
}
BENCHMARK(BM_EntryUpdateAndStatusLine)->Unit(benchmark::kMillisecond);

// The pick list of a database-search field: a prefix that 250 records or more begin with.
void BM_PrefixSearchRecords(benchmark::State& state) {
    race().writeRecords(kRecords);
    race().open();
    FieldDef* last = race().db().findField("Last")->next;
    for (auto _ : state) {
        std::vector<int> records = searchRecords(race().db().form, last, "LAST12", 6);
        if (records.size() != static_cast<size_t>(kMaxPickListRecords)) state.SkipWithError("not 250 hits");
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    race().close();
}
BENCHMARK(BM_PrefixSearchRecords)->Unit(benchmark::kMillisecond);

}  // namespace
