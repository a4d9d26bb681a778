// A results file posted to a result set of the stand-in HTTPS service on loopback in chunks
// of 500 rows, pauses zero: 2,500, 5,000 and 10,000 finishers (linear growth).

#include "bench_race.h"

#include "core/race_paths.h"
#include "online/results_upload.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <chrono>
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
        accepted["num_rows_inserted"] = 500;
        answer("POST", "/rest/race/7/results/full-results/", accepted);
        Json::Value noFields;
        noFields["custom_fields"] = Json::arrayValue;
        answer("GET", "/rest/race/7/results/custom-fields/", noFields);
        std::ofstream(folder_ + "script.json") << script.toStyledString();
        const std::string program = std::string(QV_SOURCE_DIR) + "/tests/online/stand_in/service_stand_in.py";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("python3", "python3", program.c_str(), "--script", (folder_ + "script.json").c_str(), "--certs",
                   folder_.c_str(), "--ready", (folder_ + "ready").c_str(), "--events", "/dev/null",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(folder_ + "ready") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(folder_ + "ready") >> port_;
    }
    ~UploadStandIn() {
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

void BM_ResultsUpload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qvbench::BenchRace service("qv-results-upload");
    UploadStandIn standIn(service.path(""));
    auto client = standIn.client();
    if (!client) {
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    raceFolder = service.path("");
    {
        // Place 2 first: a partial file, so no clear goes before it.
        std::ofstream out(raceFolder + "Overall.GRU", std::ios::binary);
        out << "place,bib,name,time\r\n";
        for (int i = 0; i < count; ++i)
            out << i + 2 << ',' << 1000 + i << ",Runner Number " << i << ",00:" << 20 + i % 30 << ":00\r\n";
    }
    const ResultsUploadPauses none{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    for (auto _ : state) {
        const ResultsUploadOutcome out = uploadResultsFile(*client, {"7", "11"}, 33, "Overall", false, none);
        if (out.status != OnlineStatus::Ok || out.rowsSent != count) {
            state.SkipWithError("the upload was not accepted whole");
            break;
        }
        state.counters["chunks"] = out.chunksSent;
    }
    state.counters["finishers"] = count;
    raceFolder.clear();
}
BENCHMARK(BM_ResultsUpload)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
