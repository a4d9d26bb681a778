// The multi-user server over a long session: four client workstations with a mix of record,
// data-entry, results, listing-list and file requests, now and then an upload and a refused
// request (each workstation reconnecting every 2000 requests) and a decoder
// sending a read every 2 ms, for QV_SOAK_SECONDS (default 600). The process's resident
// memory is taken after a warm-up (QV_SOAK_WARMUP_SECONDS, default a fifth of the run, at
// most 60 s) and at the end; it should grow by less than 10 %. QV_SOAK_LOG_LEVEL sets the
// event log's level (3 to 6; by default the program's 3).
//
//   QV_SOAK_SECONDS=30 build-release/bench/bench_server_soak

#include "core/event_log.h"
#include "core/registry.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;
// Requests of a workstation between two of its connections.
constexpr int kRequestsPerConnection = 2000;

int numberFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    const int value = std::atoi(text);
    return value > 0 ? value : fallback;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it cannot be read.
double statusKilobytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atof(line.c_str() + key.size() + 1);
    return 0;
}

uintmax_t folderBytes(const std::filesystem::path& folder) {
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) bytes += entry.file_size(ec);
    return bytes;
}

double residentMebibytes() { return statusKilobytes("VmRSS") / 1024.0; }

// One workstation: record reads and writes, data-entry moves and searches, results reads, the
// form and the listing list fetched, pings; a new connection every kRequestsPerConnection
// requests.
void workstation(int port, int seed, Clock::time_point end, std::atomic<long>& requests, std::atomic<int>& failures) {
    std::mt19937 random(static_cast<unsigned>(seed));
    while (Clock::now() < end) {
        Connection c(port);
        logOn(c);
        const int bibField = c.requestInt("GetBibFieldNo");
        for (int i = 0; i < kRequestsPerConnection && Clock::now() < end; ++i, ++requests) {
            const int n = 1 + static_cast<int>(random() % kRecords);
            switch (random() % 9) {
            case 0:
                c.send("ReadRec|" + std::to_string(n));
                if (c.exact(kRecordLength).compare(0, 5, fitted(std::to_string(n), 5, true)) != 0) ++failures;
                break;
            case 1:
                if (!writeMarkedRecord(c, n, 'S', seed)) ++failures;
                break;
            case 2:
                if (c.requestInt("Results|5K|getN_bibs") < 0) ++failures;
                break;
            case 3: c.requestInt("Results|5K|getTime|1"); break;
            case 4:
                c.send(random() % 2 ? "Enter|CmNext" : "Enter|CmPrior");
                if (c.exact(3) != "ACK") ++failures;
                break;
            case 5: {
                const int size = c.requestInt("GetFile|RUN5K.frm");
                if (size <= 0) ++failures;
                else c.exact(static_cast<size_t>(size));
                break;
            }
            case 6: {
                const std::string prefix = fitted(std::to_string(n), 5, true).substr(0, 4);
                const int hits = c.requestInt("Enter|dbSearchIndex|" + std::to_string(bibField) + "|" + prefix + "|4");
                if (hits < 0) ++failures;
                if (hits > 0) {
                    c.send("ACK");
                    c.exact(4 * static_cast<size_t>(hits));
                }
                break;
            }
            case 7: {
                // The listing list, read up to its end mark.
                c.send("getLstFiles");
                std::string list;
                while (list.size() < 5 || list.compare(list.size() - 5, 5, "\r\n\r\n\x04") != 0) list += c.reply();
                break;
            }
            default:
                c.send("Ping");
                if (c.reply() != "RUN5K") ++failures;
            }
            // Now and then a listing saved to the race folder, and a request the server refuses
            // (logged).
            if (i % 500 == 250) {
                const std::string listing = "RESULTS\r\nFIELD               Name\r\nREQUEST " + std::to_string(i) + "\r\n";
                c.send("sendFile|S" + std::to_string(seed) + ".LST|" + std::to_string(listing.size()) + "|");
                if (c.exact(3) != "ACK") ++failures;
                c.send(listing);
                if (c.exact(3) != "ACK") ++failures;
            }
            if (i % 1000 == 999) {
                c.send("Results|NO EVENT|getN_bibs");
                if (c.exact(3) != "NAK") ++failures;
            }
        }
    }
}

