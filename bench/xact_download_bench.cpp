// The Xact registration download from the stand-in JSON-RPC service on loopback: 10,000,
// 20,000 and 40,000 entrants in chunks of 1,000 into a fresh race (linear growth; 20,000
// within 4 s), no pause between chunks.

#include "bench_race.h"
#include "bench_stand_in.h"

#include "core/registry.h"
#include "online/download_race_helpers.h"
#include "online/clients/service_keys.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "platform/settings_store.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef01234567";

// The stand-in service in a process of its own, answering the JSON-RPC calls.
class XactStandIn {
public:
    XactStandIn(const std::string& folder, int count) : folder_(folder) {
        Json::Value answer;
        answer["method"] = "POST";
        answer["path"] = "/json-rpc/";
        Json::Value& x = answer["xact"];
        x["app_token"] = kToken;
        x["users"]["bench"] = "pw";
        x["session"] = "bench-session";
        x["entrants"]["count"] = count;
        x["entrants"]["first_key"] = 1000;
        for (const char* h : {"registration_id", "first_name", "last_name", "version"})
            x["entrants"]["headers"].append(h);
        for (int t : {1, 0, 0, 1}) x["entrants"]["datatypes"].append(t);
        Json::Value script(Json::arrayValue);
        script.append(answer);
        service_ = std::make_unique<BenchStandIn>(folder_, script);
    }
    std::shared_ptr<XactClient> client() const {
        std::ofstream(registryStore().path().parent_path() / kXactConfigFile)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>https://127.0.0.1:" << service_->port()
            << "/json-rpc/</url>\r\n</XactConfig>\r\n";
        std::ofstream(serviceKeyFilePath()) << "Xact application token=" << kToken << "\n";
        ServiceSettings settings;
        settings.caFile = folder_ + "ca.pem";
        auto c = std::make_shared<XactClient>(settings);
        if (c->signIn("bench", "pw", true) != OnlineStatus::Ok) return nullptr;
        Json::Value event;
        event["id"] = 77;
        c->selectEvent(event, Json::Value(Json::arrayValue));
        return c;
    }

private:
    std::string folder_;
    std::unique_ptr<BenchStandIn> service_;
};

ImportFieldChoice noQuestion(const std::string&) { return {ImportFieldChoice::Kind::Cancel, nullptr}; }

void BM_XactDownload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    qvbench::BenchRace service("qv-xact-service");
    // A settings store of its own: the key file and XactConfig.xml go beside it.
    platform::SettingsStore store(service.path("settings.ini"));
    setRegistryStoreForTesting(&store);
    XactStandIn standIn(service.path(""), count);
    auto client = standIn.client();
    if (!client) {
        setRegistryStoreForTesting(nullptr);
        state.SkipWithError("the stand-in did not answer");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::BenchRace race("qv-xact-race");
        race.write("REG.frm", qvtest::downloadFormText());
        race.write("REG.DTA", qvtest::downloadRecord("", "", "", "") + qvtest::downloadRecord("900", "123", "Old", "Timer"));
        race.write("Xact_fields_mapping.ini", "version=\r\n");
        race.open("REG");
        client->setVersionMark(0);
        std::atomic<bool> cancelled{false};
        XactDownload run;
        state.ResumeTiming();
        const XactDownloadOutcome outcome = downloadXactEntrants(*client, run, race.db().form, noQuestion, cancelled);
        state.PauseTiming();
        state.counters["chunks"] = outcome.chunks;
        race.close();
        if (outcome.written != count) {
            state.SkipWithError("not every entrant was written");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["entrants"] = count;
    setRegistryStoreForTesting(nullptr);
}
BENCHMARK(BM_XactDownload)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
