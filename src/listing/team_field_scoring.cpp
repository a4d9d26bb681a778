// Team scoring by a points field (TEAM SCORE FIELD): a team scores the sum of the points of
// its first S runners (all its counted runners when S is 0); the lowest sum wins, or the
// highest when the listing sorts down.

#include "listing/team_reports.h"

#include "listing/key_copies.h"
#include "listing/listing_def.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The longest points key that is read; the rest of a longer key is ignored.
constexpr int kLongestPointsKey = 29;

// The points of each listed runner, by record number: the key read as a decimal integer
// (leading blanks and a sign allowed; a key without digits is 0).
std::vector<int> pointsOf(const std::vector<int>& list, const SearchArea* fieldArea) {
    int largest = 0;
    for (int r : list) largest = std::max(largest, r);
    std::vector<int> points(static_cast<size_t>(largest) + 1, 0);
    if (!fieldArea) return points;
    KeyCopies copies;
    const SearchArea* area = copies.of(fieldArea);
    const int length = std::min(area->searchLength, kLongestPointsKey);
    for (int r : list) {
        if (r < 0 || r >= area->capacity()) continue;
        std::string key(area->key(r), static_cast<size_t>(std::max(length, 0)));
        long value = std::strtol(key.c_str(), nullptr, 10);
        points[static_cast<size_t>(r)] = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
    }
    return points;
}

}  // namespace

void team_score_field(TeamRun& run) {
    ListingDef& def = run.def;
    const int S = def.teamScoreCount;
    const int D = def.teamDisplace;
    std::vector<int>& list = run.records;
    const int n = static_cast<int>(list.size());
    std::vector<int> points = pointsOf(list, def.teamScoreFieldArea);

    TeamSelectionRules rules;
    rules.listIncomplete = def.teamIncomplete;
    TeamSelection selection(def, rules, S, D);
    selection.select(list, points);
    const size_t teams = selection.members.size();

    std::vector<long long> score(teams, 0);
    for (size_t t = 0; t < teams; ++t) {
        const std::vector<TeamMember>& m = selection.members[t];
        for (size_t k = 0; k < m.size() && (S == 0 || static_cast<int>(k) < S); ++k) score[t] += m[k].value;
    }
    // Head to head belongs to place points; here a tie breaker names a runner.
    const int b = def.teamTieBreaker > 0 ? def.teamTieBreaker : 0;
    std::vector<int> order(teams);
    for (size_t t = 0; t < teams; ++t) order[t] = static_cast<int>(t);
    if (b > 0) {
        std::vector<int> key(teams);
        for (size_t t = 0; t < teams; ++t) {
            const std::vector<TeamMember>& m = selection.members[t];
            int value = static_cast<size_t>(b) <= m.size() ? m[static_cast<size_t>(b) - 1].value : 0;
            key[t] = value != 0 ? value : n + 1;
        }
        sortTeamsBy(order, key, false);
    }
    sortTeamsBy(order, score, def.sortDescending != 0);
    std::vector<long long> ranking;
    for (int t : order) ranking.push_back(score[static_cast<size_t>(t)]);
    std::vector<int> places = shownTeamPlaces(ranking, b != 0);

    TeamReport report;
    report.kind = TeamLayoutKind::Field;
    report.scorers = S;
    report.counted = D;
    report.incomplete = selection.incomplete;
    report.incompleteTeams = selection.incompleteTeams;
    for (size_t i = 0; i < order.size(); ++i) {
        size_t t = static_cast<size_t>(order[i]);
        ReportedTeam team;
        team.members = selection.members[t];
        team.score = static_cast<double>(score[t]);
        team.place = places[i];
        report.teams.push_back(std::move(team));
    }

    TeamReportWriter writer(run, report);
    writer.text.htmlOpen();
    if (def.teamFormatColumns) writer.columns();
    else writer.pages();
    if (def.teamIncomplete) writer.incompleteTeams();
    writer.text.htmlClose();
}
