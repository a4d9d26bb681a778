// Team scoring by place sums (TEAM SCORE PLACE: the overall places of a team's first S
// runners, every listed runner taking a place), by times (TEAM SCORE TIME: the sum of their
// times, or with TEAM SLOWEST the time of the S-th runner) and by averages (TEAM SCORE
// AVERAGE: the mean time of all the team's runners).

#include "listing/run_output_files.h"
#include "listing/team_reports.h"

#include "core/debug_log.h"
#include "core/numbers.h"
#include "core/time_formats.h"
#include "core/time_text.h"
#include "listing/listing_def.h"
#include "listing/listing_host.h"
#include "listing/prt_ctl.h"

#include <cstdio>

namespace {

// In hundredths of a second this is 27:46:39.99; a runner with a longer time leaves the list when
// times or averages are scored.
constexpr int kLongestTeamTime = 9999999;

std::string timeText(long long value, int format) { return trimmedLeft(format_time(static_cast<int>(value), format)); }

// TEAM SCORE EXPORT of place sums, times and averages.
void exportScores(TeamRun& run, const TeamReport& report, bool placeSum) {
    const std::string& path = run.def.teamScoreExportFile;
    if (path.empty()) return;
    FILE* file = run.files.open(path, "w");
    if (!file) return;
    TeamText reader(run);
    const int S = report.scorers;
    const int format = report.timeFormat;
    for (size_t j = 0; j < report.teams.size(); ++j) {
        const ReportedTeam& team = report.teams[j];
        // The team name comes from the record that is loaded, so the team's first member is read
        // before teamName is called.
        reader.readRecord(team.members.empty() ? -1 : team.members.front().record);
        std::string name = csvText(trimmedRight(reader.teamName()));
        const long long score = static_cast<long long>(team.score);
        // Rows are numbered by report order, so tied teams get different numbers here even where
        // the report shows a shared place.
        const int position = static_cast<int>(j) + 1;
        if (placeSum) {
            // Whole-number division drops the remainder, and with no scorers the column stays
            // empty instead of dividing by zero.
            std::string average = S > 0 ? timeText(team.timeSum / S, format) : "";
            std::fprintf(file, "%d,%s,%lld,%s,%s\n", position, name.c_str(), score, average.c_str(),
                         timeText(team.timeSum, format).c_str());
        } else {
            std::string average = S > 0 ? timeText(score / S, format) : "";
            std::fprintf(file, "%d,%s,%s,%s\n", position, name.c_str(), average.c_str(),
                         timeText(score, format).c_str());
        }
    }
    std::fclose(file);
}

}  // namespace

