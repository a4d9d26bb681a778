// A workstation's record round trips over loopback (TLS) to the in-process server of a
// 10,000-record race while a decoder's reads are stored: one record read, one record write
// (read and written back, its live flag kept), and a browser page of 40 rows read one
// request a row, on loopback and over a link that delays each way by 2 ms. Each reports its
// p50 and p99 in milliseconds.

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

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A link with a delay between the workstation and the server, as a network between two
// buildings has: every piece of data either way is passed on `delay` after it came.
class DelayedLink {
public:
    DelayedLink(int serverPort, std::chrono::milliseconds delay) : serverPort_(serverPort), delay_(delay) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        port_ = qvtest::freeTcpPort();
        sockaddr_in a = qvtest::loopbackAddress(port_);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0)
            std::abort();
        acceptor_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to = qvtest::loopbackAddress(serverPort_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) std::abort();
            const int noDelay = 1;
            for (int s : {client, server}) ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            sockets_ = {client, server};
            pumps_.emplace_back([this, client, server] { pump(client, server); });
            pumps_.emplace_back([this, client, server] { pump(server, client); });
        });
    }
    ~DelayedLink() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
        for (std::thread& t : pumps_) t.join();
        for (int s : sockets_) ::close(s);
    }
    int port() const { return port_; }

private:
    void pump(int from, int to) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            std::this_thread::sleep_for(delay_);
            if (::send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) break;
        }
        ::shutdown(to, SHUT_WR);
    }

    int serverPort_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
};

// The workstation: its link (TLS, the server's certificate trusted) and its database.
struct Workstation {
    explicit Workstation(int port = listeningPort()) : link("127.0.0.1", port) {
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

// The browser page of 40 rows over a link that delays each way by the argument's
// milliseconds: what a workstation in another building waits for a page.
void BM_BrowserPageOf40RowsOverADelayedLink(benchmark::State& state) {
    const int serverPort = listeningPort();
    DelayedLink network(serverPort, std::chrono::milliseconds(state.range(0)));
    Workstation desk(network.port());
    RecordStore& records = desk.database->records();
    std::mt19937 random(7);
    std::vector<double> ms;
    for (auto _ : state) {
        const int first = 1 + static_cast<int>(random() % (kRecords - 40));
        const auto start = Clock::now();
        std::string image;
        for (int n = first; n < first + 40; ++n)
            if (records.read(n, image) != RecordStatus::Ok) state.SkipWithError("a request failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportLatencies(state, ms);
    state.counters["one_way_delay_ms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BrowserPageOf40RowsOverADelayedLink)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
