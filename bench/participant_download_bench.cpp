// Registration downloads from the stand-in HTTPS service on loopback (pages of 250): a first
// download of 5,000, 20,000 and 50,000 participants (linear growth) against a plain client
// fetching the same pages over one kept-alive connection in the same run, an incremental run that
// changes 100 of 50,000 records and rewrites only those, and the send-to-store latency of
// device reads while a first download of 50,000 runs on a worker (against a quiet race).

#include "bench_race.h"
#include "bench_stand_in.h"

#include "online/download_race_helpers.h"
#include "online/downloads/participant_download.h"
#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/events_file.h"
#include "racedb/record_engine.h"
#include "racedb/results_database_from_state.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/read_arrival.h"

#include "support/loopback_socket.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPageSize = 250;
constexpr int kBase = 1700000000;

// The stand-in service in a process of its own, answering participant pages.
class PagesStandIn {
public:
    PagesStandIn(const std::string& folder, int count, const Json::Value& changes) : folder_(folder) {
        Json::Value login;
        login["method"] = "POST";
        login["path"] = "/rest/login/";
        login["body"]["tmp_key"] = "bench-key";
        login["body"]["tmp_secret"] = "bench-secret";
        login["body"]["user"]["user"]["first_name"] = "B";
        Json::Value pages;
        pages["method"] = "GET";
        pages["path"] = "/rest/race/7/participants/";
        pages["participant_pages"]["count"] = count;
        pages["participant_pages"]["first_id"] = 0;
        pages["participant_pages"]["event_id"] = 11;
        pages["participant_pages"]["modified_base"] = kBase;
        if (!changes.isNull()) pages["participant_pages"]["changes"] = changes;
        Json::Value script(Json::arrayValue);
        script.append(login);
        script.append(pages);
        service_ = std::make_unique<BenchStandIn>(folder_, script);
    }
    int port() const { return service_->port(); }
    // Makes a new client and signs it in before handing it out. A failed sign-in gives nullptr,
    // which each benchmark must test before dereferencing. The certificate path is plain
    // concatenation, so `folder_` has to end with a separator; the callers get one from
    // `service.path("")`.
    std::shared_ptr<ServiceClient> client() const {
        ServiceSettings settings;
        settings.baseUrl = "https://127.0.0.1:" + std::to_string(service_->port()) + "/rest/";
        settings.caFile = folder_ + "ca.pem";
        auto c = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
        if (c->signIn("bench", "pw", true) != OnlineStatus::Ok) return nullptr;
        return c;
    }

private:
    std::string folder_;
    std::unique_ptr<BenchStandIn> service_;
};

// The download race, opened, with the mapping known (no questions).
void openRace(qvbench::BenchRace& race) {
    race.write("REG.frm", qvtest::downloadFormText());
    // Two records stand in the file before any download: one built from empty fields and one
    // existing entrant, 900. The incremental benchmark relies on this count when it skips two
    // record lengths to reach the downloaded entrants.
    race.write("REG.DTA",
               qvtest::downloadRecord("", "", "", "") + qvtest::downloadRecord("900", "123", "Old", "Timer"));
    race.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
    // An empty right-hand side is an answer too: the field is known and goes to no column. With
    // all four settled here, the download has no cause to ask about them.
    race.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    race.open("REG");
}

// The request shared by all downloads here. Only the stamp differs: 0 for a first download, and a
// modification time for a run that should bring just the later changes.
ParticipantDownload run(int stamp) {
    ParticipantDownload r;
    r.raceId = "7";
    r.events = {{"5K", "11"}};
    r.eventIds = {"11"};
    r.pageSize = kPageSize;
    r.stamp = stamp;
    return r;
}

// Reads in binary, since the callers address records by byte offset. A file that can't be opened
// gives an empty string.
std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Answers any mapping question with Cancel and no field, so a benchmark never waits for a person.
ImportFieldChoice noQuestion(const std::string&) { return {ImportFieldChoice::Kind::Cancel, nullptr}; }

