// Results to the stand-in HTTPS service on loopback, pauses zero: a results file posted to a
// result set in chunks of 500 rows (2,500, 5,000 and 10,000 finishers, linear growth), and
// the main loop's check of an "Incremental online" entry over an event of 20,000 finishers
// that has 50 new ones: what the check costs the calling (window) thread, the listing run
// and the post being the worker's.

#include "bench_race.h"
#include "bench_stand_in.h"

#include "core/race_paths.h"
#include "core/race_state.h"
#include "listing/prt_ctl.h"
#include "listing/run_listing_file.h"
#include "listing/scheduled_listings.h"
#include "online/uploads/live_results_upload.h"
#include "online/race_online_clients.h"
#include "online/uploads/results_upload.h"
#include "racedb/results_store.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The stand-in service in a process of its own, accepting every chunk.
class UploadStandIn {
public:
    // Each call of the lambda appends one method, path and body entry to the script, and the
    // finished array goes to BenchStandIn. folder_ is declared before service_, so it is already
    // set when the service is made from it.
    explicit UploadStandIn(const std::string& folder) : folder_(folder) {
        Json::Value script(Json::arrayValue);
        auto answer = [&](const char* method, const char* path, const Json::Value& body) {
            Json::Value a;
            a["method"] = method;
            a["path"] = path;
            a["body"] = body;
            script.append(a);
        };
        Json::Value login;
        login["tmp_key"] = "bench-key";
        login["tmp_secret"] = "bench-secret";
        login["user"]["user"]["first_name"] = "B";
        answer("POST", "/rest/login/", login);
        Json::Value accepted;
        // The same count of 500 answers each chunk whatever its size. The benchmark's arguments
        // are multiples of 500, so 2,500 finishers make five full chunks.
        accepted["num_rows_inserted"] = 500;
        answer("POST", "/rest/race/7/results/full-results/", accepted);
        Json::Value noFields;
        noFields["custom_fields"] = Json::arrayValue;
        answer("GET", "/rest/race/7/results/custom-fields/", noFields);
        answer("POST", "/rest/race/7/custom-results/", Json::Value(Json::objectValue));
        service_ = std::make_unique<BenchStandIn>(folder_, script, "/dev/null");
    }
    std::shared_ptr<ServiceClient> client(OnlineService service = OnlineService::RunSignUp) const {
        ServiceSettings settings;
        settings.baseUrl = "https://127.0.0.1:" + std::to_string(service_->port()) + "/rest/";
        settings.caFile = folder_ + "ca.pem";
        auto c = std::make_shared<ServiceClient>(service, settings);
        if (c->signIn("bench", "pw", true) != OnlineStatus::Ok) return nullptr;
        return c;
    }

private:
    std::string folder_;
    std::unique_ptr<BenchStandIn> service_;
};

void BM_ResultsUpload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qvbench::BenchRace service("qv-results-upload");
    UploadStandIn standIn(service.path(""));
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    // The upload below is given the bare name "Overall", so the folder travels in this global. It
    // must end in a slash, because file names are appended to it directly.
    raceFolder = service.path("");
    {
        // Place 2 first: a partial file, so no clear goes before it.
        std::ofstream out(raceFolder + "Overall.GRU", std::ios::binary);
        // The enclosing block ends before the timed loop, so the stream's destructor has flushed
        // and closed the file by the time it is uploaded.
        out << "place,bib,name,time\r\n";
        // Row i = 0 is place 2, bib 1000, time 00:20:00. The minutes run from 20 to 49 and start
        // again at i = 30.
        for (int i = 0; i < count; ++i)
            out << i + 2 << ',' << 1000 + i << ",Runner Number " << i << ",00:" << 20 + i % 30 << ":00\r\n";
    }
    const ResultsUploadPauses none{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    for (auto _ : state) {
        const ResultsUploadOutcome out = uploadResultsFile(*client, {"7", "11"}, 33, "Overall", false, none);
        // A short upload would time less work than the finisher count claims, so it ends the
        // benchmark with an error instead of giving a figure.
        if (out.status != OnlineStatus::Ok || out.rowsSent != count) {
            state.SkipWithError("the upload was not accepted whole");
            break;
        }
        state.counters["chunks"] = out.chunksSent;
    }
    state.counters["finishers"] = count;
    // The break above comes through here too, so the global does not keep pointing at this
    // benchmark's folder.
    raceFolder.clear();
}
BENCHMARK(BM_ResultsUpload)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kFinishers = 20000;
constexpr int kNewPerCheck = 50;
constexpr int kChecks = 10;

