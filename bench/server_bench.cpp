// The multi-user server under load: four client workstations reading and writing records of
// a 10,000-record race while a timing device's reads are stored, and records appended one by
// one through WriteRec.

#include "core/device_table.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "racedb/database_state.h"
#include "racedb/master.h"
#include "racedb/results_store.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"

#include "support/loopback_socket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;
constexpr int kRecordLength = 74;
constexpr int kClients = 4;
constexpr int kRequestsPerClient = 10000;
constexpr int kDeviceReads = 2000;

std::string fitted(std::string text, size_t length, bool right) {
    if (text.size() > length) text.resize(length);
    return right ? std::string(length - text.size(), ' ') + text : text + std::string(length - text.size(), ' ');
}

// A record of the race's form: bib, name, sex, date of birth, age, division, chip, modified.
std::string record(int bib) {
    return fitted(std::to_string(bib), 5, true) + fitted("RUNNER " + std::to_string(bib), 20, false) + "M" +
           "1980-01-01" + "   " + "      " + fitted("C" + std::to_string(bib), 8, false) + std::string(19, ' ') +
           "\r\n";
}

class Connection {
public:
    explicit Connection(int port) {
        for (int attempt = 0; attempt < 500 && fd_ < 0; ++attempt) {
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                fd_ = s;
            } else {
                ::close(s);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd_ < 0) std::abort();
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval timeout{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Connection() { ::close(fd_); }
    void send(const std::string& bytes) {
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) std::abort();
    }
    std::string exact(size_t n) {
        std::string data(n, '\0');
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::recv(fd_, data.data() + got, n - got, 0);
            if (r <= 0) std::abort();
            got += static_cast<size_t>(r);
        }
        return data;
    }
    std::string reply() {
        char buffer[512];
        ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
        if (r <= 0) std::abort();
        return std::string(buffer, static_cast<size_t>(r));
    }

private:
    int fd_ = -1;
};

// The race: a folder with the test race's form and events and kRecords runners, opened, its
// server listening and a device row listening for a decoder.
class BenchRace {
public:
    BenchRace() {
        std::string tmpl = (fs::temp_directory_path() / "qvbench-server-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        folder_ = tmpl;
        const fs::path fixture = fs::path(QV_SOURCE_DIR) / "tests/fixtures/races/session";
        for (const char* name : {"RUN5K.frm", "RUN5K.INI", "RUN5K.val.xml", "Events.xml"})
            fs::copy(fixture / name, folder_ / name);
        std::ofstream data(folder_ / "RUN5K.DTA", std::ios::binary);
        data << fitted("0", 5, true) << std::string(kRecordLength - 7, ' ') << "\r\n";
        for (int i = 1; i <= kRecords; ++i) data << record(i);
        data.close();
        raceFolder = folder_.string() + "/";
        raceName = "RUN5K";
        master_.buildDatabase(raceFolder + "RUN5K.frm");
        master_.openRace();
        installDeviceEventHooks();
        Settings.chipFields = 3;
        port = qvtest::freeTcpPort();
        startRaceServer(master_, port);
        devicePort = qvtest::freeTcpPort();
        std::string error;
        if (!init_ext_timer(0, false, devicePort, 9600, true, false, DEV_ACTIVE_TIMING, "*", error)) std::abort();
    }
    ~BenchRace() {
        stopDeviceRows();
        master_.ClearMemory();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    int port = 0;
    int devicePort = 0;

private:
    fs::path folder_;
    Master master_;
};

BenchRace& benchRace() {
    static BenchRace race;
    return race;
}

void logOn(Connection& c) {
    c.send("Hello|" + getVersionString());
    if (c.reply() != "RUN5K") std::abort();
}

// Every 5th request writes the record back with its name changed; the others read one.
void clientWork(int port, int seed, std::vector<double>& latencies, std::atomic<int>& failures) {
    Connection c(port);
    logOn(c);
    std::mt19937 random(static_cast<unsigned>(seed));
    latencies.reserve(kRequestsPerClient);
    for (int i = 0; i < kRequestsPerClient; ++i) {
        const int n = 1 + static_cast<int>(random() % kRecords);
        const auto start = Clock::now();
        if (i % 5 == 4) {
            c.send("WriteRec|" + std::to_string(n));
            if (c.exact(3) != "ACK") ++failures;
            std::string image = record(n);
            image.replace(5, 20, fitted("RUNNER " + std::to_string(n) + " W" + std::to_string(seed), 20, false));
            c.send(image);
            if (c.exact(3) != "ACK") ++failures;
        } else {
            c.send("ReadRec|" + std::to_string(n));
            if (c.exact(kRecordLength).compare(0, 5, fitted(std::to_string(n), 5, true)) != 0) ++failures;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
}

// A decoder that sends a read a millisecond for runners 1 .. kDeviceReads.
void deviceFeed(int port) {
    Connection d(port);
    d.send("INI_CON|Box 1\r\n");
    std::string greeting;
    while (greeting.find("\r\n") == std::string::npos) greeting += d.reply();
    for (int i = 1; i <= kDeviceReads; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "5K|%04d|C%d|240601%02d%02d%02d%03d||1\r\n", i, i, 10 + i / 3600, i / 60 % 60,
                      i % 60, 0);
        d.send(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void BM_FourClientsAndADevice(benchmark::State& state) {
    BenchRace& race = benchRace();
    for (auto _ : state) {
        EventResults* fiveK = findResdefByName("5K");
        fiveK->setN_bibs(0, true);
        fiveK->setN_times(0, true);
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
        std::thread waiter([&] {
            for (auto& t : threads) t.join();
            device.join();
            clientsDone = true;
        });
        while ((!clientsDone || fiveK->getN_bibs() < kDeviceReads) && Clock::now() < end) {
            pollDeviceRows(tick++);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waiter.join();
        std::vector<double> all;
        for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.counters["p50_ms"] = all[all.size() / 2];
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
    BenchRace& race = benchRace();
    const int appends = static_cast<int>(state.range(0));
    Connection c(race.port);
    logOn(c);
    for (auto _ : state) {
        for (int i = 0; i < appends; ++i) {
            const int n = dbState().n_records;
            c.send("WriteRec|" + std::to_string(n));
            if (c.exact(3) != "ACK") std::abort();
            c.send(record(n));
            if (c.exact(3) != "ACK") std::abort();
        }
    }
    state.SetComplexityN(appends);
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(BM_AppendThroughWriteRec)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
