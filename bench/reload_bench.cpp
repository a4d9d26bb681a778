// A reload of an event's result files (F9, a workstation's "load") of a 5K of 20,000 places
// whose read journal holds 10,000 reads from before the files were written and 0, 1,000 or
// 10,000 since: the files read, then the places they and the reads since give worked out and
// set. Beside it in the same run, loading the files alone; x_files_alone is the median of the
// reload's time over that.
//
// A line typed on the end row of an event of 20,000 or 300,000 places, which the read journal
// notes as what it changed: beside it in the same run the same line with no journal open;
// x_unjournalled is the median of its time over that.

#include "core/race_paths.h"
#include "racedb/race_parts.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_reload.h"
#include "racedb/results_store.h"
#include "support/scoped_install.h"
#include "timing/device_race_parts.h"
#include "timing/stored_reads.h"

#include "bench_race.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPlaces = 20000;
constexpr int kReadsBefore = 10000;

struct ReloadRace {
    ReloadRace() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-reload-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        folder = tmpl;
        raceFolder = tmpl + "/";
        setResultsDatabase(&db);
    }
    ~ReloadRace() {
        readJournal().end(false);
        setResultsDatabase(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    qvbench::BibDatabase db{kPlaces + 1, 1};
    std::filesystem::path folder;
    DeviceRaceParts devices;
    qvtest::ScopedInstall<RaceParts> installed{racePartsSlot(), devices};
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ReloadWithReadsSinceTheSave(benchmark::State& state) {
    ReloadRace race;
    const int since = static_cast<int>(state.range(0));
    LocalEventResults e("5K", kPlaces + 10);
    // The places from before the journal, then the journal's reads before the save.
    const int first = kPlaces - kReadsBefore - since;
    for (int r = 1; r <= first; ++r) e.storeRead(ResultsStore::ReadKind::Finish, r, 360000 + r);
    if (!readJournal().start((race.folder / "RACE.journal").string())) std::abort();
    for (int r = first + 1; r <= first + kReadsBefore; ++r)
        (void)storeDeviceRead(e, ResultsStore::ReadKind::Finish, r, 360000 + r);
    if (e.save()) std::abort();
    for (int r = first + kReadsBefore + 1; r <= kPlaces; ++r)
        (void)storeDeviceRead(e, ResultsStore::ReadKind::Finish, r, 360000 + r);
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<ReadsKept> kept = reloadWithReads(e, ResultsLoad::Both);
        const auto reloaded = std::chrono::steady_clock::now();
        if (!kept || kept->kept != since || e.getN_bibs() != kPlaces) std::abort();
        state.PauseTiming();
        LocalEventResults files("5K", kPlaces + 10);
        const auto loadStart = std::chrono::steady_clock::now();
        readres(files, raceFolder);
        const auto loaded = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(files.getN_bibs());
        ratios.push_back(seconds(reloaded - start) / std::max(seconds(loaded - loadStart), 1e-9));
        state.ResumeTiming();
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) state.counters["x_files_alone"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_ReloadWithReadsSinceTheSave)->Arg(0)->Arg(1000)->Arg(10000)->ArgName("since")->Unit(benchmark::kMillisecond);

void BM_TypedEntryNotedInTheJournal(benchmark::State& state) {
    ReloadRace race;
    const int places = static_cast<int>(state.range(0));
    LocalEventResults e("5K", places + 4096);
    e.laps = 1;
    for (int r = 1; r <= places; ++r) (void)e.storeRead(ResultsStore::ReadKind::Finish, 1 + r % kPlaces, 360000 + r);
    eventList = &e;
    ResultsStore::EditorEntry entry;
    entry.where = ResultsStore::EntryWhere::End;
    int typed = 0;
    auto type = [&] {
        entry.record = 1 + ++typed % kPlaces;
        if (e.storeEntry(entry).status != ResultsStore::EntryStatus::Ok) std::abort();
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        state.PauseTiming();
        if (!readJournal().start((race.folder / "RACE.journal").string())) std::abort();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        type();
        const auto noted = std::chrono::steady_clock::now();
        state.PauseTiming();
        readJournal().end(false);
        const auto alone = std::chrono::steady_clock::now();
        type();
        const auto done = std::chrono::steady_clock::now();
        ratios.push_back(seconds(noted - start) / std::max(seconds(done - alone), 1e-9));
        if (e.getN_bibs() + 8 >= e.getAllocatedMemorySize()) e.setN_bibs(places, true);
        state.ResumeTiming();
    }
    eventList = nullptr;
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) state.counters["x_unjournalled"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_TypedEntryNotedInTheJournal)->Arg(20000)->Arg(300000)->ArgName("places")->Unit(benchmark::kMicrosecond);

}  // namespace
