// The workstation's read journal after each poll of its rows, with a backlog of reads that wait
// for the server (a burst of 100,000 reads, or a long outage's): each poll brings 18 new reads
// (a chip row's second). The journal appends what the poll brought; the reference, in the same
// run, is what each poll cost before: the journal written afresh with every read that waits.
// Reports the medians per poll and x_reference, the median of the poll's time over the
// reference's in each pair (the goal: far below 1, and not growing with the backlog).

#include "client/core/device_read_queue.h"
#include "client/core/workstation_reads.h"
#include "racedb/journal_recovery.h"
#include "racedb/read_journal.h"
#include "timing/device_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kReadsPerPoll = 18;
constexpr int kPairs = 15;

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A poll's reads, as the rows hand them to the queue while the journal holds them back.
void pollBringing(int reads, int& next) {
    workstationReads().beforePoll();
    for (int i = 0; i < reads; ++i, ++next)
        deviceReadQueue().push(QueuedRead{"5K", ResultsStore::ReadKind::Finish, 1 + next % 5000, 3600000 + next, {}});
}

// What a poll cost before: every read that waits written afresh.
void writtenAfresh() {
    std::vector<std::string> records = unstoredDeviceReads();
    for (std::string& record : deviceReadQueue().records()) records.push_back(std::move(record));
    (void)restartReadJournal(records);
    deviceReadQueue().release();
}

void BM_WorkstationJournalPollWithBacklog(benchmark::State& state) {
    const int backlog = static_cast<int>(state.range(0));
    std::string folder = (fs::temp_directory_path() / "qvbench-journal-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::abort();
    // No link: every read waits.
    deviceReadQueue().setLink(nullptr);
    if (!workstationReads().raceOpened(folder, "BENCH", "bench")) std::abort();
    int next = 0;
    // The backlog comes as a burst, a thousand reads a poll (the first poll puts the journal back).
    workstationReads().beforePoll();
    workstationReads().afterPoll();
    while (next < backlog) {
        pollBringing(std::min(1000, backlog - next), next);
        workstationReads().afterPoll();
    }
    for (auto _ : state) {
        std::vector<double> polls, references, ratios;
        for (int pair = 0; pair < kPairs; ++pair) {
            pollBringing(kReadsPerPoll, next);
            auto start = Clock::now();
            workstationReads().afterPoll();
            const double poll = std::chrono::duration<double>(Clock::now() - start).count();
            pollBringing(kReadsPerPoll, next);
            start = Clock::now();
            writtenAfresh();
            const double reference = std::chrono::duration<double>(Clock::now() - start).count();
            polls.push_back(poll);
            references.push_back(reference);
            ratios.push_back(poll / reference);
        }
        state.SetIterationTime(medianOf(polls));
        state.counters["poll_ms"] = medianOf(polls) * 1e3;
        state.counters["reference_ms"] = medianOf(references) * 1e3;
        state.counters["x_reference"] = medianOf(ratios);
    }
    state.counters["waiting"] = static_cast<double>(deviceReadQueue().waiting());
    workstationReads().closing();
    endReadJournal(false);
    stopDeviceReadQueue();
    std::error_code error;
    fs::remove_all(folder, error);
}
BENCHMARK(BM_WorkstationJournalPollWithBacklog)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
