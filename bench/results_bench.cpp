// Results store: appending finishes, writing result files, and a laps event's reads.

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/result_files.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include "bench_race.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 50001;

// Installs the database and a race folder under the temporary folder for the whole run.
struct BenchRace {
    BenchRace() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        folder = tmpl;
        raceFolder = tmpl + "/";
        setResultsDatabase(&db);
    }
    ~BenchRace() {
        setResultsDatabase(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    qvbench::BibDatabase db{kRecords, 1};
    std::filesystem::path folder;
};

BenchRace& race() {
    static BenchRace r;
    return r;
}

void appendFinishes(EventResults& e, int n) {
    for (int i = 0; i < n; ++i) {
        e.setFin(1 + i % (kRecords - 1));
        e.setTime(360000 + i * 7);
    }
}

void BM_Append100000Finishes(benchmark::State& state) {
    race();
    for (auto _ : state) {
        LocalEventResults e("Bench", 100010);
        appendFinishes(e, 100000);
        benchmark::DoNotOptimize(e.getN_bibs());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Append100000Finishes)->Unit(benchmark::kMillisecond);

void BM_Write100000FinishResultFiles(benchmark::State& state) {
    race();
    Settings.saveAsciiBibs = state.range(0) != 0;
    LocalEventResults e("Bench", 100010);
    appendFinishes(e, 100000);
    for (auto _ : state) e.save();
    Settings.saveAsciiBibs = false;
}
BENCHMARK(BM_Write100000FinishResultFiles)->Arg(0)->Arg(1)->ArgName("fna")->Unit(benchmark::kMillisecond);

void BM_Append100000FinishesAndWrite(benchmark::State& state) {
    race();
    for (auto _ : state) {
        LocalEventResults e("Bench", 100010);
        appendFinishes(e, 100000);
        writeres(e, raceFolder, true);
    }
}
BENCHMARK(BM_Append100000FinishesAndWrite)->Unit(benchmark::kMillisecond);

void BM_Read100000FinishResultFiles(benchmark::State& state) {
    race();
    {
        LocalEventResults e("Bench", 100010);
        appendFinishes(e, 100000);
        e.save();
    }
    for (auto _ : state) {
        LocalEventResults e("Bench", 10);
        readres(e, raceFolder);
        benchmark::DoNotOptimize(e.getN_times());
    }
}
BENCHMARK(BM_Read100000FinishResultFiles)->Unit(benchmark::kMillisecond);

// 20,000 chip reads of 400 runners into a laps event, through the lap rules a device applies:
// a read within the lap window of an earlier one is merged, any other is appended.
void lapsReads(EventResults& e) {
    for (int i = 0; i < 20000; ++i) {
        int record = 1 + i % 400;
        int time = 360000 + i * 50;
        if (e.didFinish(record, time) == 0 && e.getLapsDiff(record, time) > 0) {
            e.setFin(record);
            e.setTime(time);
        }
    }
}

void BM_LapsEvent20000Reads(benchmark::State& state) {
    race();
    for (auto _ : state) {
        LocalEventResults e("Laps", 20010);
        e.laps = 1;
        lapsReads(e);
        benchmark::DoNotOptimize(e.getN_bibs());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_LapsEvent20000Reads)->Unit(benchmark::kMillisecond);

void BM_LapsEvent20000ReadsPlacesAndLaps(benchmark::State& state) {
    race();
    LocalEventResults e("Laps", 20010);
    e.laps = 1;
    lapsReads(e);
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(e.computePlace(200, 0, count));
        benchmark::DoNotOptimize(e.averageLap(200));
        benchmark::DoNotOptimize(e.fastestLap(200));
        benchmark::DoNotOptimize(e.lastLap(200));
    }
}
BENCHMARK(BM_LapsEvent20000ReadsPlacesAndLaps)->Unit(benchmark::kMicrosecond);

}  // namespace