// Times runDue alone. The race and its 20,000 finishers are set up first, that backlog is posted
// untimed, and then each pass adds 50 finishers, times the check and waits for the worker with the
// timer paused.
void BM_IncrementalOnlineCheck(benchmark::State& state) {
    qvbench::BenchRace service("qv-live-service");
    UploadStandIn standIn(service.path(""));
    auto client = standIn.client(OnlineService::QuoravelResults);
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    qvbench::BenchRace race("qv-live-race");
    race.write("LIVE.frm", qvbench::formText({{"Bib", "39", 6}, {"Name", "15", 30}}));
    // 20,000 + 50 * 12 + 1 = 20,601 records, numbered from 0. Ten checks reach record 20,500, so
    // the last 100 are spare.
    const int entrants = kFinishers + kNewPerCheck * (kChecks + 2) + 1;
    std::string data;
    for (int i = 0; i < entrants; ++i) {
        char text[64];
        // The widths 6 and 30 must match the form's Bib and Name fields, which makes a record 38
        // bytes with its line end.
        std::snprintf(text, sizeof text, "%6d%-30s\r\n", i, ("RUNNER " + std::to_string(i)).c_str());
        data += text;
    }
    race.write("LIVE.DTA", data);
    std::vector<std::pair<int, int>> results;
    // Times rise with the record number, from 100010 to 300000, so the finishers added later, from
    // 300010 on, come after those already there.
    for (int r = 1; r <= kFinishers; ++r) results.emplace_back(100000 + r * 10, r);
    race.writeResults("RUN", std::move(results));
    race.write("EVENTS", "RUN FIN\r\n");
    race.write("LIVE.lst", "EVENT               RUN\r\nFIELD               Name\r\n");
    race.write("RunSignUpRace.txt", R"({"race":{"race_id":"7","name":"Bench","events":[{"event_id":"11","name":"RUN"}]}})");
    race.openWithResults("LIVE");
    std::filesystem::current_path(race.path(""));
    raceState().registrationPlatform = 17;
    raceOnlineClients()->install(client);
    EventResults* event = findResdefByName("RUN");
    if (!event) {
        state.SkipWithError("no event RUN");
        return;
    }

    ScheduledListings s;
    std::atomic<int> accepted{0};
    s.run = [](const std::string& file, std::unique_ptr<PrtCtl> record) {
        std::string output;
        const int places = runListingForOpenRace(file, std::move(record), output);
        return ScheduledRun(places, output);
    };
    s.platform = [] { return 17; };
    s.signedIn = [] { return liveUploadSignedIn(17); };
    // Adds up the rows reported as sent, leaving out zero and negative results. The count is
    // atomic because the worker adds to it while this thread resets and reads it.
    s.sendLive = [&accepted](const std::string& document, int) {
        const int rows = sendLiveResults(17, document, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        if (rows > 0) accepted += rows;
        return rows;
    };
    s.toggleIncrementalOnline("LIVE.lst", 17);
    s.setEvent(*event);
    // The first check sends the 20,000 already there.
    s.runDue();
    // Waiting here keeps the backlog's listing run and post out of the timed passes.
    s.waitForRuns(std::chrono::seconds(120));
    int next = kFinishers + 1;
    double workerSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kNewPerCheck; ++k, ++next) {
            (void)event->setTime(100000 + next * 10);
            (void)event->setFin(next);
        }
        // Reset before runDue, since the worker may start adding as soon as the check has queued
        // its run.
        accepted = 0;
        state.ResumeTiming();
        s.runDue();  // the window thread's part
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        // The wait comes first, so the count is read after the worker has finished. Fewer than 50
        // means a finisher was missed, more means one was sent again.
        if (!s.waitForRuns(std::chrono::seconds(60)) || accepted != kNewPerCheck) {
            state.SkipWithError("the new finishers were not posted once each");
            break;
        }
        workerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    // The clock starts after runDue returns, so this is the average remaining wait for the worker:
    // 0.5 s in total over 10 checks gives 50 ms.
    state.counters["worker_ms_per_check"] = workerSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["finishers"] = kFinishers;
    s.clear();
    closeRaceOnlineClients();
    raceState().registrationPlatform = 0;
    race.close();
}
// The iteration count is fixed because each check uses up 50 of the records prepared for kChecks
// passes.
BENCHMARK(BM_IncrementalOnlineCheck)->Unit(benchmark::kMillisecond)->Iterations(kChecks);

}  // namespace
