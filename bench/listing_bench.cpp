// Listing runs: a results listing over 50,000 entrants with five event columns, two sort keys,
// two division fields and UNIQUE, written as text; and division places and unique counts for
// growing lists (they must stay linear).

#include "listing/listing_run.h"
#include "listing/run_listing_file.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"

#include "bench_race.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Heap accounting of the whole program, so that a run's peak can be measured. The replaced
// operators allocate with malloc and free with free, which the compiler cannot pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Measures a full results listing in time and peak heap, and the grouping functions on their own
// for growth. The replaced allocation operators keep two counters for the whole program: the bytes
// held now and the highest value seen. The listing benchmark sets the peak back to the current
// level before each run, so the difference afterwards belongs to that run and not to building the
// race. Every form of new and delete replaced here ends in one counted pair, which keeps the two
// sides in balance.
std::atomic<int64_t> heapNow{0};
std::atomic<int64_t> heapPeak{0};

void noteAllocation(void* p) {
    if (!p) return;
    // fetch_add returns the value from before the addition, so the size is added again to get the
    // level that includes this block. The usable size, which may exceed the requested one, is what
    // delete can ask for again later, so no size has to be stored with the block.
    int64_t now =
        heapNow.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) + static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = heapPeak.load();
    // A failed exchange reloads the peak, and the loop ends once the peak is at least this level.
    // With a level of 120 and a peak of 100, another thread storing 150 first makes the exchange
    // fail, and 150 then stands.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {}
}
}  // namespace

