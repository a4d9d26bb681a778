// Team listings: 5,000 runners in 300 teams scored in each team kind (the whole listing run,
// report written), relay teams (1,000 teams over 10,000 records, five leg columns), TEAM
// PLACE blocks, and head to head among 300 teams tied on score.

#include "listing/run_listing_file.h"
#include "listing/team_selection.h"
#include "racedb/record_engine.h"

#include "bench_race.h"
#include "support/form_text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvbench::statement;

// Counts record 0, so the bibs run from 0 to 9,999.
constexpr int kRecords = 10000;
constexpr int kRunners = 5000;
constexpr int kTeams = 300;
constexpr int kRelayTeams = 1000;
const char* const kLegs[] = {"R0", "R1", "R2", "R3", "R4"};

// Writes the form, records, results and listing files into one race folder, then opens the race
// for the listing benchmarks to share.
class TeamBenchRace {
public:
    TeamBenchRace() : race_("qvteambench") {
        // The widths add up to 51 bytes, 53 with the line end. The record text below must keep the
        // same fields, order and widths.
        race_.write(
            "TEAMS.frm",
            qvbench::formText(
                {{"Bib", "39", 6}, {"Name", "15", 20}, {"Team", "15", 12}, {"Pts", "19", 3}, {"Relay", "15", 10}}));
        // The fixed seed gives the same race on each run. Teams, points and times draw from this
        // one generator in turn, so an added draw changes the values after it.
        std::mt19937 random(11);
        std::string data;
        for (int r = 0; r < kRecords; ++r) {
            // Records 1 to 5,000 get one of 300 teams, about 17 runners each. Record 0 and those
            // from 5,001 on have a blank team.
            std::string team = r >= 1 && r <= kRunners ? "TEAM " + std::to_string(random() % kTeams) : "";
            data += qvtest::fitted(std::to_string(r), 6, true) +
                    qvtest::fitted("RUNNER " + std::to_string(r), 20, false) + qvtest::fitted(team, 12, false) +
                    qvtest::fitted(std::to_string(random() % 100), 3, true) +
                    qvtest::fitted(r ? "RELAY " + std::to_string(r % kRelayTeams) : "", 10, false) + "\r\n";
        }
        race_.write("TEAMS.DTA", data);

        std::string events = "XC FIN\r\n";
        std::vector<std::pair<int, int>> xc;
        // Times fall between 90000 and 149999, and the pairs are in record order, not in order of
        // time.
        for (int r = 1; r <= kRunners; ++r) xc.emplace_back(static_cast<int>(90000 + random() % 60000), r);
        race_.writeResults("XC", std::move(xc));
        // Each leg: two members of every relay team have a time there.
        for (size_t leg = 0; leg < std::size(kLegs); ++leg) {
            events += std::string(kLegs[leg]) + " FIN\r\n";
            std::vector<std::pair<int, int>> times;
            for (int team = 0; team < kRelayTeams; ++team) {
                for (int k = 0; k < 2; ++k) {
                    // Keeps the record in its own relay team: team 7 with a draw of 3 gives record
                    // 3007, and 3007 % 1000 is 7 again, as in the Relay field.
                    int record = team + kRelayTeams * static_cast<int>(random() % (kRecords / kRelayTeams));
                    // Team 0 with a draw of 0 would land on record 0, whose Relay field is blank.
                    // Record 1000 belongs to the same team and takes its place.
                    if (record == 0) record = kRelayTeams;
                    // Each leg has its own span of times: 1 to 30000 for the first, 60001 to 90000
                    // for the second, 120001 to 150000 for the third.
                    times.emplace_back(static_cast<int>(leg * 60000 + random() % 30000 + 1), record);
                }
            }
            race_.writeResults(kLegs[leg], std::move(times));
        }
        // Written after the loop because each leg adds its line to the text, making six events
        // with XC.
        race_.write("EVENTS", events);

        // The single-kind listings share these statements and differ by the one put in front of
        // them, while CC.lst has them alone. They name the same destination, the report whose size
        // runListing takes.
        const std::string common = statement("RECORDS/PAGE", "1000") + statement("FIELD", "Name") +
                                   statement("EVENT", "XC") + statement("TEAM FIELD", "Team") +
                                   statement("DESTINATION", "~teams.txt");
        race_.write("CC.lst", common);
        race_.write("NCAA.lst", statement("TEAM TIE BREAKER", "NCAA") + common);
        race_.write("TIES.lst", statement("ALLOW TIES") + common);
        race_.write("PLACE.lst", statement("TEAM SCORE PLACE") + common);
        race_.write("TIME.lst", statement("TEAM SCORE TIME") + common);
        race_.write("FIELD.lst", statement("TEAM SCORE FIELD", "Pts") + common);
        race_.write("AVERAGE.lst", statement("TEAM SCORE AVERAGE") + common);
        race_.write("COLUMNS.lst", statement("TEAM FORMAT COLUMNS") + common);
        // Does not use the common part, since it groups by TEAM PLACE instead of TEAM FIELD and
        // asks for 10,000 records a page.
        race_.write("TEAMPLACE.lst", statement("NO PAGE NUMBERS") + statement("RECORDS/PAGE", "10000") +
                                         statement("FIELD", "Name") + statement("EVENT", "XC") +
                                         statement("TEAM PLACE", "Team") + statement("TEAM TOTAL") +
                                         statement("ADVANCE TEAMS", "10") + statement("ADVANCE INDIVIDUALS", "50") +
                                         statement("DESTINATION", "~teams.txt"));
        std::string relay = statement("RECORDS/PAGE", "1000") + statement("FIELD", "Name");
        for (const char* leg : kLegs) relay += statement("EVENT", leg);
        race_.write("RELAY.lst", relay + statement("TEAM FIELD", "Relay") + statement("TEAM RELAY") +
                                     statement("FASTEST LAP") + statement("DESTINATION", "~teams.txt"));

        // Comes last, when the form, records, events and results it opens have been written.
        race_.openWithResults("TEAMS");
    }
    RecordEngine& db() { return race_.db(); }
    std::string path(const std::string& name) const { return race_.path(name); }

private:
    qvbench::BenchRace race_;
};

