// A workstation's record round trips over loopback (TLS) to the in-process server of a
// 10,000-record race while a decoder's reads are stored: one record read, one record write
// (its live flag kept), and a browser page of 40 rows as the browser reads it, on loopback
// and over a link that delays each way by 2 ms; the write and the delayed page also as they
// go to a server of an older version (the record read before its write, a request a row),
// to compare with in the same run. Each reports its p50 and p99 in milliseconds
// and, as x_tls_echo, its p50 over that of the reference measured in turn with it in every
// iteration: a bare TLS 1.3 echo of as many bytes as the reply (a record, or the page's
// records) on the same kind of link, with the server's certificate.

#include "client/core/client_race_database.h"
#include "client/core/record_requests.h"
#include "client/core/tcp_client.h"
#include "core/version.h"
#include "racedb/browse_model.h"
#include "racedb/record_engine.h"
#include "server/master_server.h"
#include "server/server_tls.h"
#include "server_bench_race.h"

#include <openssl/ssl.h>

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

// A socket listening on a free loopback port, which it sets.
int loopbackListener(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    port = qvtest::freeTcpPort();
    sockaddr_in a = qvtest::loopbackAddress(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0) std::abort();
    return listener;
}

// A connection to a loopback port, sending at once what it is given.
int loopbackConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = qvtest::loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) std::abort();
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return fd;
}

// A link with a delay between the workstation and the server, as a network between two
// buildings has: every piece of data either way is passed on `delay` after it came.
class DelayedLink {
public:
    DelayedLink(int serverPort, std::chrono::milliseconds delay) : serverPort_(serverPort), delay_(delay) {
        listener_ = loopbackListener(port_);
        acceptor_ = std::thread([this] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int server = loopbackConnection(serverPort_);
            const int noDelay = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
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

// The reference's server: a bare TLS echo on loopback with the race server's certificate,
// for one connection: every piece it reads it writes back.
class TlsEchoServer {
public:
    TlsEchoServer() : identity_(ServerTls::load(ServerTls::userFolder())) {
        if (!identity_) std::abort();
        listener_ = loopbackListener(port_);
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            const int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            SSL* ssl = SSL_new(identity_->context());
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                std::vector<char> buffer(65536);
                for (int n; (n = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()))) > 0;)
                    if (SSL_write(ssl, buffer.data(), n) != n) break;
            }
            SSL_free(ssl);
            ::close(fd);
        });
    }
    ~TlsEchoServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    std::shared_ptr<ServerTls> identity_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The reference's client: TLS 1.3 to the echo at the port (or a delayed link to it), `size`
// bytes sent and read back each round trip.
class TlsEcho {
public:
    TlsEcho(size_t size, int port) : message_(size, 'e'), back_(size, '\0'), fd_(loopbackConnection(port)) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        if (SSL_connect(ssl_) != 1) std::abort();
    }
    ~TlsEcho() {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        ::close(fd_);
    }
    // One round trip; its time in milliseconds.
    double roundTripMs() {
        const auto start = Clock::now();
        if (SSL_write(ssl_, message_.data(), static_cast<int>(message_.size())) != static_cast<int>(message_.size()))
            std::abort();
        for (size_t got = 0; got < back_.size();) {
            const int n = SSL_read(ssl_, back_.data() + got, static_cast<int>(back_.size() - got));
            if (n <= 0) std::abort();
            got += static_cast<size_t>(n);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    std::string message_, back_;
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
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

double percentile(std::vector<double> ms, int percent) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() * static_cast<size_t>(percent) / 100];
}

// p50, p99 and the largest of the step's times, and its p50 over the echo's.
void reportLatencies(benchmark::State& state, const std::vector<double>& ms, const std::vector<double>& echoMs) {
    if (ms.empty()) return;
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["echo_p50_ms"] = percentile(echoMs, 50);
    state.counters["x_tls_echo"] = percentile(ms, 50) / percentile(echoMs, 50);
}

// A page of the browser: the model over the whole database, as the workstation's browser
// opens it.
class BrowserPage {
public:
    explicit BrowserPage(Workstation& desk)
        : records_(desk.database->records()),
          model_(records_, browseColumns(desk.database->mainDatabase()->form)) {
        if (model_.open(nullptr, -1) != RecordStatus::Ok || model_.count() < kRows) std::abort();
    }
    static constexpr int kRows = 40;
    // The rows from the position on, read as the browser paints them.
    bool read(int position) {
        model_.setCursor(position);
        model_.scroll(kRows);
        return model_.readRows(kRows, rows_) == RecordStatus::Ok && rows_.size() == static_cast<size_t>(kRows);
    }
    // The same rows as a server that refuses "ReadRecs" has them read: "ReadRec" for each.
    bool readOneByOne(int position) {
        model_.setCursor(position);
        model_.scroll(kRows);
        const std::vector<int>& list = model_.records();
        const int top = model_.top();
        for (int j = 0; j < kRows; ++j)
            if (records_.read(list[static_cast<size_t>(top + j)], image_) != RecordStatus::Ok) return false;
        return true;
    }

private:
    RecordStore& records_;
    BrowseModel model_;
    std::vector<std::pair<int, std::string>> rows_;
    std::string image_;
};

