// The listings that write back and publish: EVENT TO DATABASE with ten target fields over
// 20,000 records (with the longest time another thread waits for the database lock meanwhile),
// and a text listing, an HTML listing and the JSON results document of 50,000 finishers, each
// against a plain writer of the same rows in the same form, run in turn with it.

#include "core/app_globals.h"
#include "listing/run_listing_file.h"
#include "racedb/record_engine.h"
#include "racedb/database_lock.h"

#include "bench_race.h"
#include "support/form_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvbench::statement;

// A race of n entrants who all finished the 5K, with ten empty fields to write into.
class OutputBenchRace {
public:
    explicit OutputBenchRace(int entrants) : race_("qvoutputbench") {
        race_.write("RACE.frm", qvbench::formText({{"Bib", "39", 6},
                                                   {"Name", "15", 20},
                                                   {"Sex", "12", 1},
                                                   {"Age", "19", 3},
                                                   {"Div", "15", 6},
                                                   {"Team", "15", 12},
                                                   {"City", "05", 12},
                                                   {"Place", "09", 6},
                                                   {"Points", "09", 6},
                                                   {"Pace", "0D", 8},
                                                   {"Rate", "0D", 6},
                                                   {"Time", "0D", 10},
                                                   {"PerF", "09", 5},
                                                   {"TDiff", "0D", 10},
                                                   {"TotDiff", "0D", 10},
                                                   {"Pack", "0D", 10},
                                                   {"DivPl", "09", 5}}));
        std::mt19937 random(7);
        std::string data;
        std::vector<std::pair<int, int>> finishers;
        for (int r = 0; r <= entrants; ++r) {
            const bool female = random() % 2;
            int age = 10 + static_cast<int>(random() % 70);
            data += qvtest::fitted(std::to_string(r), 6, true) +
                    qvtest::fitted("RUNNER & <" + std::to_string(r) + ">", 20, false) + (female ? "F" : "M") +
                    qvtest::fitted(std::to_string(age), 3, true) +
                    qvtest::fitted(std::string(female ? "F" : "M") + std::to_string(age / 10 * 10), 6, false) +
                    qvtest::fitted("TEAM " + std::to_string(random() % 500), 12, false) +
                    qvtest::fitted("CITY \"" + std::to_string(random() % 90) + "\"", 12, false) +
                    std::string(6 + 6 + 8 + 6 + 10 + 5 + 10 + 10 + 10 + 5, ' ') + "\r\n";
            if (r > 0) finishers.emplace_back(90000 + static_cast<int>(random() % 300000), r);
        }
        race_.write("RACE.DTA", data);
        race_.writeResults("5K", std::move(finishers));
        race_.write("EVENTS", "5K FIN\r\n");
        race_.write("TODB.lst", statement("EVENT", "5K") + statement("DATABASE FIELD", "Time") + statement("PLACE") +
                                    statement("DATABASE FIELD", "Place") + statement("POINTS", "1000") +
                                    statement("DATABASE FIELD", "Points") + statement("PACE", "3.1") +
                                    statement("DATABASE FIELD", "Pace") + statement("RATE", "3.1") +
                                    statement("DATABASE FIELD", "Rate") + statement("PERFORMANCE FACTOR", "5") +
                                    statement("DATABASE FIELD", "PerF") + statement("TIME DIFFERENCE") +
                                    statement("DATABASE FIELD", "TDiff") + statement("TOTAL DIFFERENCE") +
                                    statement("DATABASE FIELD", "TotDiff") + statement("PACK TIME") +
                                    statement("DATABASE FIELD", "Pack") + statement("DIVISION PLACE", "Div") +
                                    statement("DATABASE FIELD", "DivPl") + statement("EVENT TO DATABASE"));
        const std::string columns = statement("TO PAGE NUMBER", "0") + statement("EVENT", "5K") + statement("PLACE") +
                                    statement("PACE", "3.1") + statement("FIELD", "Name") + statement("FIELD", "Team") +
                                    statement("FIELD", "City") + statement("FIELD", "Div");
        race_.write("HTML.lst", statement("HEADER") + "5K Results & more\n.end\n" + statement("OUTPUT FORMAT", "HTML") +
                                    statement("DESTINATION", "~out.html") + columns);
        race_.write("JSON.lst", statement("HEADER") + "5K Results\n.end\n" + statement("OUTPUT FORMAT", "JSON") +
                                    statement("DESTINATION", "~out.json") + columns);
        race_.write("TEXT.lst", statement("HEADER") + "5K Results\n.end\n" + statement("DESTINATION", "~out.txt") +
                                    columns);

        race_.openWithResults("RACE");
        fs::current_path(race_.path(""));
    }
    RecordEngine& db() { return race_.db(); }
    std::string path(const std::string& name) const { return race_.path(name); }

private:
    qvbench::BenchRace race_;
};