void* operator new(size_t size) {
    // malloc(0) may return null, but new must return a usable pointer even for size zero, so one
    // byte is requested.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
// The nothrow forms go through the counted one, as the standard library's own do; under a
// sanitizer its own forms would otherwise hand the replaced delete memory it did not allocate.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept {
    // The size must be read before the block is freed. Null is skipped in the count, and free
    // accepts it.
    if (p) heapNow.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

constexpr int kEntrants = 50000;
const char* const kEvents[] = {"SWIM", "T1", "BIKE", "T2", "RUN"};

// A race of 50,000 entrants with five events and a results listing.
class ListingRace {
public:
    ListingRace() : race_("qvlistbench") {
        race_.write("BENCH.frm", qvbench::formText({{"Bib", "39", 6},
                                                    {"Name", "15", 30},
                                                    {"Sex", "12", 1},
                                                    {"Age", "19", 3},
                                                    {"Div", "15", 6},
                                                    {"Team", "15", 20},
                                                    {"City", "5", 20}}));

        // A fixed seed, so that repeated runs list the same race.
        std::mt19937 random(7);
        std::string data;
        for (int i = 0; i < kEntrants; ++i) {
            char text[160];
            int age = 15 + static_cast<int>(random() % 60);
            char sex = random() % 2 ? 'M' : 'F';
            // The division is the sex, a five-year age band and a space to fill its 6 characters:
            // a man of 37 gets 37 / 5 * 5 = 35 and 35 + 4 = 39, so M3539. A line is 88 bytes with
            // CR LF, which makes the data file 4.4 MB.
            std::snprintf(text, sizeof text, "%6d%-30s%c%3d%c%02d%02d %-20s%-20s\r\n", i,
                          ("RUNNER " + std::to_string(random() % 20000)).c_str(), sex, age, sex, age / 5 * 5,
                          age / 5 * 5 + 4, ("TEAM " + std::to_string(random() % 500)).c_str(), "CITY");
            data += text;
        }
        race_.write("BENCH.DTA", data);
        dataFileSize_ = static_cast<int64_t>(data.size());

        std::string events;
        for (const char* e : kEvents) {
            events += std::string(e) + " FIN\r\n";
            std::vector<std::pair<int, int>> results;
            // Starts at 1, so record 0 has no result and each event holds 49,999 finishers.
            for (int r = 1; r < kEntrants; ++r) results.emplace_back(static_cast<int>(100000 + random() % 900000), r);
            race_.writeResults(e, std::move(results));
        }
        race_.write("EVENTS", events);
        // 100,000 records a page is more than the race has, so paging adds no breaks. Bibs are all
        // different, which gives UNIQUE as many separate values as there are records listed.
        race_.write(
            "RESULTS.lst",
            "NO PAGE NUMBERS\nRECORDS/PAGE        100000\nEVENT               SWIM\nEVENT               T1\n"
            "EVENT               BIKE\nEVENT               T2\nEVENT               RUN\nPLACE\nPACE                "
            "26.2\n"
            "FIELD               Name\nDIVISION PLACE      Div\nDIVISION TOTAL\nFIELD               Team\n"
            "DIVISION PLACE      Team\nSORT                Sex\nSORT                Div\nUNIQUE              Bib\n"
            "DESTINATION         ~results.txt\n");
        race_.openWithResults("BENCH");
    }
    RecordEngine& db() { return race_.db(); }
    int64_t dataFileSize() const { return dataFileSize_; }
    std::string path(const std::string& name) const { return race_.path(name); }

private:
    qvbench::BenchRace race_;
    int64_t dataFileSize_ = 0;
};

ListingRace& race() {
    static ListingRace instance;
    return instance;
}

void BM_ResultsListing50k(benchmark::State& state) {
    ListingRace& r = race();
    // The listing is named without a folder, and its output is looked up in the race's folder
    // after the loop.
    fs::current_path(r.path(""));
    int64_t peakAbove = 0;
    for (auto _ : state) {
        int64_t base = heapNow.load();
        // Done before the runner is constructed, so that the runner's own memory counts towards
        // the run.
        heapPeak.store(base);
        RunListingFile runner(nullptr, &r.db(), nullptr, "RESULTS.lst", false, false, false);
        runner.RunFile();
        // Keeps the worst of the runs, not the last one.
        peakAbove = std::max(peakAbove, heapPeak.load() - base);
    }
    state.counters["data_file_MB"] = static_cast<double>(r.dataFileSize()) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(peakAbove) / 1e6;
    // Memory relative to the input: a peak of 8.8 MB over the 4.4 MB data file would give 2.
    state.counters["peak_over_data"] = static_cast<double>(peakAbove) / static_cast<double>(r.dataFileSize());
    state.counters["output_MB"] = static_cast<double>(fs::file_size(r.path("results.txt"))) / 1e6;
}
BENCHMARK(BM_ResultsListing50k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Division places and unique counts over n listed records with n / 10 groups.
void BM_DivisionAndUnique(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SearchArea area;
    area.searchLength = 8;
    allocSearchArea(area, n);
    for (int i = 0; i < n; ++i) {
        char key[16];
        // With n = 12500 there are 1250 different keys, so records 0, 1250, 2500 and so on share
        // one and each group has 10 members. An n below 10 would make n / 10 zero and the
        // remainder undefined.
        std::snprintf(key, sizeof key, "%8d", i % (n / 10));
        // Copies exactly the 8 characters of the search length; the terminator written by snprintf
        // stays behind.
        std::memcpy(area.key(i), key, 8);
    }
    std::vector<int> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) records[static_cast<size_t>(i)] = i;
    std::vector<SearchArea*> fields{&area};
    for (auto _ : state) {
        // New vectors for each pass, so that no pass starts with the results or the capacity of
        // the one before.
        std::vector<int> totals, leaders;
        benchmark::DoNotOptimize(divisionPlaces(records, &area, true, &totals, true, &leaders, n));
        benchmark::DoNotOptimize(uniqueCounts(records, fields, n));
    }
    // Gives the library the size of this run for the fit to a straight line requested at
    // registration. The sizes double, so linear work should take about twice as long at each step.
    state.SetComplexityN(n);
}
BENCHMARK(BM_DivisionAndUnique)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