// Each iteration a step at a random record and a round trip of the echo of `echoBytes`, over
// loopback or, with a delay, over a delayed link each. makeStep gives the step of a
// workstation.
template <class MakeStep>
void measure(benchmark::State& state, size_t echoBytes, std::chrono::milliseconds delay, MakeStep makeStep) {
    const int serverPort = listeningPort();
    TlsEchoServer echoServer;
    std::unique_ptr<DelayedLink> toServer, toEcho;
    if (delay.count() > 0) {
        toServer = std::make_unique<DelayedLink>(serverPort, delay);
        toEcho = std::make_unique<DelayedLink>(echoServer.port(), delay);
    }
    Workstation desk(toServer ? toServer->port() : serverPort);
    auto step = makeStep(desk);
    TlsEcho echo(echoBytes, toEcho ? toEcho->port() : echoServer.port());
    DeviceLoad load;
    std::mt19937 random(7);
    std::vector<double> ms, echoMs;
    for (auto _ : state) {
        const int n = 1 + static_cast<int>(random() % (kRecords - BrowserPage::kRows));
        const auto start = Clock::now();
        if (!step(n)) state.SkipWithError("a request failed");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        echoMs.push_back(echo.roundTripMs());
    }
    reportLatencies(state, ms, echoMs);
    if (delay.count() > 0) state.counters["one_way_delay_ms"] = static_cast<double>(delay.count());
}

void BM_RecordRead(benchmark::State& state) {
    measure(state, kRecordLength, std::chrono::milliseconds(0), [](Workstation& desk) {
        return [&records = desk.database->records()](int n) {
            std::string image;
            return records.read(n, image) == RecordStatus::Ok;
        };
    });
}
BENCHMARK(BM_RecordRead)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RecordWrite(benchmark::State& state) {
    measure(state, kRecordLength, std::chrono::milliseconds(0), [](Workstation& desk) {
        return [&records = desk.database->records()](int n) {
            return records.write(n, runnerRecord(n)) == RecordStatus::Ok;
        };
    });
}
BENCHMARK(BM_RecordWrite)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same write as a server that refuses the keep mark has it made: the record read for its
// live flag, then written ("ReadRec", then "WriteRec|n" with the image).
void BM_RecordWriteReadFirst(benchmark::State& state) {
    measure(state, kRecordLength, std::chrono::milliseconds(0), [](Workstation& desk) {
        return [&link = desk.link, refused = std::make_shared<std::atomic<bool>>(true)](int n) {
            return remote::rewriteRec(link, n, runnerRecord(n), *refused) == RecordStatus::Ok;
        };
    });
}
BENCHMARK(BM_RecordWriteReadFirst)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A page of the browser: its 40 rows from the position on, in one exchange or (oneByOne)
// as a server that refuses "ReadRecs" has them read.
void browserPage(benchmark::State& state, std::chrono::milliseconds delay, bool oneByOne = false) {
    measure(state, static_cast<size_t>(kRecordLength) * BrowserPage::kRows, delay, [oneByOne](Workstation& desk) {
        return [page = std::make_shared<BrowserPage>(desk), oneByOne](int position) {
            return oneByOne ? page->readOneByOne(position) : page->read(position);
        };
    });
}

void BM_BrowserPageOf40Rows(benchmark::State& state) { browserPage(state, std::chrono::milliseconds(0)); }
BENCHMARK(BM_BrowserPageOf40Rows)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browser page of 40 rows over a link that delays each way by the argument's
// milliseconds: what a workstation in another building waits for a page.
void BM_BrowserPageOf40RowsOverADelayedLink(benchmark::State& state) {
    browserPage(state, std::chrono::milliseconds(state.range(0)));
}
BENCHMARK(BM_BrowserPageOf40RowsOverADelayedLink)->Arg(2)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page over the same link, a request a record as before "ReadRecs".
void BM_BrowserPageOf40RowsOneByOneOverADelayedLink(benchmark::State& state) {
    browserPage(state, std::chrono::milliseconds(state.range(0)), true);
}
BENCHMARK(BM_BrowserPageOf40RowsOneByOneOverADelayedLink)
    ->Arg(2)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
