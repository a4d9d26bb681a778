// The live displays: a live-results board's reload over 20,000 finishers (it runs on the
// board's 100 ms tick) with the lines of a 40-row frame, and an announcer's repaint work for
// 31 blocks, from its cache and, after a change of the results, checked and built again.

#include "core/race_paths.h"
#include "core/settings.h"
#include "listing/announcer_model.h"
#include "listing/listing_host.h"
#include "listing/live_board_model.h"
#include "listing/run_listing_file.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/results_database_from_state.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include "support/form_text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFinishers = 20000;

std::unique_ptr<LiveBoardModel> board;
std::unique_ptr<AnnouncerModel> announcer;

class BenchRace {
public:
    BenchRace() {
        dbState();
        char pattern[] = "/tmp/qvdisplaybench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        folder_ += '/';
        write("BENCH.frm", qvtest::FormText()
                               .labelled(1, "Bib", "39", 6, 15)
                               .labelled(2, "Name", "15", 30, 15)
                               .labelled(3, "City", "5", 20, 15)
                               .text());
        std::mt19937 random(11);
        std::string data;
        for (int i = 0; i <= kFinishers; ++i) {
            char text[96];
            std::snprintf(text, sizeof text, "%6d%-30s%-20s\r\n", i,
                          ("RUNNER " + std::to_string(random() % 20000)).c_str(), "CITY");
            data += text;
        }
        write("BENCH.DTA", data);
        std::string fin, tim;
        for (int r = 1; r <= kFinishers; ++r) {
            uint16_t r16 = static_cast<uint16_t>(r);
            int32_t time = 100000 + r * 7;
            fin.append(reinterpret_cast<const char*>(&r16), 2);
            tim.append(reinterpret_cast<const char*>(&time), 4);
        }
        write("RUN.FN2", fin);
        write("RUN.TM4", tim);
        write("EVENTS", "RUN FIN\r\n");
        write("BOARD.lst",
              "LIVE RESULTS\nSCROLL SPEED        0\nFIELD               Bib\nFIELD               Name\n"
              "EVENT               RUN\nPACE                3.1\n");
        write("ANNOUNCE.lst", "ANNOUNCE\nFIELD               Name\nEVENT               RUN\nPLACE\n");
        LoadSettings();
        raceFolder = folder_;
        raceName = "BENCH";
        database_ = std::make_unique<RecordEngine>(folder_ + "BENCH.frm");
        openDataFileHandle();
        loadDTA();
        buildBibIndex();
        setResultsDatabase(&view_);
        get_events();
        get_space();
        listingWindowHooks().openLiveResults = [](const LiveResultsHandOff& h) {
            board = std::make_unique<LiveBoardModel>(h, *dbState().mainDatabase);
        };
        listingWindowHooks().openAnnouncer = [](const AnnouncerHandOff& h) {
            announcer = std::make_unique<AnnouncerModel>(h, *dbState().mainDatabase);
        };
        fs::current_path(folder_);
        for (const char* name : {"BOARD.lst", "ANNOUNCE.lst"}) {
            RunListingFile runner(nullptr, database_.get(), nullptr, name, false, false, false);
            runner.RunFile();
        }
    }
    ~BenchRace() {
        board.reset();
        announcer.reset();
        database_.reset();
        dbState().clear();
        fs::remove_all(folder_);
    }

private:
    void write(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((folder_ + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string folder_;
    std::unique_ptr<RecordEngine> database_;
    EngineResultsView view_;
};

BenchRace& race() {
    static BenchRace instance;
    return instance;
}

void BM_BoardReload20k(benchmark::State& state) {
    race();
    if (!board) {
        state.SkipWithError("the listing opened no board");
        return;
    }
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
    for (int r = 1; r <= kAnnouncerMaxBlocks; ++r) announcer->lookUp(std::to_string(r * 500));
    EventResults* run = eventList;
    int found = 0;
    for (int record : announcer->history()) found += record > 0;
    const int builtBefore = announcer->blocksBuilt();
    int stamp = 0;
    for (auto _ : state) {
        if (rebuilt) {
            // A corrected time changes the results: the check finds it and every block is built again.
            state.PauseTiming();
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
