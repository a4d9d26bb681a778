// Registration downloads from the stand-in HTTPS service on loopback (pages of 250): a first
// download of 20,000 and of 50,000 participants (linear growth), and an incremental run that
// changes 100 of 50,000 records and rewrites only those.

#include "bench_race.h"

#include "online/download_race_helpers.h"
#include "online/participant_download.h"
#include "racedb/record_engine.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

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
        std::ofstream(folder_ + "script.json") << script.toStyledString();
        const std::string program = std::string(QV_SOURCE_DIR) + "/tests/online/stand_in/service_stand_in.py";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("python3", "python3", program.c_str(), "--script", (folder_ + "script.json").c_str(), "--certs",
                   folder_.c_str(), "--ready", (folder_ + "ready").c_str(), "--events", (folder_ + "events").c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(folder_ + "ready") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(folder_ + "ready") >> port_;
    }
    ~PagesStandIn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::shared_ptr<ServiceClient> client() const {
        ServiceSettings settings;
        settings.baseUrl = "https://127.0.0.1:" + std::to_string(port_) + "/rest/";
        settings.caFile = folder_ + "ca.pem";
        auto c = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
        if (c->signIn("bench", "pw", true) != OnlineStatus::Ok) return nullptr;
        return c;
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The download race, opened, with the mapping known (no questions).
void openRace(qvbench::BenchRace& race) {
    race.write("REG.frm", qvtest::downloadFormText());
    race.write("REG.DTA",
               qvtest::downloadRecord("", "", "", "") + qvtest::downloadRecord("900", "123", "Old", "Timer"));
    race.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
    race.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    race.open("REG");
}

ParticipantDownload run(int stamp) {
    ParticipantDownload r;
    r.raceId = "7";
    r.events = {{"5K", "11"}};
    r.eventIds = {"11"};
    r.pageSize = kPageSize;
    r.stamp = stamp;
    return r;
}

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

ImportFieldChoice noQuestion(const std::string&) { return {ImportFieldChoice::Kind::Cancel, nullptr}; }

void BM_FirstDownload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qvbench::BenchRace service("qv-dl-service");
    PagesStandIn standIn(service.path(""), count, Json::Value());
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::BenchRace race("qv-dl-race");
        openRace(race);
        std::atomic<bool> cancelled{false};
        state.ResumeTiming();
        const DownloadOutcome outcome = downloadParticipants(*client, run(0), race.db().form, noQuestion, cancelled);
        state.PauseTiming();
        state.counters["pages"] = outcome.pages;
        race.close();
        if (outcome.written != count) {
            state.SkipWithError("not every participant was written");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["participants"] = count;
}
BENCHMARK(BM_FirstDownload)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_IncrementalDownloadOf100Changes(benchmark::State& state) {
    constexpr int kCount = 50000;
    Json::Value changes(Json::objectValue);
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
        state.PauseTiming();
        qvbench::BenchRace race("qv-dl-race");
        openRace(race);
        std::atomic<bool> cancelled{false};
        const DownloadOutcome first = downloadParticipants(*client, run(0), race.db().form, noQuestion, cancelled);
        // Every entrant's last name is marked in the file: a record the run writes loses it.
        std::string marked = wholeFile(race.path("REG.DTA"));
        const size_t length = qvtest::kDownloadRecordLength;
        for (size_t at = 2 * length; at + length <= marked.size(); at += length)
            marked.replace(at + 25, 14, "untouched     ");
        {
            std::fstream out(race.path("REG.DTA"), std::ios::in | std::ios::out | std::ios::binary);
            out.write(marked.data(), static_cast<std::streamsize>(marked.size()));
        }
        state.ResumeTiming();
        const DownloadOutcome more =
            downloadParticipants(*client, run(kBase + kCount), race.db().form, noQuestion, cancelled);
        state.PauseTiming();
        const std::string after = wholeFile(race.path("REG.DTA"));
        int touched = 0;
        for (size_t at = 2 * length; at + length <= after.size(); at += length)
            touched += after.compare(at + 25, 14, "untouched     ") != 0;
        const std::string& before = marked;
        state.counters["written"] = more.written;
        state.counters["records_changed"] = touched;
        state.counters["grew"] = static_cast<double>(after.size() != before.size());
        state.counters["first_written"] = first.written;
        race.close();
        if (first.written != kCount || more.written != 100 || touched != 100) {
            std::fprintf(stderr, "first %d more %d touched %d\n", first.written, more.written, touched);
            state.SkipWithError("not 100 records");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IncrementalDownloadOf100Changes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
