// Pellmark's team translation: 1,000 teams of 10 members, each member with a swag item, a
// question and an emergency contact, turned into rows through a kept mapping file (the field
// map built from the file, then every team translated). Goal: within 1 s.

#include "online/frontend/pellmark_translator.h"
#include "racedb/record_engine.h"

#include "bench_race.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kTeams = 1000;
constexpr int kMembers = 10;

void BM_PellmarkTranslation(benchmark::State& state) {
    qvbench::BenchRace race("qvpellmarkbench");
    race.write("TEAMS.frm", qvbench::formText({{"TeamName", "15", 20}, {"TeamId", "5", 8}, {"M1", "5", 20},
                                               {"M2", "5", 20}, {"M3", "5", 20}, {"M4", "5", 20}, {"M5", "5", 20},
                                               {"M6", "5", 20}, {"M7", "5", 20}, {"M8", "5", 20}, {"M9", "5", 20},
                                               {"M10", "5", 20}, {"Swag", "5", 10}, {"Answer", "5", 10}}));
    // One blank record whose length follows the form's columns: 20 + 8 + 200 + 20 = 248
    // characters, then the line end. A changed column width must be changed here too.
    race.write("TEAMS.DTA", std::string(20 + 8 + 20 * 10 + 20, ' ') + "\r\n");
    race.open("TEAMS");
    std::string mapping = "teamName=TeamName\r\nteamId=TeamId\r\n";
    // Each member adds four mapping lines, 40 in all. Names go to columns of their own, M1 to M10,
    // while the swag and the answers of all ten share one column each. The emergency contact is
    // mapped to nothing.
    for (int k = 1; k <= kMembers; ++k) {
        const std::string p = "participant-" + std::to_string(k) + ".";
        mapping += p + "name=M" + std::to_string(k) + "\r\n" + p + "swag-1.swagId=Swag\r\n" + p +
                   "registrationQuestions-1.questionId=Answer\r\n" + p + "emergencyContact1.questionId=\r\n";
    }
    race.write(kPellmarkTeamMappingFile, mapping);

    // Sized in full before the loop because `members` keeps pointers into it; growing the vector
    // later would leave them dangling.
    std::vector<Participant> participants(static_cast<size_t>(kTeams * kMembers));
    PellmarkTeams teams;
    PellmarkMembers members;
    for (int t = 1; t <= kTeams; ++t) {
        Team& team = teams[static_cast<uint32_t>(t)];
        team.teamId = static_cast<uint32_t>(t);
        team.teamName = "Team " + std::to_string(t);
        team.memberCount = kMembers;
        for (int k = 1; k <= kMembers; ++k) {
            // Teams and members count from 1, the vector from 0: team 3, member 2 is element 21
            // and gets participant id 302. Ids stay distinct as long as a team has fewer than 100
            // members.
            Participant& p = participants[static_cast<size_t>((t - 1) * kMembers + k - 1)];
            p.participantId = t * 100 + k;
            p.name = "Runner " + std::to_string(t) + "-" + std::to_string(k);
            p.teamId = t;
            p.isActive = true;
            p.dob = "1984-11-05";
            p.swag.push_back(Swag{{3, 9}, "Shirt", "M", 1});
            p.registrationQuestions.push_back(RegistrationQuestion{{1, 2}, "Size", "M"});
            p.emergencyContact.push_back(EmergencyContact{{{4, 0}, "Contact", "555"}, "phone"});
            members[static_cast<uint32_t>(t)].push_back(&p);
        }
    }
    const std::string mappingPath = race.path(kPellmarkTeamMappingFile);
    size_t rows = 0;
    for (auto _ : state) {
        // The translator and its field map are made anew in each iteration, so the cost of the
        // mapping file is part of the measured time. The participants and teams are built once,
        // outside it.
        Pellmark2QuoravelTranslator translator(race.db().form, mappingPath, nullptr, 4);
        const PellmarkFieldMap map = translator.buildFieldMap(kMembers, 1, 1, 1);
        const std::vector<PellmarkRow> out = translator.translate(map, members, teams);
        rows = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Checks the last iteration's result: each team must give exactly one row, however many
    // members it has.
    if (rows != static_cast<size_t>(kTeams)) state.SkipWithError("not one row per team");
    state.counters["teams"] = kTeams;
}
BENCHMARK(BM_PellmarkTranslation)->Unit(benchmark::kMillisecond);

}  // namespace