// Scores teams in stages that depend on their order: filter the list, select members, compute each
// team's score, sort, assign places, then export and print. Members, scores and sort keys are all
// indexed by team number minus 1 until the sorted order is turned into the report's teams.
void team_score_time(TeamRun& run) {
    ListingDef& def = run.def;
    const int kind = def.teamScoreType;
    const int S = def.teamScoreCount;
    // At least the scorers are counted: S = 5 with a displacement of 0 gives 5, and with 7 gives
    // 7.
    int D = std::max(def.teamDisplace, S);
    ListingField* column = teamEventColumn(def);
    if (!column) {
        run.host.warning("No event specified for team scoring");
        return;
    }
    writeTeamJsonMetadata(run);
    // Averages of mixed teams are scored as time sums and shown divided by S.
    const bool averaged = kind == kTeamAverage && def.categoryFieldArea;
    const bool average = kind == kTeamAverage && !averaged;
    const bool placeSum = kind == kTeamPlaceSum;
    // Mixed teams count exactly their scorers, so a larger D is cut to S, and the message tells
    // the user.
    if (def.categoryFieldArea && S != D) {
        run.host.info(mixedTeamMessage(S, D));
        D = S;
    }
    const std::vector<int>& values = column->values;
    auto valueOf = [&](int r) {
        // Records beyond the column's values read as 0, which the time filter below removes.
        return r >= 0 && static_cast<size_t>(r) < values.size() ? values[static_cast<size_t>(r)] : 0;
    };
    std::vector<int>& list = run.records;
    // Place sums keep runners without a valid time, because every listed runner takes a place. For
    // the other kinds the filter must run before the selection, which works from list positions.
    if (!placeSum) {
        std::erase_if(list, [&](int r) {
            int v = valueOf(r);
            return v < 1 || v > kLongestTeamTime;
        });
    }
    const int n = static_cast<int>(list.size());

    TeamSelectionRules rules;
    rules.everyRunnerCounts = average;
    TeamSelection selection(def, rules, S, D);
    selection.select(list, values);
    const size_t teams = selection.members.size();

    const int unit = timeFormatUnit(column->timeFormat);
    std::vector<double> score(teams, 0);
    std::vector<long long> timeSum(teams, 0);
    std::vector<int> slowest(teams, 0);
    for (size_t t = 0; t < teams; ++t) {
        const std::vector<TeamMember>& m = selection.members[t];
        if (m.empty()) continue;
        // The mean covers all members and is cut to a whole number: 1000 and 1001 sum to 2001 and
        // give 1000.
        if (average) {
            long long sum = 0;
            for (const TeamMember& member : m) sum += member.value;
            score[t] = static_cast<double>(sum / static_cast<long long>(m.size()));
        } else if (!placeSum && def.teamSlowest && S == 0) {
            // With no scorer count, the team's last member in list order supplies the time.
            score[t] = roundUpToMultiple(m.back().value, unit);
        } else {
            long long running = 0;
            // The loop stops at S, so members beyond the scorers stay in the report without adding
            // to the score.
            for (size_t k = 0; k < m.size() && static_cast<int>(k) < S; ++k) {
                if (placeSum) {
                    running += static_cast<long long>(m[k].place);
                    // Each time is rounded up before it is added, so the total agrees with the
                    // rounded times. With a unit of 10, 1001 and 1002 add up to 2020, whereas
                    // rounding their sum would give 2010.
                    timeSum[t] += roundUpToMultiple(m[k].value, unit);
                } else {
                    running += roundUpToMultiple(m[k].value, unit);
                }
                if (running < 1) DebugLog("%d", static_cast<int>(t) + 1);
            }
            score[t] = static_cast<double>(running);
            // The S-th member exists only when the team has at least S members; otherwise the
            // value stays 0.
            if (S > 0 && m.size() >= static_cast<size_t>(S))
                slowest[t] = roundUpToMultiple(m[static_cast<size_t>(S) - 1].value, unit);
        }
        if (S == 0) slowest[t] = static_cast<int>(score[t]);
    }

    // Head to head belongs to place points; here a tie breaker names a runner.
    const int b = def.teamTieBreaker > 0 ? def.teamTieBreaker : 0;
    std::vector<int> order;
    for (size_t t = 0; t < teams; ++t) {
        if (def.teamSlowest || score[t] >= 0) order.push_back(static_cast<int>(t));
    }
    if (b > 0) {
        // A team without a b-th runner gets a key one past the last listed runner. With 40 runners
        // listed and places compared, that key is 41, behind every real place.
        const int fallback = kind == kTeamTime && !list.empty() ? valueOf(list.back()) + 1 : n + 1;
        std::vector<long long> key(teams);
        for (size_t t = 0; t < teams; ++t) {
            const std::vector<TeamMember>& m = selection.members[t];
            if (static_cast<size_t>(b) > m.size()) key[t] = fallback;
            else if (kind == kTeamTime) key[t] = m[static_cast<size_t>(b) - 1].value;
            else key[t] = static_cast<long long>(m[static_cast<size_t>(b) - 1].place);
        }
        // This sort must come before the one by score: both are stable, so teams with equal scores
        // keep the tie breaker's order.
        sortTeamsBy(order, key, false);
    }
    const bool bySlowest = def.teamSlowest && S != 0;
    if (bySlowest) sortTeamsBy(order, slowest, false);
    else sortTeamsBy(order, score, false);
    std::vector<double> ranking;
    // Ranking values follow the sorted order and must be the same quantity the teams were sorted
    // by, since shownTeamPlaces compares neighbours to find ties.
    for (int t : order) ranking.push_back(bySlowest ? slowest[static_cast<size_t>(t)] : score[static_cast<size_t>(t)]);
    std::vector<int> places = shownTeamPlaces(ranking, b != 0);

    TeamReport report;
    report.kind = placeSum ? TeamLayoutKind::PlaceSum : average ? TeamLayoutKind::Average : TeamLayoutKind::Time;
    report.averaged = averaged;
    report.slowest = def.teamSlowest;
    report.scorers = S;
    report.counted = D;
    report.eventColumn = column;
    report.timeFormat = column->timeFormat;
    for (size_t i = 0; i < order.size(); ++i) {
        size_t t = static_cast<size_t>(order[i]);
        ReportedTeam team;
        team.members = selection.members[t];
        team.score = score[t];
        team.timeSum = timeSum[t];
        team.slowest = slowest[t];
        team.place = places[i];
        report.teams.push_back(std::move(team));
    }
    // The export walks the finished report, so its rows come in the same order as the printed
    // teams.
    exportScores(run, report, placeSum);

    TeamReportWriter writer(run, report);
    writer.text.htmlOpen();
    // Columns win over the brief layout when both are set; pages are the default.
    if (def.teamFormatColumns) writer.columns();
    else if (def.teamFormatBrief) writer.brief();
    else writer.pages();
    writer.text.htmlClose();
}