// Built on the first call, which runListing makes before its timed loop, so the setup is not
// measured.
TeamBenchRace& race() {
    static TeamBenchRace instance;
    return instance;
}

void runListing(benchmark::State& state, const char* listing) {
    TeamBenchRace& r = race();
    // The listings are named without a folder, so the race's folder has to be the current one.
    fs::current_path(r.path(""));
    for (auto _ : state) {
        // A new runner for each pass, so each one measures a complete run from the listing file to
        // the report.
        RunListingFile runner(nullptr, &r.db(), nullptr, listing, false, false, false);
        runner.RunFile();
    }
    // Taken once after the loop, in units of 1,000 bytes. file_size throws if no report was
    // written.
    state.counters["report_KB"] = static_cast<double>(fs::file_size(r.path("teams.txt"))) / 1e3;
}

// 5,000 runners in 300 teams, one listing run per team kind.
void BM_TeamListing5000(benchmark::State& state) {
    // The benchmark's argument is an index into this list, so DenseRange(0, 8) below must change
    // along with its nine entries.
    const char* const listings[] = {"CC.lst",    "NCAA.lst",    "TIES.lst",    "PLACE.lst",    "TIME.lst",
                                    "FIELD.lst", "AVERAGE.lst", "COLUMNS.lst", "TEAMPLACE.lst"};
    const char* listing = listings[state.range(0)];
    state.SetLabel(listing);
    runListing(state, listing);
}
BENCHMARK(BM_TeamListing5000)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 relay teams, five leg columns, over 10,000 records.
void BM_RelayListing10000(benchmark::State& state) { runListing(state, "RELAY.lst"); }
BENCHMARK(BM_RelayListing10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Head to head among n teams all tied on score, their places dealt out at random.
void BM_HeadToHeadAllTied(benchmark::State& state) {
    const int teams = static_cast<int>(state.range(0));
    const int scorers = 5;
    std::mt19937 random(3);
    // For 300 teams these are the places 1 to 1,500, each dealt to one member, so no two members
    // share a place.
    std::vector<int> places(static_cast<size_t>(teams * scorers));
    for (size_t i = 0; i < places.size(); ++i) places[i] = static_cast<int>(i) + 1;
    std::shuffle(places.begin(), places.end(), random);
    std::vector<std::vector<TeamMember>> members(static_cast<size_t>(teams));
    for (int t = 0; t < teams; ++t) {
        for (int k = 0; k < scorers; ++k)
            members[static_cast<size_t>(t)].push_back(
                TeamMember{t, 0, static_cast<double>(places[static_cast<size_t>(t * scorers + k)])});
        // The shuffle deals places in no order, so each team's members are sorted from best place
        // to worst before they are compared.
        std::sort(members[static_cast<size_t>(t)].begin(), members[static_cast<size_t>(t)].end(),
                  [](const TeamMember& a, const TeamMember& b) { return a.place < b.place; });
    }
    for (auto _ : state) {
        // Rebuilt in each pass because orderHeadToHead rearranges it. Otherwise later passes would
        // start from an order already settled.
        std::vector<int> order(static_cast<size_t>(teams));
        for (int t = 0; t < teams; ++t) order[static_cast<size_t>(t)] = t;
        // The first callback calls any two teams tied, whatever their places add up to, so the
        // whole list is one tied group for the second callback to settle.
        orderHeadToHead(
            order, [](int, int) { return true; },
            [&](int a, int b) {
                return laterTeamWinsHeadToHead(members[static_cast<size_t>(a)], members[static_cast<size_t>(b)],
                                               scorers);
            });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetComplexityN(teams);
}
// The fit is against the square of the team count, as the number of pairs grows that way: 4,950
// for 100 teams and 499,500 for 1,000.
BENCHMARK(BM_HeadToHeadAllTied)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

}  // namespace
