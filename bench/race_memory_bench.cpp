// The heap an open race holds per entrant: the session race (its form, events and settings)
// with 100,000 entrants against the same race with 40, each opened as QVServer opens it (the
// race, then its online profile) in a race folder without online texts. bytes_per_entrant is
// the difference of the heap in use over the difference of the entrants, at the open and again
// once every search area has answered an exact look-up (its index built). The record itself
// (kRecordLength bytes) stays in the data file.

#include "core/race_paths.h"
#include "online/online_profile.h"
#include "racedb/database_state.h"
#include "racedb/master.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Bytes the allocator has handed out and not had back.
double heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct HeapOfRace {
    double open = 0;
    double indexed = 0;
};

// The session race with `entrants` runners in a folder of its own, opened and measured, then
// closed and removed.
HeapOfRace heapOfRace(int entrants) {
    std::string tmpl = (fs::temp_directory_path() / "qvbench-memory-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const fs::path folder = tmpl;
    const fs::path fixture = fs::path(QV_SOURCE_DIR) / "tests/fixtures/races/session";
    for (const char* name : {"RUN5K.frm", "RUN5K.INI", "RUN5K.val.xml", "Events.xml"}) fs::copy(fixture / name, folder / name);
    {
        std::ofstream data(folder / "RUN5K.DTA", std::ios::binary);
        data << qvbench::fitted("0", 5, true) << std::string(qvbench::kRecordLength - 7, ' ') << "\r\n";
        for (int i = 1; i <= entrants; ++i) data << qvbench::runnerRecord(i);
    }
    raceFolder = folder.string() + "/";
    raceName = "RUN5K";
    HeapOfRace heap;
    {
        const double before = heapInUse();
        Master master;
        master.buildDatabase(raceFolder + "RUN5K.frm");
        master.openRace();
        loadRaceProfile(true);
        heap.open = heapInUse() - before;
        // Every search area answers a whole-key look-up (the look-up builds its index).
        const std::string image = qvbench::runnerRecord(1);
        for (SearchArea* area = dbState().searchAreas; area; area = area->next) {
            const std::string key = image.substr(static_cast<size_t>(area->offset), static_cast<size_t>(area->searchLength));
            benchmark::DoNotOptimize(srch(area, key.c_str(), area->searchLength, dbState().n_records, 0, true));
        }
        heap.indexed = heapInUse() - before;
        clearRaceProfile();
        master.ClearMemory();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return heap;
}

void BM_HeapPerEntrantOfAnOpenRace(benchmark::State& state) {
    constexpr int kSmall = 40;
    const int large = static_cast<int>(state.range(0));
    // The settings store of the run, apart from the user's.
    const std::string config = (fs::temp_directory_path() / "qvbench-memory-config").string();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // What the first open of the process keeps for good is not the race's.
    (void)heapOfRace(kSmall);
    for (auto _ : state) {
        const HeapOfRace small = heapOfRace(kSmall);
        const HeapOfRace big = heapOfRace(large);
        state.counters["bytes_per_entrant"] = (big.open - small.open) / (large - kSmall);
        state.counters["bytes_per_entrant_indexed"] = (big.indexed - small.indexed) / (large - kSmall);
        state.counters["heap_MiB"] = big.open / (1024.0 * 1024.0);
        state.counters["record_bytes"] = qvbench::kRecordLength;
    }
    std::error_code ec;
    fs::remove_all(config, ec);
}
BENCHMARK(BM_HeapPerEntrantOfAnOpenRace)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
