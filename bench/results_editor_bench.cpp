// Results editor: the texts of the visible rows of a large event, the 1 s refresh after reads
// arrived, and alignment against the select event. Each has a baseline of the store's own work
// measured in the same run.

#include "core/main_loop.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_alignment.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"

#include "bench_race.h"
#include "support/results_view_records.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kRecords = 25001;
constexpr int kFinishers = 20000;
constexpr int kVisible = 50;

// An event of kFinishers finishers and its select event holding the same runners and times.
struct BenchEvents {
    BenchEvents() {
        setResultsDatabase(&db);
        installRecordStore(&records);
        event = new LocalEventResults("Finish", kFinishers + 20000);
        auto* select = new LocalEventResults("Select", kFinishers + 10);
        select->select = 1;
        event->setNext(select);
        eventList = event;
        for (int i = 1; i <= kFinishers; ++i) {
            event->setFin(i);
            event->setTime(360000 + i * 37);
            select->setFin(i);
            select->setTime(360000 + i * 37);
        }
        Settings.showSelects = true;
        Settings.showNames = true;
    }
    qvbench::BibDatabase db{kRecords, 2};
    qvtest::ViewRecords records{db};
    LocalEventResults* event = nullptr;
};

BenchEvents& events() {
    static BenchEvents e;
    return e;
}

std::unique_ptr<ResultsEditorModel> openEditor(EditorCallbacks callbacks = {}) {
    auto m = std::make_unique<ResultsEditorModel>(*events().event, 0, std::move(callbacks));
    if (!m->setup()) std::abort();
    m->setVisibleRows(kVisible);
    return m;
}

// Baseline: the store's copy of the visible times alone.
void BM_VisibleTimesCopy(benchmark::State& state) {
    EventResults& e = *events().event;
    for (auto _ : state) benchmark::DoNotOptimize(e.getTimesInNewlyAllocatedArray(10000, 10000 + kVisible));
}
BENCHMARK(BM_VisibleTimesCopy)->Unit(benchmark::kMicrosecond);

// A repaint's rows: place, bib, time, select time and a further field of 50 rows.
void BM_VisibleRowsOf20000Finishers(benchmark::State& state) {
    auto m = openEditor();
    for (auto _ : state) benchmark::DoNotOptimize(m->rows(10000, kVisible, 120));
}
BENCHMARK(BM_VisibleRowsOf20000Finishers)->Unit(benchmark::kMicrosecond);

void add100Reads(EventResults& e, int& next) {
    if (e.getN_bibs() > kFinishers + 19000) {
        e.setN_bibs(kFinishers, false);
        e.setN_times(kFinishers, false);
    }
    for (int i = 0; i < 100; ++i) {
        e.setFin(1 + next % (kRecords - 1));
        e.setTime(360000 + next * 37);
        ++next;
    }
}

// Baseline: 100 reads stored as a device stores them.
void BM_Store100Reads(benchmark::State& state) {
    EventResults& e = *events().event;
    int next = kFinishers;
    for (auto _ : state) add100Reads(e, next);
    e.setN_bibs(kFinishers, false);
    e.setN_times(kFinishers, false);
}
BENCHMARK(BM_Store100Reads)->Unit(benchmark::kMicrosecond);

// The same reads, then the refresh tick and the repaint's rows at the new cursor.
void BM_Store100ReadsAndRefresh(benchmark::State& state) {
    Settings.autoRefresh = true;
    cellEditorOpen = false;
    auto m = openEditor();
    EventResults& e = *events().event;
    int next = kFinishers;
    for (auto _ : state) {
        add100Reads(e, next);
        if (!m->refreshTick()) state.SkipWithError("no refresh");
        m->clampCursor();
        benchmark::DoNotOptimize(m->rows(m->top(), kVisible, 120));
    }
    e.setN_bibs(kFinishers, false);
    e.setN_times(kFinishers, false);
}
BENCHMARK(BM_Store100ReadsAndRefresh)->Unit(benchmark::kMicrosecond);

// Baseline: the select index that every alignment rebuilds.
void BM_SelectIndex(benchmark::State& state) {
    EventResults* select = events().event->next();
    for (auto _ : state) benchmark::DoNotOptimize(select->getSelectIndex());
}
BENCHMARK(BM_SelectIndex)->Unit(benchmark::kMillisecond);

// Alt+A over the whole event from the first row.
void BM_AlignAgainstSelectEvent(benchmark::State& state) {
    EditorCallbacks callbacks;
    callbacks.align = [](const AlignQuestion&) { return kAlignOk; };
    auto m = openEditor(callbacks);
    for (auto _ : state) {
        m->command(EditorCommand::First);
        m->command(EditorCommand::AutoAlign);
        ui::HeadlessUi::instance().reset();
    }
}
BENCHMARK(BM_AlignAgainstSelectEvent)->Unit(benchmark::kMillisecond);

}  // namespace