// The record length of the race's form: the fields above and CR LF.
constexpr int kRecordLength = 6 + 20 + 1 + 3 + 6 + 12 + 12 + 6 + 6 + 8 + 6 + 10 + 5 + 10 + 10 + 10 + 5 + 2;

void run(OutputBenchRace& race, const char* listing) {
    RunListingFile runner(nullptr, &race.db(), nullptr, listing, false, false, false);
    runner.RunFile();
}

// EVENT TO DATABASE, ten target fields over 20,000 records. A second thread takes the
// database lock every millisecond meanwhile; its longest wait is the longest hold of the run.
void BM_EventToDatabase20000(benchmark::State& state) {
    OutputBenchRace race(20000);
    double longestWaitMs = 0;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        std::atomic<int64_t> longest{0};
        std::thread watcher([&] {
            while (running) {
                auto start = std::chrono::steady_clock::now();
                { std::lock_guard lock(globalLock); }
                int64_t waited =
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                        .count();
                if (waited > longest) longest = waited;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        run(race, "TODB.lst");
        running = false;
        watcher.join();
        longestWaitMs = std::max(longestWaitMs, static_cast<double>(longest.load()) / 1000.0);
    }
    state.counters["longest_lock_wait_ms"] = longestWaitMs;
}
BENCHMARK(BM_EventToDatabase20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference's seconds for the same listing: a plain writer reading the race's files and
// writing the same rows in the same form (bench/reference/results_writer.py); negative when
// it did not run.
double referenceSeconds(OutputBenchRace& race, const char* form) {
    const std::string command = "python3 " + std::string(QV_SOURCE_DIR) + "/bench/reference/results_writer.py " +
                                race.path("") + " RACE 5K " + std::to_string(kRecordLength) + " " + form + " " +
                                race.path(std::string("plain.") + form);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    int rows = 0;
    if (std::fscanf(pipe, "%lf %d", &seconds, &rows) != 2) seconds = -1;
    ::pclose(pipe);
    return seconds;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A listing of the 50,000 finishers against the plain writer of the same form, five times
// each in turn: the medians, and x_reference, the median of the listing's time over the
// writer's in each pair (the goal: at most 1).
void measureAgainstReference(benchmark::State& state, const char* listing, const char* form, const char* output) {
    constexpr int kPairs = 5;
    OutputBenchRace race(50000);
    for (auto _ : state) {
        std::vector<double> listings, references, ratios;
        for (int pair = 0; pair < kPairs; ++pair) {
            const double reference = referenceSeconds(race, form);
            const auto start = std::chrono::steady_clock::now();
            run(race, listing);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (reference <= 0) {
                state.SkipWithError("the reference did not run");
                return;
            }
            listings.push_back(seconds);
            references.push_back(reference);
            ratios.push_back(seconds / reference);
        }
        state.SetIterationTime(medianOf(listings));
        state.counters["listing_ms"] = medianOf(listings) * 1e3;
        state.counters["reference_ms"] = medianOf(references) * 1e3;
        state.counters["x_reference"] = medianOf(ratios);
    }
    state.counters["output_MB"] = static_cast<double>(fs::file_size(race.path(output))) / 1e6;
}

void BM_TextListing50000(benchmark::State& state) { measureAgainstReference(state, "TEXT.lst", "text", "out.txt"); }
BENCHMARK(BM_TextListing50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_HtmlListing50000(benchmark::State& state) { measureAgainstReference(state, "HTML.lst", "html", "out.html"); }
BENCHMARK(BM_HtmlListing50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_JsonDocument50000(benchmark::State& state) { measureAgainstReference(state, "JSON.lst", "json", "out.json"); }
BENCHMARK(BM_JsonDocument50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