// A decoder sending a read every 2 ms, its runners in turn.
void decoder(int port, Clock::time_point end, std::atomic<long>& sent) {
    Connection d(port);
    greetAsDecoder(d);
    for (int n = 1; Clock::now() < end; ++n) {
        d.send(decoderRead(n, 1 + n % kRecords));
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_LongSession(benchmark::State& state) {
    const int seconds = numberFromEnvironment("QV_SOAK_SECONDS", 600);
    const int warmUp = numberFromEnvironment("QV_SOAK_WARMUP_SECONDS", std::min(60, std::max(1, seconds / 5)));
    for (auto _ : state) {
        ServerRace race;
        // The event log runs as in the program, in the race's folder.
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(race.folder());
        const int logLevel = numberFromEnvironment("QV_SOAK_LOG_LEVEL", 0);
        if (logLevel > 0 && !(openRegKey() && writeRegDword(kLogLevelValue, static_cast<uint32_t>(logLevel)) &&
                              closeRegKey()))
            std::abort();
        if (Log::CreateInstance() != 0) std::abort();
        EventResults* fiveK = findResdefByName("5K");
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        std::atomic<long> requests{0}, reads{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < kClients; ++k)
            threads.emplace_back(workstation, race.port, k + 1, end, std::ref(requests), std::ref(failures));
        threads.emplace_back(decoder, race.devicePort, end, std::ref(reads));

        // The UI thread's part: device rows polled every tick, ended connections purged every
        // second, and the event started afresh every 10 s (before its store is full) as a timer
        // does between waves.
        long tick = 1;
        long stored = 0;
        double warmRss = 0;
        auto nextPurge = start, nextReset = start + std::chrono::seconds(10);
        while (Clock::now() < end) {
            pollDeviceRows(tick++);
            const auto now = Clock::now();
            if (now >= nextPurge) {
                if (MasterServer* server = raceServer()) server->purge();
                nextPurge = now + std::chrono::seconds(1);
            }
            if (now >= nextReset) {
                stored += fiveK->getN_bibs();
                fiveK->setN_bibs(0, true);
                fiveK->setN_times(0, true);
                nextReset = now + std::chrono::seconds(10);
            }
            if (warmRss == 0 && now >= start + std::chrono::seconds(warmUp)) warmRss = residentMebibytes();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < 100; ++i) pollDeviceRows(tick++);
        if (MasterServer* server = raceServer()) server->purge();
        stored += fiveK->getN_bibs();
        const double endRss = residentMebibytes();

        state.counters["seconds"] = seconds;
        state.counters["rss_warm_MiB"] = warmRss;
        state.counters["rss_end_MiB"] = endRss;
        state.counters["rss_peak_MiB"] = statusKilobytes("VmHWM") / 1024.0;
        state.counters["growth_pct"] = warmRss > 0 ? 100.0 * (endRss - warmRss) / warmRss : 0;
        state.counters["requests"] = static_cast<double>(requests.load());
        state.counters["failures"] = failures.load();
        state.counters["reads_sent"] = static_cast<double>(reads.load());
        state.counters["reads_stored"] = static_cast<double>(stored);
        stopRaceServer();
        Log::DestroyInstance();
        state.counters["log_level"] = Log::readLogLevel();
        state.counters["log_MiB"] = static_cast<double>(folderBytes(race.folder() / kLogFolder)) / (1024.0 * 1024.0);
        std::filesystem::current_path(previous);
    }
}
BENCHMARK(BM_LongSession)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