// The reference's seconds for the same pages: a plain client over one kept-alive connection
// (bench/reference/kept_alive_download.py); a negative value when it did not run.
double referenceSeconds(int port, const std::string& caFile, const std::string& out) {
    const std::string command = "python3 " + std::string(QV_SOURCE_DIR) + "/bench/reference/kept_alive_download.py " +
                                std::to_string(port) + " " + caFile + " " + std::to_string(kPageSize) + " " + out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    int written = 0;
    // Both numbers must be read for the time to count. If python3 or the script fails, popen
    // itself still succeeds because the shell started; the empty output then makes fscanf fall
    // short, and the result is -1.
    if (std::fscanf(pipe, "%lf %d", &seconds, &written) != 2) seconds = -1;
    ::pclose(pipe);
    return seconds;
}

// Takes a copy, so the caller's order is kept. Five values give the third smallest; an even count
// gives the upper of the two middle ones, so four values also give the third. Empty input gives 0.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A first download of n participants against the reference fetching the same pages, five
// times each in turn: the medians, and x_reference, the median of the download's time over
// the reference's in each pair (the goal: at most 2). us_per_participant tells the growth.
void BM_FirstDownload(benchmark::State& state) {
    constexpr int kPairs = 5;
    const int count = static_cast<int>(state.range(0));
    qvbench::BenchRace service("qv-dl-service");
    PagesStandIn standIn(service.path(""), count, Json::Value());
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    for (auto _ : state) {
        std::vector<double> downloads, references, ratios;
        // Reference and download alternate, so a slow spell of the machine tends to hit both
        // halves of a pair, and the ratio is taken within the pair before any median.
        for (int pair = 0; pair < kPairs; ++pair) {
            const double reference = referenceSeconds(standIn.port(), service.path("ca.pem"), service.path("plain.txt"));
            // Each pair gets a new race folder. Downloading again into the same race would find
            // the participants already there and no longer be a first download.
            qvbench::BenchRace race("qv-dl-race");
            openRace(race);
            std::atomic<bool> cancelled{false};
            // The clock starts after the race is opened and stops before it is closed, so only the
            // download itself is compared with the reference.
            const auto start = std::chrono::steady_clock::now();
            const DownloadOutcome outcome = downloadParticipants(*client, run(0), race.db().form, noQuestion, cancelled);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.counters["pages"] = outcome.pages;
            race.close();
            // A time counts only if every participant was written. The race is closed before this
            // test, so the early return leaves nothing open.
            if (outcome.written != count || reference <= 0) {
                state.SkipWithError(reference <= 0 ? "the reference did not run" : "not every participant was written");
                return;
            }
            downloads.push_back(seconds);
            references.push_back(reference);
            ratios.push_back(seconds / reference);
        }
        // The reported time is the median of one download, not the sum of the five. This is why
        // the benchmark is registered with manual time and a single iteration.
        state.SetIterationTime(medianOf(downloads));
        state.counters["download_ms"] = medianOf(downloads) * 1e3;
        state.counters["reference_ms"] = medianOf(references) * 1e3;
        state.counters["x_reference"] = medianOf(ratios);
        // Flat values across the three sizes mean linear growth. For example, 0.5 s for 5,000
        // participants is 100 us each, and 50,000 would have to take 5 s to match it.
        state.counters["us_per_participant"] = medianOf(downloads) * 1e6 / count;
    }
    state.counters["participants"] = count;
}
BENCHMARK(BM_FirstDownload)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

