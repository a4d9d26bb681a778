// The live displays: a live-results board's reload over 20,000 finishers (it runs on the
// board's 100 ms tick) with the lines of a 40-row frame, and an announcer's repaint work for
// 31 blocks, from its cache and, after a change of the results, checked and built again.

#include "listing/announcer_model.h"
#include "listing/listing_host.h"
#include "listing/live_board_model.h"
#include "listing/run_listing_file.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"

#include "bench_race.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFinishers = 20000;

std::unique_ptr<LiveBoardModel> board;
std::unique_ptr<AnnouncerModel> announcer;

// The windows the listings open: the board's and the announcer's models, without windows.
class DisplayModels : public ListingWindows {
public:
    bool openLiveResults(const LiveResultsHandOff& h) override {
        board = std::make_unique<LiveBoardModel>(h, *dbState().mainDatabase);
        return true;
    }
    bool openAnnouncer(const AnnouncerHandOff& h) override {
        announcer = std::make_unique<AnnouncerModel>(h, *dbState().mainDatabase);
        return true;
    }
};

class DisplaysRace {
public:
    DisplaysRace() : race_("qvdisplaybench") {
        race_.write("BENCH.frm", qvbench::formText({{"Bib", "39", 6}, {"Name", "15", 30}, {"City", "5", 20}}));
        std::mt19937 random(11);
        std::string data;
        // Record 0 is written too, so the record number equals the bib: the file holds 20,001
        // records, and finishers start at record 1. Each line is 6 + 30 + 20 characters and CR LF,
        // matching the lengths in the form.
        for (int i = 0; i <= kFinishers; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "%6d%-30s%-20s\r\n", i,
                          ("RUNNER " + std::to_string(random() % 20000)).c_str(), "CITY");
            data += text;
        }
        race_.write("BENCH.DTA", data);
        std::vector<std::pair<int, int>> finishers;
        // Times rise with the record number, from 100007 for record 1 to 240000 for record 20000,
        // so the finish order is the record order and no two times tie.
        for (int r = 1; r <= kFinishers; ++r) finishers.emplace_back(100000 + r * 7, r);
        race_.writeResults("RUN", std::move(finishers));
        race_.write("EVENTS", "RUN FIN\r\n");
        // In these statements the value starts after 20 characters, keyword and padding together.
        race_.write("BOARD.lst",
                    "LIVE RESULTS\nSCROLL SPEED        0\nFIELD               Bib\nFIELD               Name\n"
                    "EVENT               RUN\nPACE                3.1\n");
        race_.write("ANNOUNCE.lst", "ANNOUNCE\nFIELD               Name\nEVENT               RUN\nPLACE\n");
        race_.openWithResults("BENCH");
        static DisplayModels models;
        // Must come before the listings run, since they open their windows through this slot. The
        // object is static because the slot keeps a pointer to it.
        listingWindowsSlot().install(&models);
        // The listings below are named without a folder, so the race's folder has to be the
        // current one.
        fs::current_path(race_.path(""));
        for (const char* name : {"BOARD.lst", "ANNOUNCE.lst"}) {
            RunListingFile runner(nullptr, &race_.db(), nullptr, name, false, false, false);
            runner.RunFile();
        }
    }
    ~DisplaysRace() {
        // The models were built on the race's database and must go before it. Left to themselves,
        // the globals would be destroyed only after this static race.
        board.reset();
        announcer.reset();
    }

private:
    qvbench::BenchRace race_;
};

DisplaysRace& race() {
    static DisplaysRace instance;
    return instance;
}

void BM_BoardReload20k(benchmark::State& state) {
    race();
    if (!board) {
        state.SkipWithError("the listing opened no board");
        return;
    }
    // Settles once before timing, so that the first measured reload starts from a board already
    // laid out for 40 rows.
    board->settle(40);
    for (auto _ : state) {
        board->reload();
        board->settle(40);
        for (int n = board->topLine() + 1; n <= board->topLine() + 40; ++n) benchmark::DoNotOptimize(board->line(n));
    }
    state.counters["lines"] = board->lineCount();
}
BENCHMARK(BM_BoardReload20k)->Unit(benchmark::kMillisecond);

void BM_AnnouncerRepaint31(benchmark::State& state) {
    race();
    if (!announcer) {
        state.SkipWithError("the listing opened no announcer");
        return;
    }
    const bool rebuilt = state.range(0) != 0;
    // Bibs 500, 1000, 1500 and so on; with 31 blocks the last is 15500, still within the 20,000
    // runners, so each look-up has a runner to find.
    for (int r = 1; r <= kAnnouncerMaxBlocks; ++r) announcer->lookUp(std::to_string(r * 500));
    LocalEventResults* run = eventList;
    int found = 0;
    for (int record : announcer->history()) found += record > 0;
    // Taken after the look-ups, so that blocks built by them are not counted as repaint work.
    const int builtBefore = announcer->blocksBuilt();
    int stamp = 0;
    for (auto _ : state) {
        if (rebuilt) {
            // A corrected time changes the results: the check finds it and every block is built again.
            state.PauseTiming();
            // The stamp moves on at each pass, giving 100001, 100002 and so on, and 100000 at the
            // thousandth. Successive passes thus never store the same time, which would leave
            // nothing to refresh.
            run->setTime(1, 100000 + (++stamp % 1000));
            state.ResumeTiming();
            announcer->refreshIfChanged();
        }
        for (int record : announcer->history()) benchmark::DoNotOptimize(announcer->block(record).items.size());
    }
    state.counters["blocks_shown"] = found;
    state.counters["blocks_built_per_repaint"] =
        static_cast<double>(announcer->blocksBuilt() - builtBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnnouncerRepaint31)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
