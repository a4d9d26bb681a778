// The ChronoTrack Live download from the stand-in HTTPS service on loopback, in CSV pages of
// 1,000 entries: 5,000 and 20,000 entries (linear growth), no pause between pages.

#include "bench_race.h"
#include "bench_stand_in.h"

#include "online/downloads/ctlive_download.h"
#include "online/ctlive_race_helpers.h"
#include "online/clients/service_keys.h"
#include "racedb/record_engine.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Times one whole download per entry count, from the call until the entries are in a race's
// database. A static object redirects the configuration folder before main runs; the benchmark
// then writes the key file, starts the service, takes a client from it and opens a new race to
// download into. Service and client have to agree on login, password, event number and folder, so
// one class sets up both. A run counts only when as many entries were written as the service was
// told to serve.
constexpr const char* kLogin = "bench@example.org";
constexpr const char* kPassword = "bench-pw";

// Settings (and the installation's key file) in a folder of this run, never the user's;
// removed when the program ends.
struct OwnSettings {
    OwnSettings()
        : folder(std::filesystem::temp_directory_path() / ("qv-ctlive-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~OwnSettings() {
        // The overload with an error_code is needed here: the other one throws on failure, and an
        // exception leaving a destructor ends the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};
// Being a namespace-scope object, it sets the environment variable during static initialisation,
// before any benchmark asks for the key file's path.
const OwnSettings kOwnSettings;

// The stand-in service in a process of its own, answering entry pages.
class EntriesStandIn {
public:
    // File names are appended to the folder without a separator, so it must end with one.
    EntriesStandIn(const std::string& folder, int count) : folder_(folder) {
        Json::Value pages;
        pages["method"] = "GET";
        pages["path"] = "/api/event/77/entry";
        pages["ctlive_auth"]["login"] = kLogin;
        pages["ctlive_auth"]["password"] = kPassword;
        pages["ctlive_entries"]["count"] = count;
        Json::Value script(Json::arrayValue);
        script.append(pages);
        service_ = std::make_unique<BenchStandIn>(folder_, script);
    }
    std::shared_ptr<CTLiveClient> client() const {
        ServiceSettings settings;
        settings.baseUrl = "https://127.0.0.1:" + std::to_string(service_->port()) + "/api/";
        settings.caFile = folder_ + "ca.pem";
        auto c = std::make_shared<CTLiveClient>(settings, kLogin, kPassword);
        // The number must match the 77 in the scripted path above.
        c->eventId = "77";
        return c;
    }

private:
    std::string folder_;
    std::unique_ptr<BenchStandIn> service_;
};

void openRace(qvbench::BenchRace& race) {
    const qvtest::RaceOptions options = qvtest::ctLiveRaceOptions();
    race.write("CTL.frm", options.form);
    race.write("CTL.DTA", options.data);
    race.write("CTLive_fields_mapping.ini", "entry_status=\nentry_mtime=\nbirthdate=\n");
    race.write("CTLive_custom_fields_mapping.ini", "custom_shirt=shirt\n");
    race.open("CTL");
}

// Cancels whatever is asked about a field, so the timed download cannot stop to wait for a person.
ImportFieldChoice noQuestion(const std::string&) { return {ImportFieldChoice::Kind::Cancel, nullptr}; }

void BM_CTLiveDownload(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::filesystem::create_directories(serviceKeyFilePath().parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // client is made.
    std::ofstream(serviceKeyFilePath()) << "ChronoTrack Live client id=0a1b2c3d\n";
    // Declared before the service, and so destroyed after the service that uses its folder.
    qvbench::BenchRace service("qv-ctl-service");
    EntriesStandIn standIn(service.path(""), count);
    auto client = standIn.client();
    for (auto _ : state) {
        state.PauseTiming();
        qvbench::BenchRace race("qv-ctl-race");
        openRace(race);
        std::atomic<bool> cancelled{false};
        state.ResumeTiming();
        const CTLiveOutcome outcome = downloadCTLive(*client, CTLiveDownload{}, race.db().form, noQuestion, cancelled);
        state.PauseTiming();
        state.counters["pages"] = outcome.pages;
        race.close();
        // Without this check a download that stopped early would be reported as a fast one.
        if (outcome.written != count) {
            std::fprintf(stderr, "written %d pages %d: %s\n", outcome.written, outcome.pages, outcome.message.c_str());
            state.SkipWithError("not every entry was written");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["entries"] = count;
}
BENCHMARK(BM_CTLiveDownload)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
