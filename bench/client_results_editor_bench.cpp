// A workstation's results editor over loopback (TLS) to the in-process server of a race whose
// 5K holds 20,000 finishers: the paint of 30 rows (what the window asks of its model: the
// counts, the rows from range requests, the status lines and the scroll bar), and the refresh
// tick that shows a finisher another workstation stored. Each reports p50 and p99 in ms.

#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/version.h"
#include "racedb/race_events.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

constexpr int kFinishers = 20000;
constexpr int kRows = 30;

// The race with the 5K filled on the server.
ServerRace& editorRace() {
    static ServerRace* race = [] {
        auto* r = new ServerRace;
        EventResults* fiveK = raceEvents().byName("5K");
        if (!fiveK) std::abort();
        fiveK->AllocateNewMemorySize(kFinishers + 10000);
        for (int i = 1; i <= kFinishers; ++i) {
            if (fiveK->setFin(1 + i % (kRecords - 1)) != kResultsOk) std::abort();
            if (fiveK->setTime(360000 + i * 37) != kResultsOk) std::abort();
        }
        return r;
    }();
    return *race;
}

int editorPort() {
    ServerRace& race = editorRace();
    for (int i = 0; i < 1000 && !(raceServer() && raceServer()->listening()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!raceServer() || !raceServer()->listening()) std::abort();
    return race.port;
}

// A logged-on workstation and its proxy of the 5K.
struct Desk {
    Desk() : link("127.0.0.1", editorPort()), fiveK(link, "5K") {
        LogonQuestions questions;
        questions.trustServer = [](const std::string&, const std::string&) { return true; };
        if (link.Hello(getVersionString(), "", questions) != TCPClient::LogonStatus::Ok) std::abort();
    }
    TCPClient link;
    RemoteEvent fiveK;
};

void reportMs(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

std::unique_ptr<ResultsEditorModel> openEditor(RemoteEvent& event) {
    auto m = std::make_unique<ResultsEditorModel>(event, 0, EditorCallbacks{}, workstationEditorProfile());
    if (!m->setup()) std::abort();
    return m;
}

// The model's share of a paint at a random place of the event.
void BM_WorkstationPaintOf30Rows(benchmark::State& state) {
    Desk desk;
    auto m = openEditor(desk.fiveK);
    std::mt19937 random(7);
    std::vector<double> ms;
    for (auto _ : state) {
        m->scrollTo(static_cast<int>(random() % (kFinishers - kRows)));
        const auto start = Clock::now();
        m->setVisibleRows(kRows);
        benchmark::DoNotOptimize(m->layout(100));
        const std::vector<EditorRow> rows = m->rows(m->top(), kRows, 100);
        benchmark::DoNotOptimize(m->statusLines());
        benchmark::DoNotOptimize(m->scrollMaximum());
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (rows.size() != static_cast<size_t>(kRows) ||
            rows.front().bibText.find_first_not_of(' ') == std::string::npos)
            state.SkipWithError("rows without bibs");
    }
    reportMs(state, ms);
}
BENCHMARK(BM_WorkstationPaintOf30Rows)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finisher stored by a second workstation, then the editor's next refresh tick: the time
// from the store to the tick that moved the cursor to it.
void BM_AnotherDesksFinisherOnTheNextRefresh(benchmark::State& state) {
    Settings.autoRefresh = true;
    cellEditorOpen = false;
    Desk editorDesk, writerDesk;
    auto m = openEditor(editorDesk.fiveK);
    std::vector<double> ms;
    int record = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (writerDesk.fiveK.setFin(record) != kResultsOk || writerDesk.fiveK.setTime(400000) != kResultsOk)
            state.SkipWithError("the second desk could not store");
        if (!m->refreshTick()) state.SkipWithError("the refresh missed the finisher");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        record = 1 + record % (kRecords - 1);
    }
    reportMs(state, ms);
}
BENCHMARK(BM_AnotherDesksFinisherOnTheNextRefresh)->Iterations(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