void BM_IncrementalDownloadOf100Changes(benchmark::State& state) {
    constexpr int kCount = 50000;
    Json::Value changes(Json::objectValue);
    // The changed ids run from 491 to 49,100, all within the 50,000, and lie further apart than a
    // page of 250. Their times, kBase + 50,001 to kBase + 50,100, are all above the stamp the
    // second run passes.
    for (int i = 1; i <= 100; ++i) changes[std::to_string(i * 491)]["last_modified"] = kBase + kCount + i;
    for (int i = 1; i <= 100; ++i) changes[std::to_string(i * 491)]["last_name"] = "Moved" + std::to_string(i);
    qvbench::BenchRace service("qv-dl-service");
    PagesStandIn standIn(service.path(""), kCount, changes);
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    for (auto _ : state) {
        // Opening the race, the first download and the marking of the file are preparation and
        // stay out of the measured time.
        state.PauseTiming();
        qvbench::BenchRace race("qv-dl-race");
        openRace(race);
        std::atomic<bool> cancelled{false};
        const DownloadOutcome first = downloadParticipants(*client, run(0), race.db().form, noQuestion, cancelled);
        // Every entrant's last name is marked in the file: a record the run writes loses it.
        std::string marked = wholeFile(race.path("REG.DTA"));
        const size_t length = qvtest::kDownloadRecordLength;
        // Starts past the two records that were there before the download. The marker is exactly
        // 14 characters, the length it replaces, so no record shifts and the file keeps its size.
        for (size_t at = 2 * length; at + length <= marked.size(); at += length)
            marked.replace(at + 25, 14, "untouched     ");
        {
            // Opening with both in and out overwrites the file in place; out alone would truncate
            // it first. The block closes the stream, so the marks are in the file before the timed
            // run starts.
            std::fstream out(race.path("REG.DTA"), std::ios::in | std::ios::out | std::ios::binary);
            out.write(marked.data(), static_cast<std::streamsize>(marked.size()));
        }
        state.ResumeTiming();
        // The stamp equals the base plus the participant count, one below the earliest of the 100
        // changes.
        const DownloadOutcome more =
            downloadParticipants(*client, run(kBase + kCount), race.db().form, noQuestion, cancelled);
        state.PauseTiming();
        const std::string after = wholeFile(race.path("REG.DTA"));
        int touched = 0;
        // Counts the records whose marker is gone. An appended record would have no marker either,
        // so it would be counted here as well as showing up in `grew`.
        for (size_t at = 2 * length; at + length <= after.size(); at += length)
            touched += after.compare(at + 25, 14, "untouched     ") != 0;
        const std::string& before = marked;
        state.counters["written"] = more.written;
        state.counters["records_changed"] = touched;
        state.counters["grew"] = static_cast<double>(after.size() != before.size());
        state.counters["first_written"] = first.written;
        race.close();
        // Three separate checks: the first download was complete, the second reports 100 written,
        // and the file itself shows 100 rewritten. The last would catch a run that rewrites more
        // records than it reports.
        if (first.written != kCount || more.written != 100 || touched != 100) {
            std::fprintf(stderr, "first %d more %d touched %d\n", first.written, more.written, touched);
            state.SkipWithError("not 100 records");
            break;
        }
        // The benchmark loop stops the timer itself when it ends, so the timer has to be running
        // again by then.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IncrementalDownloadOf100Changes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Device reads while a download runs: 60 runners whose registration id (the second search
// area, a chip field here) is "C<i>" read one at a time over a loopback TCP device row, the
// main loop ticking every 200 ms and taking queued reads between ticks, while a first
// download of 50,000 participants writes on a worker (Arg 1) or nothing else runs (Arg 0).
// Latency is from a read's send to its store.
constexpr int kLatencyRunners = 60;

// Builds one device line: the chip code fitted to 7 characters, a time of day and a fixed tail.
// Times start at 10:00:00 and grow by a hundredth per runner: runner 1 gives 3,600,001 hundredths,
// printed as 10:00:00.010, and runner 60 gives 10:00:00.600.
std::string latencyChipLine(int runner) {
    const int hundredths = 3600000 + runner;
    char time[48];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", hundredths / 360000, hundredths / 6000 % 60,
                  hundredths / 100 % 60, hundredths % 100 * 10);
    return qvtest::fitted("C" + std::to_string(runner), 7, false) + time + "010200000000\r\n";
}

// Retries for about 10 s (200 tries, 50 ms apart) while the row's listener comes up. Each try uses
// a new socket, because the state of a socket after a failed connect is not specified. Gives -1
// when no try succeeds.
int connectToRow(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = qvtest::loopbackAddress(port);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

void BM_DeviceReadLatencyWhileDownloading(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kCount = 50000;
    const bool downloading = state.range(0) != 0;
    qvbench::BenchRace service("qv-dl-service");
    PagesStandIn standIn(service.path(""), kCount, Json::Value());
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    for (auto _ : state) {
        qvbench::BenchRace race("qv-dl-race");
        std::string data = qvtest::downloadRecord("", "", "", "");
        // The runners to be read are in the file before the race opens, so their chips can be
        // found whether or not a download runs.
        for (int i = 1; i <= kLatencyRunners; ++i)
            data += qvtest::downloadRecord(std::to_string(9000 + i), "C" + std::to_string(i), "Read", "Runner");
        race.write("REG.frm", qvtest::downloadFormText());
        race.write("REG.DTA", data);
        race.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
        race.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
        race.open("REG");
        Settings.chipFields = 2;
        EngineResultsView view;
        setResultsDatabase(&view);
        eventList = new LocalEventResults("Finish", kCount + 10000);
        LocalEventResults* finish = eventList;

        const int port = qvtest::freeTcpPort();
        std::string error;
        init_ext_timer(0, false, port, 9600, true, false, DEV_OPEN_INTERFACE, "*", error);
        const int device = connectToRow(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::atomic<bool> ticking{true};
        std::thread mainLoop([&] {
            auto next = Clock::now() + std::chrono::milliseconds(200);
            long tick = 0;
            while (ticking) {
                // The tick is tested before the queue, so a steady stream of reads can't hold it
                // off. The next deadline is counted from the last one rather than from now, so a
                // late tick doesn't shift those after it.
                if (Clock::now() >= next) {
                    next += std::chrono::milliseconds(200);
                    pollDeviceRows(++tick);
                } else if (waitForQueuedReads(next)) {
                    (void)pollQueuedReads();
                }
            }
        });
        std::atomic<bool> cancelled{false};
        // Stays -1 until the worker has finished. `downloaded` is set after it, so whoever sees
        // that flag also sees the final count.
        std::atomic<int> written{-1};
        std::atomic<bool> downloaded{false};
        std::thread worker;
        if (downloading)
            worker = std::thread([&] {
                written = downloadParticipants(*client, run(0), race.db().form, noQuestion, cancelled).written;
                downloaded = true;
            });
        std::vector<double> latencies;
        const auto begun = Clock::now();
        // The pause before each send is 5 to 44 ms: runner 1 waits 12 ms, runner 6 waits 7 ms. As
        // 7 and 40 share no factor, the pauses pass through all 40 values before repeating.
        for (int i = 1; i <= kLatencyRunners; ++i) {
            // Sends at times unrelated to the tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(7 * i % 40 + 5));
            const auto sent = Clock::now();
            const std::string line = latencyChipLine(i);
            (void)::send(device, line.data(), line.size(), MSG_NOSIGNAL);
            // The next read isn't sent until this one is stored, so reads never queue behind each
            // other. One that isn't stored within 5 s enters the latencies as about 5,000 ms. The
            // 100 us sleep sets the resolution.
            while (finish->getN_bibs() < i && Clock::now() - sent < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        const double readSeconds = std::chrono::duration<double>(Clock::now() - begun).count();
        // The reads are measured against a download only while it still runs.
        const bool overlapped = downloading && !downloaded;
        // Both threads use locals of this iteration by reference, so both are joined before the
        // teardown. The main loop keeps running until the download is done.
        if (worker.joinable()) worker.join();
        ticking = false;
        mainLoop.join();
        std::sort(latencies.begin(), latencies.end());
        state.SetIterationTime(readSeconds);
        state.counters["stored"] = finish->getN_bibs();
        state.counters["latency_p50_ms"] = latencies[latencies.size() / 2];
        // With 60 samples the index is 60 * 99 / 100 = 59, the last one, so this equals the
        // maximum.
        state.counters["latency_p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["latency_max_ms"] = latencies.back();
        state.counters["downloaded"] = downloading ? written.load() : 0;
        state.counters["download_outlasted_reads"] = overlapped ? 1 : 0;
        ::close(device);
        // The rows are stopped before the events they store into are freed, and the results
        // database is unset before `view`, a local, goes out of scope. `finish` must not be used
        // after free_events.
        stopDeviceRows();
        free_events();
        setResultsDatabase(nullptr);
        race.close();
        // Tested after the teardown, so a short download leaves no device rows or events behind
        // either.
        if (downloading && written != kCount) {
            state.SkipWithError("the download did not write every participant");
            break;
        }
    }
}
BENCHMARK(BM_DeviceReadLatencyWhileDownloading)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
