// A workstation's live-results board over loopback (TLS) to the in-process server of a
// 10,000-runner race whose 5K has 10,000 finishers: one rebuild of the board (its copy of the
// event asked of the server and the lines and per-record times built from it), and the same
// with a second column subtracting the Start event (one more copy). Each reports its p50 and
// p99 in milliseconds; the board must rebuild within 100 ms.

#include "client/core/client_backends.h"
#include "client/core/tcp_client.h"
#include "core/version.h"
#include "listing/live_board_model.h"
#include "racedb/race_database.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

ServerRace& boardRace() {
    static ServerRace race;
    static bool finished = [] {
        EventResults* finish = findResdefByName("5K");
        EventResults* start = findResdefByName("Start");
        if (!finish || !start) std::abort();
        for (int r = 1; r <= kRecords; ++r) {
            finish->setFin(r);
            finish->setTime(180000 + r * 7);
            start->setFin(r);
            start->setTime(r % 100);
        }
        return true;
    }();
    (void)finished;
    return race;
}

void rebuild(benchmark::State& state, bool withStart) {
    ServerRace& race = boardRace();
    for (int i = 0; i < 1000 && !(raceServer() && raceServer()->listening()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TCPClient link("127.0.0.1", race.port);
    LogonQuestions questions;
    questions.trustServer = [](const std::string&, const std::string&) { return true; };
    if (link.Hello(getVersionString(), "", questions) != TCPClient::LogonStatus::Ok) std::abort();
    // The workstation's events over the link; its records stay the server's own here.
    installClientEvents(link);
    EventResults* remote = raceEvents().byName("5K");
    if (!remote) std::abort();
    ListingDef def;
    auto time = std::make_unique<ListingField>();
    time->event = remote;
    time->timeWidth = 8;
    def.fields.push_back(std::move(time));
    if (withStart) {
        auto net = std::make_unique<ListingField>();
        net->event = remote;
        net->operandEvent = raceEvents().byName("Start");
        net->timeWidth = 8;
        def.fields.push_back(std::move(net));
    }
    LiveResultsHandOff handOff{def, false, 0, 0, 0, false, "", "", 0, std::vector<uint8_t>(kRecords + 1, 1)};
    LiveBoardModel board(handOff, *raceDatabase().mainDatabase());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        board.reload();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (board.lineCount() != kRecords) state.SkipWithError("the board lost finishers");
    }
    removeClientEvents();
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["lines"] = board.lineCount();
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

void BM_ClientBoardRebuild10k(benchmark::State& state) { rebuild(state, false); }
BENCHMARK(BM_ClientBoardRebuild10k)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClientBoardRebuild10kMinusStart(benchmark::State& state) { rebuild(state, true); }
BENCHMARK(BM_ClientBoardRebuild10kMinusStart)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
