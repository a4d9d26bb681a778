// A workstation's record round trips over loopback (TLS) to the in-process server of a
// 10,000-record race while a decoder's reads are stored: one record read, one record write
// (read and written back, its live flag kept), and a browser page of 40 rows read one
// request a row. Each reports its p50 and p99 in milliseconds.

#include "client/core/client_race_database.h"
#include "client/core/tcp_client.h"
#include "core/version.h"
#include "server/master_server.h"
#include "server_bench_race.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

ServerRace& benchRace() {
    static ServerRace race;
    return race;
}

// The race's server, once it listens.
int listeningPort() {
    ServerRace& race = benchRace();
    for (int i = 0; i < 1000 && !(raceServer() && raceServer()->listening()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!raceServer() || !raceServer()->listening()) std::abort();
    return race.port;
}

// The workstation: its link (TLS, the server's certificate trusted) and its database.
struct Workstation {
    Workstation() : link("127.0.0.1", listeningPort()) {
        LogonQuestions questions;
        questions.trustServer = [](const std::string&, const std::string&) { return true; };
        if (link.Hello(getVersionString(), "", questions) != TCPClient::LogonStatus::Ok) std::abort();
        database = std::make_unique<ClientRaceDatabase>(link, (benchRace().folder() / "RUN5K.frm").string());
    }
    TCPClient link;
    std::unique_ptr<ClientRaceDatabase> database;
};

// A decoder sending a read a millisecond, and the rows polled as the main loop polls them,
// while the benchmark runs.
class DeviceLoad {
public:
    DeviceLoad() {
        feeder_ = std::thread([this] {
            Connection d(benchRace().devicePort);
            greetAsDecoder(d);
            for (int i = 1; !stop_; ++i) {
                d.send(decoderRead(i, 1 + i % kRecords));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        poller_ = std::thread([this] {
            for (long tick = 1; !stop_; ++tick) {
                pollDeviceRows(tick);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~DeviceLoad() {
        stop_ = true;
        feeder_.join();
        poller_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread feeder_, poller_;
};

void reportLatencies(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
    state.counters["max_ms"] = ms.back();
}

template <class Step>
void measure(benchmark::State& state, Step step) {
    Workstation desk;
    DeviceLoad load;
    RecordStore& records = desk.database->records();
    std::mt19937 random(7);
    std::vector<double> ms;
    for (auto _ : state) {
        const int n = 1 + static_cast<int>(random() % (kRecords - 40));
        const auto start = Clock::now();
        if (!step(records, n)) state.SkipWithError("a request failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportLatencies(state, ms);
}

void BM_RecordRead(benchmark::State& state) {
    measure(state, [](RecordStore& records, int n) {
        std::string image;
        return records.read(n, image) == RecordStatus::Ok;
    });
}
BENCHMARK(BM_RecordRead)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RecordWrite(benchmark::State& state) {
    measure(state, [](RecordStore& records, int n) { return records.write(n, runnerRecord(n)) == RecordStatus::Ok; });
}
BENCHMARK(BM_RecordWrite)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BrowserPageOf40Rows(benchmark::State& state) {
    measure(state, [](RecordStore& records, int first) {
        std::string image;
        for (int n = first; n < first + 40; ++n)
            if (records.read(n, image) != RecordStatus::Ok) return false;
        return true;
    });
}
BENCHMARK(BM_BrowserPageOf40Rows)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
