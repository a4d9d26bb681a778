// Chip reads from TCP devices into large races, with the main loop ticking every 200 ms and
// taking queued reads between ticks as soon as a device thread says they wait:
// ten loopback connections bursting 10,000 chip lines each into a 100,000-runner race,
// against a plain receiver of the same bytes that only frames, parses and looks up; the
// same reads sent at 50,000 a second, for the time from a read's send to its store; one
// connection replaying 100,000 buffered reads; 1,000 reads of unknown chips adding runners to
// a 50,000-runner race; and chip and bib look-ups by index against reading every key, in the
// same run. Reported as counters.

#include "core/race_paths.h"
#include "core/settings.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/results_database_from_state.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_search.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/device_rows.h"
#include "timing/read_arrival.h"
#include "timing/device_table.h"

#include "server_bench_race.h"
#include "support/form_text.h"
#include "support/loopback_socket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunners = 100000;
constexpr int kConnections = 10;
constexpr int kLinesEach = 10000;
constexpr size_t kReceiveBufferBytes = 4096;  // a device connection's receive

// A race folder with `runners` runners: bib i, chips "C<i>" and "X<i>" in two chip fields.
class BenchRace {
public:
    explicit BenchRace(int runners = kRunners) {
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
        for (int i = 1; i <= runners; ++i) {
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
        eventList = new LocalEventResults("Finish", runners + 10000);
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

// A device row listening on a free port for reads of the event ("*": the reader's own).
int startListeningRow(const char* event) {
    int port = qvtest::freeTcpPort();
    std::string error;
    init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, event, error);
    return port;
}

using Ms = std::chrono::duration<double, std::milli>;

// The main loop: pollDeviceRows every 200 ms until `done` or the deadline, and between ticks
// pollQueuedReads as soon as reads are queued (a poll that leaves some wakes it again). After each
// poll the records stored since the last one get its end as their store time (when asked).
struct TickLoop {
    double longestTickMs = 0;
    double tickSumMs = 0;
    int ticks = 0;
    int queuedPolls = 0;
    long tick = 0;

    LocalEventResults* finish = eventList;  // the event whose stores are timed

    template <typename Done>
    void run(Done done, std::chrono::seconds deadline, std::vector<Clock::time_point>* storedAt = nullptr) {
        const auto begun = Clock::now();
        auto next = begun + std::chrono::milliseconds(200);
        int seen = 0;
        while (!done() && Clock::now() - begun < deadline) {
            if (Clock::now() >= next) {
                next += std::chrono::milliseconds(200);
                const auto t0 = Clock::now();
                pollDeviceRows(++tick);
                const auto t1 = Clock::now();
                longestTickMs = std::max(longestTickMs, Ms(t1 - t0).count());
                tickSumMs += Ms(t1 - t0).count();
                ++ticks;
            } else if (waitForQueuedReads(next)) {
                (void)pollQueuedReads();
                ++queuedPolls;
            } else {
                continue;
            }
            if (!storedAt) continue;
            const auto polled = Clock::now();
            const int now = finish->getN_bibs();
            for (int record : finish->getFinsInNewlyAllocatedArray(seen, now).value_or(std::vector<int>{}))
                if (record > 0 && static_cast<size_t>(record) < storedAt->size())
                    (*storedAt)[static_cast<size_t>(record)] = polled;
            seen = now;
        }
    }
};

// Counts the reads stored, lost (runner never stored) and stored twice.
void countStored(benchmark::State& state, int total, LocalEventResults* finish = eventList) {
    std::vector<int> fins = finish->getFinsInNewlyAllocatedArray(0, finish->getN_bibs()).value_or(std::vector<int>{});
    std::set<int> distinct(fins.begin(), fins.end());
    state.counters["reads_stored"] = static_cast<double>(fins.size());
    state.counters["lost"] = total - static_cast<double>(distinct.size());
    state.counters["stored_twice"] = static_cast<double>(fins.size() - distinct.size());
}

// Ticks until `total` reads are stored (two minutes at most), noting when each was stored when
// asked; then lets the devices finish and ticks three more times: nothing further may arrive.
// Returns the seconds from `begun` until the reads were stored.
double tickUntilStored(TickLoop& loop, int total, Clock::time_point begun, std::vector<std::thread>& devices,
                       std::vector<Clock::time_point>* storedAt = nullptr) {
    loop.run([&] { return loop.finish->getN_bibs() >= total; }, std::chrono::seconds(120), storedAt);
    const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    for (auto& d : devices) d.join();
    for (int i = 0; i < 3; ++i) pollDeviceRows(++loop.tick);
    return seconds;
}

// The milliseconds from each stored read's `sent(runner)` to its store, runners 1 to total, sorted.
template <typename Sent>
std::vector<double> sortedLatencies(const std::vector<Clock::time_point>& storedAt, int total, Sent sent) {
    std::vector<double> latencies;
    for (int r = 1; r <= total; ++r)
        if (storedAt[static_cast<size_t>(r)] != Clock::time_point{})
            latencies.push_back(Ms(storedAt[static_cast<size_t>(r)] - sent(r)).count());
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

// `count` devices connected to a new listening row, once the listener has them all.
std::vector<int> connectDevices(int count, const char* event = "*") {
    const int port = startListeningRow(event);
    std::vector<int> sockets;
    for (int c = 0; c < count; ++c) sockets.push_back(connectTo(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return sockets;
}

// The chip of runner n: connections of even number read the first chip field, odd the second.
std::string chipOf(int connection, int runner) {
    return std::string(1, connection % 2 ? 'X' : 'C').append(std::to_string(runner));
}

double cpuSeconds() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// A receiver that only takes the bytes of the connections on one thread, frames the lines,
// parses each with the chip read formats and looks its chip up: the seconds until `total`
// lines are parsed, from the start of the sends (-1 when they did not all come in two minutes).
double plainReceiverSeconds(const std::vector<std::string>& bursts, int total) {
    const int port = qvtest::freeTcpPort();
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a = qvtest::loopbackAddress(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return -1;
    }
    std::vector<int> senders, receivers;
    for (size_t c = 0; c < bursts.size(); ++c) {
        senders.push_back(connectTo(port));
        receivers.push_back(::accept(listener, nullptr, nullptr));
    }
    ::close(listener);
    std::vector<pollfd> fds;
    for (int r : receivers) fds.push_back({r, POLLIN, 0});
    std::vector<std::string> carry(receivers.size());
    int parsed = 0, found = 0;
    char buffer[kReceiveBufferBytes];
    const auto begun = Clock::now();
    std::vector<std::thread> devices;
    for (size_t c = 0; c < bursts.size(); ++c) devices.emplace_back([&, c] { sendAll(senders[c], bursts[c]); });
    while (parsed < total && Clock::now() - begun < std::chrono::seconds(120)) {
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            std::string& text = carry[i];
            text.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            for (size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1) {
                // The line feed after each line end starts the next line.
                size_t from = start;
                while (from < end && text[from] == '\n') ++from;
                std::string line(text.data() + from, end - from);
                ChipLineContext context;
                ChipRead read;
                if (parseChipLine(line, context, read).kind == ChipLineKind::Read && chipFieldsRecord(read.chip) > 0)
                    ++found;
                ++parsed;
            }
            text.erase(0, start);
        }
    }
    const double seconds = parsed >= total ? std::chrono::duration<double>(Clock::now() - begun).count() : -1;
    for (auto& d : devices) d.join();
    for (int s : senders) ::close(s);
    for (int r : receivers) ::close(r);
    return found == total ? seconds : -1;
}

void BM_TenConnectionsBurstIntoALargeRace(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        const std::vector<int> sockets = connectDevices(kConnections);
        const int total = kConnections * kLinesEach;
        std::vector<std::string> bursts(kConnections);
        for (int c = 0; c < kConnections; ++c)
            for (int i = 0; i < kLinesEach; ++i) {
                int runner = c * kLinesEach + i + 1;
                bursts[static_cast<size_t>(c)].append(chipLine(chipOf(c, runner), 3600000 + runner));
            }
        // The plain receiver first, in the same race and run.
        const double plain = plainReceiverSeconds(bursts, total);
        std::vector<Clock::time_point> storedAt(kRunners + 1);
        std::vector<std::thread> devices;
        const double cpuBefore = cpuSeconds();
        const auto begun = Clock::now();
        for (int c = 0; c < kConnections; ++c)
            devices.emplace_back([&, c] { sendAll(sockets[static_cast<size_t>(c)], bursts[static_cast<size_t>(c)]); });
        TickLoop loop;
        const double seconds = tickUntilStored(loop, total, begun, devices, &storedAt);
        state.counters["cpu_seconds"] = cpuSeconds() - cpuBefore;
        state.counters["plain_receiver_ms"] = plain * 1000;
        state.counters["times_plain_receiver"] = plain > 0 ? seconds / plain : 0;
        const std::vector<double> latencies = sortedLatencies(storedAt, total, [&](int) { return begun; });
        state.SetIterationTime(seconds);
        countStored(state, total);
        state.counters["reads_per_second"] = eventList->getN_bibs() / seconds;
        state.counters["longest_tick_ms"] = loop.longestTickMs;
        state.counters["mean_tick_ms"] = loop.ticks ? loop.tickSumMs / loop.ticks : 0;
        state.counters["latency_p99_ms"] = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
        for (int s : sockets) ::close(s);
    }
}
BENCHMARK(BM_TenConnectionsBurstIntoALargeRace)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reads sent at 50,000 a second into a race just opened: every connection sends 250 lines
// every 50 ms, `chip(connection, runner)` the chip of its runners. Latency is from the send of
// a read's block to the end of the poll that stored it in `finish`; the first 5 % of the reads
// sent show what the race's first reads wait for. The machine's load is given beside them.
template <typename Chip>
void sendPacedReads(benchmark::State& state, const char* event, LocalEventResults* finish, Chip chip) {
    constexpr int kBlock = 250;
    const std::vector<int> sockets = connectDevices(kConnections, event);
    const int total = kConnections * kLinesEach;
    std::vector<Clock::time_point> sentAt(kRunners + 1), storedAt(kRunners + 1);
    std::vector<std::thread> devices;
    const auto begun = Clock::now();
    for (int c = 0; c < kConnections; ++c)
        devices.emplace_back([&, c] {
            // Connections start 5 ms apart, at times unrelated to the tick.
            auto next = begun + std::chrono::milliseconds(5 * c);
            for (int first = 0; first < kLinesEach; first += kBlock) {
                std::this_thread::sleep_until(next);
                next += std::chrono::milliseconds(50);
                std::string block;
                const auto now = Clock::now();
                for (int i = first; i < first + kBlock; ++i) {
                    int runner = c * kLinesEach + i + 1;
                    sentAt[static_cast<size_t>(runner)] = now;
                    block.append(chipLine(chip(c, runner), 3600000 + runner));
                }
                sendAll(sockets[static_cast<size_t>(c)], block);
            }
        });
    TickLoop loop;
    loop.finish = finish;
    const double seconds = tickUntilStored(loop, total, begun, devices, &storedAt);
    const std::vector<double> latencies =
        sortedLatencies(storedAt, total, [&](int r) { return sentAt[static_cast<size_t>(r)]; });
    auto at = [](const std::vector<double>& sorted, int percent) {
        return sorted.empty() ? 0 : sorted[sorted.size() * static_cast<size_t>(percent) / 100];
    };
    // The first 5 % of the reads in the order they were sent.
    std::vector<int> bySending(static_cast<size_t>(total));
    for (int r = 1; r <= total; ++r) bySending[static_cast<size_t>(r - 1)] = r;
    std::stable_sort(bySending.begin(), bySending.end(),
                     [&](int a, int b) { return sentAt[static_cast<size_t>(a)] < sentAt[static_cast<size_t>(b)]; });
    std::vector<double> first;
    for (size_t i = 0; i < bySending.size() / 20; ++i) {
        const size_t r = static_cast<size_t>(bySending[i]);
        if (storedAt[r] != Clock::time_point{}) first.push_back(Ms(storedAt[r] - sentAt[r]).count());
    }
    std::sort(first.begin(), first.end());
    double load[1] = {0};
    (void)::getloadavg(load, 1);
    state.SetIterationTime(seconds);
    countStored(state, total, finish);
    state.counters["reads_per_second"] = finish->getN_bibs() / seconds;
    state.counters["longest_tick_ms"] = loop.longestTickMs;
    state.counters["latency_p50_ms"] = at(latencies, 50);
    state.counters["latency_p99_ms"] = at(latencies, 99);
    state.counters["latency_max_ms"] = latencies.empty() ? 0 : latencies.back();
    state.counters["first_5pct_p50_ms"] = at(first, 50);
    state.counters["first_5pct_max_ms"] = first.empty() ? 0 : first.back();
    state.counters["load_1min"] = load[0];
    for (int s : sockets) ::close(s);
}

// The same 100,000 reads sent at 50,000 a second into the race as the engine loads it.
void BM_TenConnectionsAt50000ReadsASecond(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        sendPacedReads(state, "*", eventList, chipOf);
    }
}
BENCHMARK(BM_TenConnectionsAt50000ReadsASecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A race of kRunners entrants (the multi-user benchmarks' form: bib, name, ..., chip "C<bib>"),
// opened as QVServer opens it (its form, data file, events and read journal), in a folder and a
// settings store of its own.
class ServerOpenedRace {
public:
    ServerOpenedRace() {
        folder_ = qvbench::makeRaceFolder("qvbench-fresh-", kRunners);
        raceFolder = folder_.string() + "/";
        raceName = "RUN5K";
        master_.buildDatabase(raceFolder + "RUN5K.frm");
        master_.openRace();
        Settings.chipFields = 3;
    }
    ~ServerOpenedRace() {
        stopDeviceRows();
        master_.ClearMemory();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ServerOpenedRace(const ServerOpenedRace&) = delete;
    ServerOpenedRace& operator=(const ServerOpenedRace&) = delete;

private:
    std::filesystem::path folder_;
    Master master_;
};

// The same reads into a race opened as QVServer opens it, stored in its finish event "5K".
void BM_FreshlyOpenedRaceAt50000ReadsASecond(benchmark::State& state) {
    for (auto _ : state) {
        ServerOpenedRace race;
        LocalEventResults* finish = eventList ? eventList->next() : nullptr;
        if (!finish) std::abort();
        sendPacedReads(state, "2", finish, [](int, int runner) { return std::string(1, 'C').append(std::to_string(runner)); });
    }
}
BENCHMARK(BM_FreshlyOpenedRaceAt50000ReadsASecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A reader rewound after an outage: one connection sends 100,000 buffered reads at once.
void BM_OneConnectionReplays100000Reads(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        const int s = connectDevices(1).front();
        std::string replay;
        for (int runner = 1; runner <= kRunners; ++runner) replay.append(chipLine(chipOf(0, runner), 3600000 + runner));
        const auto begun = Clock::now();
        std::vector<std::thread> devices;
        devices.emplace_back([&] { sendAll(s, replay); });
        TickLoop loop;
        const double seconds = tickUntilStored(loop, kRunners, begun, devices);
        state.SetIterationTime(seconds);
        countStored(state, kRunners);
        state.counters["seconds_to_store_all"] = seconds;
        state.counters["longest_tick_ms"] = loop.longestTickMs;
        ::close(s);
    }
}
BENCHMARK(BM_OneConnectionReplays100000Reads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Not found added": 1,000 reads of unknown chips each add a runner (with the next free bib)
// to a 50,000-runner race.
void BM_UnknownChipsAdd1000Runners(benchmark::State& state) {
    constexpr int kAdded = 1000;
    for (auto _ : state) {
        BenchRace race(50000);
        Settings.notFoundAdded = true;
        const int s = connectDevices(1).front();
        const int before = dbState().n_records;
        std::string reads;
        for (int i = 1; i <= kAdded; ++i)
            reads.append(chipLine(std::string(1, 'U').append(std::to_string(i)), 3600000 + i));
        const auto begun = Clock::now();
        sendAll(s, reads);
        TickLoop loop;
        loop.run([&] { return eventList->getN_bibs() >= kAdded; }, std::chrono::seconds(300));
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.counters["runners_added"] = dbState().n_records - before;
        state.counters["reads_stored"] = eventList->getN_bibs();
        state.counters["longest_tick_ms"] = loop.longestTickMs;
        Settings.notFoundAdded = false;
        ::close(s);
    }
}
BENCHMARK(BM_UnknownChipsAdd1000Runners)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Chip and bib look-ups over 100,000 runners through the index, and the same look-ups reading
// every key (the search without an index), timed in the same run; the ratio of the rates, and
// the bytes of the three areas' indexes.
void BM_ChipAndBibLookUpsIndexedAgainstScanned(benchmark::State& state) {
    BenchRace race;
    std::vector<SearchArea*> areas;
    size_t indexBytes = 0;
    for (SearchArea* a = dbState().searchAreas; a; a = a->next) {
        areas.push_back(a);
        indexBytes += a->index.memoryBytes();
    }
    // Bibs right-justified in the first area; chips "C<n>" and "X<n>" left-justified.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> runners(1, kRunners);
    struct LookUp {
        SearchArea* area;
        std::string key;
    };
    std::vector<LookUp> lookUps;
    for (int i = 0; i < 4096; ++i) {
        const int n = runners(random);
        const size_t which = static_cast<size_t>(i % 3);
        SearchArea* area = areas[which];
        std::string key =
            which == 0 ? std::to_string(n) : std::string(1, which == 1 ? 'C' : 'X').append(std::to_string(n));
        if (which == 0) key.insert(0, static_cast<size_t>(area->searchLength) - key.size(), ' ');
        lookUps.push_back({area, key});
    }
    auto run = [&](bool indexed, int count) {
        const auto t0 = Clock::now();
        int found = 0;
        for (int i = 0; i < count; ++i) {
            const LookUp& l = lookUps[static_cast<size_t>(i) % lookUps.size()];
            const int records = dbState().n_records;
            int r = indexed ? srch(l.area, l.key.c_str(), l.area->searchLength, records, 0, true)
                            : srchScan(l.area, l.key.c_str(), l.area->searchLength, records, 0, true);
            found += r > 0;
        }
        benchmark::DoNotOptimize(found);
        return count / std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double indexedRate = 0, scannedRate = 0;
    for (auto _ : state) {
        indexedRate = run(true, 300000);
        scannedRate = run(false, 3000);
    }
    state.counters["indexed_per_second"] = indexedRate;
    state.counters["scanned_per_second"] = scannedRate;
    state.counters["ratio"] = indexedRate / scannedRate;
    state.counters["index_megabytes"] = static_cast<double>(indexBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ChipAndBibLookUpsIndexedAgainstScanned)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SendToStoreLatency(benchmark::State& state) {
    for (auto _ : state) {
        BenchRace race;
        const int s = connectDevices(1).front();
        LocalEventResults* finish = eventList;
        std::atomic<bool> ticking{true};
        // The main loop: a 200 ms tick, and the queued reads between ticks.
        std::thread mainLoop([&] {
            TickLoop loop;
            loop.run([&] { return !ticking; }, std::chrono::seconds(120));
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
