// Chip reads from TCP devices into a large race: ten loopback connections burst 1,000 chip
// lines each into a listening row while the main loop ticks every 200 ms; and the time from
// a read's send to its store. Reported as counters: reads stored a second, the longest and
// mean tick, lost and doubled reads, and the send-to-store latency.

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/results_database_from_state.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "core/device_table.h"

#include "support/form_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunners = 20000;
constexpr int kConnections = 10;
constexpr int kLinesEach = 1000;

// A race folder with kRunners runners: bib i, chips "C<i>" and "X<i>" in two chip fields.
class BenchRace {
public:
    BenchRace() {
        folder_ = std::filesystem::temp_directory_path() / ("qv_timing_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "RACE.frm", std::ios::binary) << qvtest::FormText()
                                                                      .labelled(2, "Bib", "39", 5, 10)
                                                                      .labelled(3, "Name", "5", 12, 10)
                                                                      .labelled(4, "Chip", "15", 24, 10)
                                                                      .labelled(5, "Chip2", "15", 12, 40)
                                                                      .text();
        std::string data;
        auto record = [&](const std::string& bib, const std::string& chip, const std::string& chip2) {
            data.append(qvtest::fitted(bib, 5, true));
            data.append(qvtest::fitted("Runner", 12, false));
            data.append(qvtest::fitted(chip, 24, false));
            data.append(qvtest::fitted(chip2, 12, false));
            data.append("\r\n");
        };
        record("", "", "");
        for (int i = 1; i <= kRunners; ++i) {
            std::string number = std::to_string(i);
            record(number, std::string(1, 'C').append(number), std::string(1, 'X').append(number));
        }
        std::ofstream(folder_ / "RACE.DTA", std::ios::binary) << data;
        LoadSettings();
        Settings.chipFields = 3;
        raceFolder = folder_.string() + "/";
        raceName = "RACE";
        database_ = std::make_unique<RecordEngine>(raceFolder + "RACE.frm");
        openDataFileHandle();
        loadDTA();
        buildBibIndex();
        setResultsDatabase(&view_);
        eventList = new EventResults("Finish", kRunners + 10);
    }
    ~BenchRace() {
        stopDeviceRows();
        free_events();
        setResultsDatabase(nullptr);
        database_.reset();
        dbState().clear();
        raceFolder.clear();
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<RecordEngine> database_;
    EngineResultsView view_;
};

int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

int connectTo(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void sendAll(int s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t r = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return;
        sent += static_cast<size_t>(r);
    }
}

// A ChampionChip-form read: chip, time of day, reader, mat, lap and sequence 0.
std::string chipLine(const std::string& chip, int hundredths) {
    char time[48];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100 * 10);
    std::string line = qvtest::fitted(chip, 7, false);
    line.append(time);
    line.append("010200000000\r\n");
    return line;
}

int startListeningRow() {
    int port = freePort();
    std::string error;
    init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error);
    return port;
}

void BM_TenConnectionsBurstIntoALargeRace(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        const int port = startListeningRow();
        std::vector<int> sockets;
        for (int c = 0; c < kConnections; ++c) sockets.push_back(connectTo(port));
        // Wait until the listener has them all.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        const int total = kConnections * kLinesEach;
        std::vector<std::thread> devices;
        const auto begun = Clock::now();
        for (int c = 0; c < kConnections; ++c) {
            devices.emplace_back([&, c] {
                std::string burst;
                for (int i = 0; i < kLinesEach; ++i) {
                    int runner = c * kLinesEach + i + 1;
                    // Half the devices read the first chip field, half the second.
                    std::string chip(1, c % 2 ? 'X' : 'C');
                    chip.append(std::to_string(runner));
                    burst.append(chipLine(chip, 3600000 + runner));
                }
                sendAll(sockets[static_cast<size_t>(c)], burst);
            });
        }
        EventResults* finish = eventList;
        double longestTick = 0, tickSum = 0;
        int ticks = 0;
        long tick = 0;
        auto nextTick = Clock::now();
        while (finish->getN_bibs() < total && Clock::now() - begun < std::chrono::seconds(60)) {
            nextTick += std::chrono::milliseconds(200);
            std::this_thread::sleep_until(nextTick);
            auto t0 = Clock::now();
            pollDeviceRows(++tick);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            longestTick = std::max(longestTick, ms);
            tickSum += ms;
            ++ticks;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        for (auto& d : devices) d.join();
        // A few more ticks: nothing further may arrive.
        for (int i = 0; i < 3; ++i) pollDeviceRows(++tick);

        std::vector<int> fins = finish->getFinsInNewlyAllocatedArray(0, finish->getN_bibs()).value_or(std::vector<int>{});
        std::set<int> distinct(fins.begin(), fins.end());
        state.SetIterationTime(seconds);
        state.counters["reads_stored"] = static_cast<double>(fins.size());
        state.counters["reads_per_second"] = fins.size() / seconds;
        state.counters["lost"] = total - static_cast<double>(distinct.size());
        state.counters["stored_twice"] = static_cast<double>(fins.size() - distinct.size());
        state.counters["longest_tick_ms"] = longestTick;
        state.counters["mean_tick_ms"] = ticks ? tickSum / ticks : 0;
        for (int s : sockets) ::close(s);
    }
}
BENCHMARK(BM_TenConnectionsBurstIntoALargeRace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SendToStoreLatency(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        const int port = startListeningRow();
        int s = connectTo(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EventResults* finish = eventList;
        std::atomic<bool> ticking{true};
        // The main loop: a 200 ms tick.
        std::thread mainLoop([&] {
            long tick = 0;
            auto next = Clock::now();
            while (ticking) {
                next += std::chrono::milliseconds(200);
                std::this_thread::sleep_until(next);
                pollDeviceRows(++tick);
            }
        });
        constexpr int kSamples = 25;
        double longest = 0, sum = 0;
        for (int i = 1; i <= kSamples; ++i) {
            // Sends at times unrelated to the tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(37 * i % 190 + 10));
            auto sent = Clock::now();
            sendAll(s, chipLine(std::string(1, 'C').append(std::to_string(i)), 3600000 + i));
            while (finish->getN_bibs() < i && Clock::now() - sent < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            longest = std::max(longest, ms);
            sum += ms;
        }
        ticking = false;
        mainLoop.join();
        state.SetIterationTime(sum / 1000);
        state.counters["latency_mean_ms"] = sum / kSamples;
        state.counters["latency_max_ms"] = longest;
        state.counters["stored"] = finish->getN_bibs();
        ::close(s);
    }
}
BENCHMARK(BM_SendToStoreLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
