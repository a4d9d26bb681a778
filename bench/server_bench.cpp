// The multi-user server under load: four client workstations reading and writing records of
// a 10,000-record race while a timing device's reads are stored, and records appended one by
// one through WriteRec.

#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;
constexpr int kRequestsPerClient = 10000;
constexpr int kDeviceReads = 2000;

// Built on the first call and shared by both benchmarks, so changed names and appended records
// carry over from one to the next.
ServerRace& benchRace() {
    static ServerRace race;
    return race;
}

// Every 5th request writes the record back with its name changed; the others read one.
void clientWork(int port, int seed, std::vector<double>& latencies, std::atomic<int>& failures) {
    Connection c(port);
    logOn(c);
    std::mt19937 random(static_cast<unsigned>(seed));
    latencies.reserve(kRequestsPerClient);
    for (int i = 0; i < kRequestsPerClient; ++i) {
        // Gives 1 to 10,000, which leaves out the blank record 0.
        const int n = 1 + static_cast<int>(random() % kRecords);
        const auto start = Clock::now();
        // True for i = 4, 9, 14 and so on: 2,000 writes and 8,000 reads per client. A write takes
        // two round trips, the announcement and the record, and its latency covers both.
        if (i % 5 == 4) {
            if (!writeMarkedRecord(c, n, 'W', seed)) ++failures;
        } else {
            c.send("ReadRec|" + std::to_string(n));
            // Record n holds bib n right-justified in its first five bytes, so 42 must come back
            // as three blanks and "42".
            if (c.exact(kRecordLength).compare(0, 5, fitted(std::to_string(n), 5, true)) != 0) ++failures;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
}

// A decoder that sends a read a millisecond for runners 1 .. kDeviceReads.
void deviceFeed(int port) {
    Connection d(port);
    greetAsDecoder(d);
    for (int i = 1; i <= kDeviceReads; ++i) {
        d.send(decoderRead(i, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Holds the connection open a little after the last read, before the destructor closes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void BM_FourClientsAndADevice(benchmark::State& state) {
    ServerRace& race = benchRace();
    for (auto _ : state) {
        EventResults* fiveK = findResdefByName("5K");
        // The polling loop's end and the lost count both compare the number of bibs with
        // kDeviceReads, so it has to start at zero.
        fiveK->setN_bibs(0, true);
        fiveK->setN_times(0, true);
        // Sized before the threads start, because each one keeps a reference to its own element
        // and fills it without a lock.
        std::vector<std::vector<double>> latencies(kClients);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < kClients; ++k)
            threads.emplace_back(clientWork, race.port, k + 1, std::ref(latencies[static_cast<size_t>(k)]),
                                 std::ref(failures));
        std::thread device(deviceFeed, race.devicePort);
        // The UI thread's part: the device rows are polled every tick.
        long tick = 1;
        const auto end = Clock::now() + std::chrono::seconds(120);
        std::atomic<bool> clientsDone{false};
        // The joins block, so they run on a thread of their own while this one goes on polling the
        // device rows.
        std::thread waiter([&] {
            for (auto& t : threads) t.join();
            device.join();
            clientsDone = true;
        });
        // Goes on after the clients finish until the 2,000 reads are stored too, or until 120 s
        // have passed.
        while ((!clientsDone || fiveK->getN_bibs() < kDeviceReads) && Clock::now() < end) {
            pollDeviceRows(tick++);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // After this join no client writes to its latencies any more, so they can be merged.
        waiter.join();
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.counters["p50_ms"] = all[all.size() / 2];
        // With 40,000 samples this is index 39,600 of the sorted list, and the median is index
        // 20,000.
        state.counters["p99_ms"] = all[all.size() * 99 / 100];
        state.counters["max_ms"] = all.back();
        state.counters["requests"] = static_cast<double>(all.size());
        state.counters["failures"] = failures.load();
        state.counters["reads_stored"] = fiveK->getN_bibs();
        state.counters["reads_lost"] = kDeviceReads - fiveK->getN_bibs();
    }
}
BENCHMARK(BM_FourClientsAndADevice)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AppendThroughWriteRec(benchmark::State& state) {
    ServerRace& race = benchRace();
    const int appends = static_cast<int>(state.range(0));
    Connection c(race.port);
    logOn(c);
    for (auto _ : state) {
        for (int i = 0; i < appends; ++i) {
            // Records are numbered from 0, so the current count is the number of the next new one.
            // It is read afresh for each append, after the previous one was acknowledged.
            const int n = dbState().n_records;
            c.send("WriteRec|" + std::to_string(n));
            if (c.exact(3) != "ACK") std::abort();
            c.send(runnerRecord(n));
            if (c.exact(3) != "ACK") std::abort();
        }
    }
    state.SetComplexityN(appends);
    state.SetItemsProcessed(state.iterations() * appends);
}
// The library fills the range with powers of the multiplier between its two ends, so the sizes are
// 625, 1024, 2048, 4096 and 5000.
BENCHMARK(BM_AppendThroughWriteRec)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
