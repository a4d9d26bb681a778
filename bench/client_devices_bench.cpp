// A timing device on a workstation storing into the server: a decoder sends 1,000 reads a
// second (each runner once) to the workstation's device row; the row is polled as the main
// window's wake polls it and its reads go to the server through the read queue. The server
// (a 10,000-runner race) runs in a process of its own, as it does beside a workstation; each
// repetition is a workstation of its own logging on to it.
// Reports the reads sent and stored on the server (none may be lost) and the p50 and p99
// from the decoder's send to the server's answer for the read, in milliseconds.

#include "client/core/client_race.h"
#include "client/core/device_read_queue.h"
#include "client/core/tcp_client.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "server_bench_race.h"
#include "timing/read_arrival.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qvbench;
using Clock = std::chrono::steady_clock;

constexpr int kReadsPerSecond = 1000;
constexpr int kSeconds = 5;
constexpr int kReads = kReadsPerSecond * kSeconds;
// Read i is of runner kFirstBib + i (record and bib alike): the poll takes a line of 20
// characters or more, which three-digit bibs give.
constexpr int kFirstBib = 100;

// The server's process, started once while the benchmark's process has no other thread (a
// fork copies none) and serving the race to every repetition. It ends with the benchmark
// whatever happens: killed at the process's exit, and by the kernel should the process die
// first (an abort in a set-up included).
class ServerProcess {
public:
    ServerProcess() {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(3);  // the benchmark had already ended
            ServerRace race;
            if (::write(pipeFds[1], &race.port, sizeof race.port) != sizeof race.port) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(pipeFds[1]);
        pollfd ready{pipeFds[0], POLLIN, 0};
        const bool told = ::poll(&ready, 1, 60000) == 1 && ::read(pipeFds[0], &port, sizeof port) == sizeof port;
        ::close(pipeFds[0]);
        if (!told) {
            stop();
            std::abort();
        }
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port = 0;

private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
};

ServerProcess& serverProcess() {
    static ServerProcess server;
    return server;
}

std::string bibRead(int bib, int hundredths) {
    const int t = 3600000 + hundredths;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

void BM_WorkstationDeviceReadsToServer(benchmark::State& state) {
    // The workstation's settings and work folder are the run's own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-desk-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const std::filesystem::path desk = tmpl;
    ::setenv("XDG_CONFIG_HOME", (desk / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (desk / "cache").c_str(), 1);
    const int port = serverProcess().port;
    {
        TCPClient link("127.0.0.1", port);
        LogonQuestions questions;
        questions.trustServer = [](const std::string&, const std::string&) { return true; };
        for (int i = 0; i < 500 && link.Hello(getVersionString(), "", questions) != TCPClient::LogonStatus::Ok; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ClientRace race;
        if (!link.loggedOn() || race.open(link) != ClientRace::OpenStatus::Ok) std::abort();
        EventResults* finish = raceEvents().byName("5K");
        if (!finish || !finish->setN_bibs(0, true) || !finish->setN_times(0, true)) std::abort();
        const int devicePort = qvtest::freeTcpPort();
        std::string error;
        if (!init_ext_timer(0, false, devicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error)) std::abort();

        std::vector<Clock::time_point> sent(kReads + 1);
        std::vector<double> ms;
        ms.reserve(kReads);
        std::mutex msMutex;
        std::vector<int> storedRecords;
        deviceReadQueue().setStoredHook([&](const QueuedRead& r) {
            const double d = std::chrono::duration<double, std::milli>(Clock::now() -
                                                                       sent[static_cast<size_t>(r.record - kFirstBib)])
                                 .count();
            std::lock_guard lock(msMutex);
            ms.push_back(d);
            storedRecords.push_back(r.record);
        });
        std::atomic<bool> polling{true};
        std::thread poller([&] {
            for (long tick = 1; polling; ++tick) {
                (void)pollDeviceRows(tick);
                (void)waitForQueuedReads(Clock::now() + std::chrono::milliseconds(200));
            }
        });
        for (auto _ : state) {
            Connection decoder(devicePort);
            const auto start = Clock::now();
            for (int i = 1; i <= kReads; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / kReadsPerSecond) * i);
                sent[static_cast<size_t>(i)] = Clock::now();
                decoder.send(bibRead(kFirstBib + i, i));
            }
            for (int i = 0; i < 1000 &&
                            [&] {
                                std::lock_guard lock(msMutex);
                                return ms.size() < static_cast<size_t>(kReads);
                            }();
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            (void)deviceReadQueue().drain(Clock::now() + std::chrono::seconds(10));
        }
        polling = false;
        poller.join();
        deviceReadQueue().setStoredHook(nullptr);
        stopDeviceRows();
        const int stored = finish->getN_bibs();
        state.counters["reads"] = kReads;
        state.counters["stored_on_server"] = stored;
        state.counters["lost"] = kReads - stored;
        std::lock_guard lock(msMutex);
        std::sort(ms.begin(), ms.end());
        if (!ms.empty()) {
            state.counters["p50_ms"] = ms[ms.size() / 2];
            state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
            state.counters["max_ms"] = ms.back();
        }
        if (stored != kReads) {
            std::fprintf(stderr, "stored %d of %d, answered %zu\n", stored, kReads, ms.size());
            std::vector<bool> seen(kReads + 1);
            for (int r : storedRecords)
                if (r > kFirstBib && r <= kFirstBib + kReads) seen[static_cast<size_t>(r - kFirstBib)] = true;
            for (int i = 1; i <= kReads; ++i)
                if (!seen[static_cast<size_t>(i)]) std::fprintf(stderr, "%d ", kFirstBib + i);
            state.SkipWithError("reads were lost");
        }
        race.close();
    }
    stopDeviceReadQueue();
    std::error_code ec;
    std::filesystem::remove_all(desk, ec);
}
BENCHMARK(BM_WorkstationDeviceReadsToServer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
