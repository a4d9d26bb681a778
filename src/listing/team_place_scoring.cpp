// Place-point team scoring (cross-country): the counted runners of complete teams take places
// among themselves, a team scores the sum of its first S places and the lowest score wins.
// Runners S+1 to D push other teams' runners down without scoring. With ALLOW TIES, runners
// with equal values share the mean of their places.

#include "listing/run_output_files.h"
#include "listing/team_reports.h"

#include "core/numbers.h"
#include "core/time_formats.h"
#include "core/time_text.h"
#include "listing/listing_def.h"
#include "listing/listing_host.h"
#include "listing/prt_ctl.h"

#include <cstdio>

namespace {

// Turns the runners' list into a ranked team report, either with distinct places or with mean
// places for equal values. Both ways run the same path: TeamSelection groups the list into member
// tables, scoreMembers reduces each table to sums, and a vector of team indexes is sorted and
// handed to buildReport. Per-team data keeps its selection index throughout; only that index
// vector is rearranged. The tie breaker is sorted before the score, so the second sort must leave
// equal teams in the order they already have. The score export is written before the report
// itself.
constexpr const char* kNoEvent = "No event specified for team scoring";

// The report's team order and places from the selection's member tables.
struct PlaceScores {
    // A double because shared places can be halves, such as 2.5.
    std::vector<double> score;
    std::vector<long long> timeSum;
    // Time of the S-th runner and its distance from the team's first; both stay 0 for a team with
    // fewer than S members.
    std::vector<int> slowest, spread;
};

// Rounds each value up before adding it, so the total is a sum of rounded values: with unit 100,
// 1201 and 1301 give 1300 + 1400 = 2700, where rounding the sum 2502 would give 2600. Members
// after the first scorers add nothing.
PlaceScores scoreMembers(const TeamSelection& selection, int scorers, int unit) {
    PlaceScores s;
    const size_t teams = selection.members.size();
    s.score.assign(teams, 0);
    s.timeSum.assign(teams, 0);
    s.slowest.assign(teams, 0);
    s.spread.assign(teams, 0);
    for (size_t t = 0; t < teams; ++t) {
        const std::vector<TeamMember>& m = selection.members[t];
        for (size_t k = 0; k < m.size() && static_cast<int>(k) < scorers; ++k) {
            s.score[t] += m[k].place;
            s.timeSum[t] += roundUpToMultiple(m[k].value, unit);
        }
        // Keeps the index scorers - 1 and front() within the table.
        if (scorers > 0 && m.size() >= static_cast<size_t>(scorers)) {
            s.slowest[t] = roundUpToMultiple(m[static_cast<size_t>(scorers) - 1].value, unit);
            // Taken between rounded values, so 1201 and 1299 with unit 100 have a spread of 0.
            s.spread[t] = s.slowest[t] - roundUpToMultiple(m.front().value, unit);
        }
    }
    return s;
}

// order holds selection indexes and places runs parallel to order, not to the selection: with
// order 2, 0, 1 the first place belongs to team 2. The callers fill in kind, scorers and formats
// afterwards, before exporting or writing.
TeamReport buildReport(const TeamSelection& selection, const PlaceScores& s, const std::vector<int>& order,
                       const std::vector<int>& places) {
    TeamReport report;
    report.incomplete = selection.incomplete;
    report.incompleteTeams = selection.incompleteTeams;
    for (size_t i = 0; i < order.size(); ++i) {
        size_t t = static_cast<size_t>(order[i]);
        ReportedTeam team;
        team.members = selection.members[t];
        team.score = s.score[t];
        team.timeSum = s.timeSum[t];
        team.slowest = s.slowest[t];
        team.spread = s.spread[t];
        team.place = places[i];
        report.teams.push_back(std::move(team));
    }
    return report;
}

// TEAM SCORE EXPORT: position, team name, score, average and total time of each team.
void exportScores(TeamRun& run, const TeamReport& report, int format) {
    const std::string& path = run.def.teamScoreExportFile;
    if (path.empty()) return;
    FILE* file = run.files.open(path, "w");
    // The callers are not told of a failed open; they go on to write the report.
    if (!file) return;
    TeamText reader(run);
    for (size_t j = 0; j < report.teams.size(); ++j) {
        const ReportedTeam& team = report.teams[j];
        // The team name comes from a loaded record, so the first member stands for the whole team.
        reader.readRecord(team.members.empty() ? -1 : team.members.front().record);
        std::string average =
            report.scorers > 0 ? trimmedLeft(format_time(static_cast<int>(team.timeSum / report.scorers), format)) : "";
        // The first column is the row number, so teams that share a place still get consecutive
        // numbers here.
        std::fprintf(file, "%d,%s,%d,%s,%s\n", static_cast<int>(j) + 1,
                     csvText(trimmedRight(reader.teamName())).c_str(), static_cast<int>(team.score), average.c_str(),
                     format_time(static_cast<int>(team.timeSum), format).c_str());
    }
    std::fclose(file);
}

// The first matching layout wins: apFormat, then columns, then brief. Brief applies to the Points
// kind alone, so a report with shared places falls through to pages.
void writeReport(TeamRun& run, const TeamReport& report) {
    TeamReportWriter writer(run, report);
    writer.text.htmlOpen();
    if (run.prt.apFormat) {
        // Cleared as it is used, so the request covers one report.
        run.prt.apFormat = false;
        writer.apFormat();
    } else if (run.def.teamFormatColumns) {
        writer.columns();
    } else if (run.def.teamFormatBrief && report.kind == TeamLayoutKind::Points) {
        writer.brief();
    } else {
        writer.pages();
    }
    if (run.def.teamIncomplete) writer.incompleteTeams();
    writer.text.htmlClose();
}

}  // namespace

// Scores with distinct places. A zero S or a missing event column ends the run before any output.
// With age grading, teams rank by the sum of their grades, highest first, instead of by places.
void team_score_place(TeamRun& run) {
    ListingDef& def = run.def;
    const int S = def.teamScoreCount;
    int D = def.teamDisplace;
    if (S == 0) {
        run.host.info("Cannot set Team Score to zero\nwhen scoring by place");
        return;
    }
    ListingField* column = teamEventColumn(def);
    if (!column) {
        run.host.warning(kNoEvent);
        return;
    }
    writeTeamJsonMetadata(run);
    // With a category field nobody displaces without scoring: S = 5 and D = 7 becomes 5 and 5. The
    // message is built first because it needs the old D.
    if (def.categoryFieldArea && D != S) {
        run.host.info(mixedTeamMessage(S, D));
        D = S;
    }
    TeamSelectionRules rules;
    rules.excludeDqAndUnattached = true;
    rules.leaveList = true;
    rules.listIncomplete = def.teamIncomplete;
    TeamSelection selection(def, rules, S, D);
    selection.select(run.records, column->values);

    const bool ageGrade = def.teamScoreAgeGrade;
    // Age grades are held in hundredths, so unit 10 rounds them up to tenths: 8123 becomes 8130,
    // shown as 81.30.
    const int unit = ageGrade ? 10 : timeFormatUnit(column->timeFormat);
    PlaceScores s = scoreMembers(selection, S, unit);
    const size_t teams = s.score.size();
    const int m = static_cast<int>(run.records.size());
    const int b = def.teamTieBreaker;

    std::vector<int> order(teams);
    for (size_t t = 0; t < teams; ++t) order[t] = static_cast<int>(t);
    if (b > 0) {
        std::vector<int> key(teams);
        for (size_t t = 0; t < teams; ++t) {
            const std::vector<TeamMember>& members = selection.members[t];
            if (static_cast<size_t>(b) <= members.size()) {
                key[t] = static_cast<int>(members[static_cast<size_t>(b) - 1].place);
            } else {
                // A team without a b-th runner gets m + 1 plus its first S - 1 places, which sorts
                // it behind teams that have one. With m = 50, S = 5 and places 1, 4, 6, 9 the key
                // is 51 + 20 = 71.
                int sum = m + 1;
                for (size_t k = 0; k + 1 < static_cast<size_t>(S) && k < members.size(); ++k)
                    sum += static_cast<int>(members[k].place);
                key[t] = sum;
            }
        }
        sortTeamsBy(order, key, false);
    }
    if (ageGrade) sortTeamsBy(order, s.timeSum, true);
    else sortTeamsBy(order, s.score, false);
    // Runs after the score sort, since it settles teams whose scores are equal.
    if (b == -1) {
        orderHeadToHead(
            order, [&](int a, int c) { return s.score[static_cast<size_t>(a)] == s.score[static_cast<size_t>(c)]; },
            [&](int a, int c) {
                return laterTeamWinsHeadToHead(selection.members[static_cast<size_t>(a)],
                                               selection.members[static_cast<size_t>(c)], S);
            });
    }
    // Must hold the values of the last sort, in report order, for ties to be recognised.
    std::vector<double> ranking;
    for (int t : order)
        ranking.push_back(ageGrade ? static_cast<double>(s.timeSum[static_cast<size_t>(t)])
                                   : s.score[static_cast<size_t>(t)]);

    TeamReport report = buildReport(selection, s, order, shownTeamPlaces(ranking, b != 0));
    report.kind = TeamLayoutKind::Points;
    report.ageGrade = ageGrade;
    report.scorers = S;
    report.counted = D;
    report.eventColumn = column;
    report.timeFormat = column->timeFormat;
    exportScores(run, report, column->timeFormat);
    writeReport(run, report);
}

// Follows team_score_place, but replaces the selected places with shared ones before anything is
// summed.
void team_score_place_ties(TeamRun& run) {
    ListingDef& def = run.def;
    const int S = def.teamScoreCount;
    const int D = def.teamDisplace;
    ListingField* column = teamEventColumn(def);
    if (!column) {
        run.host.warning(kNoEvent);
        return;
    }
    TeamSelectionRules rules;
    rules.leaveList = true;
    rules.listIncomplete = def.teamIncomplete;
    TeamSelection selection(def, rules, S, D);
    selection.select(run.records, column->values);

    // Runners with equal values share the mean of their places; the next runner keeps its own.
    const std::vector<int>& list = run.records;
    // A record without a value in the column counts as 0; a negative one becomes a huge index and
    // does too.
    auto valueAt = [&](size_t i) {
        int r = list[i];
        return static_cast<size_t>(r) < column->values.size() ? column->values[static_cast<size_t>(r)] : 0;
    };
    std::vector<double> placeAt(list.size());
    for (size_t i = 0; i < list.size();) {
        size_t end = i + 1;
        while (end < list.size() && valueAt(end) == valueAt(i)) ++end;
        // Equal values at positions 3, 4 and 5 (i = 2, end = 5) all get (3 + 5) / 2 = 4, and the
        // next runner gets 6.
        double mean = (static_cast<double>(i + 1) + static_cast<double>(end)) / 2;
        for (size_t k = i; k < end; ++k) placeAt[k] = end - i > 1 ? mean : static_cast<double>(k + 1);
        i = end;
    }
    // Up to here a member's place is its 1-based position in the list, which makes place - 1 a
    // valid index. The replacement may run only once, because a mean is no longer a position.
    for (std::vector<TeamMember>& members : selection.members) {
        for (TeamMember& member : members) member.place = placeAt[static_cast<size_t>(member.place) - 1];
    }

    PlaceScores s = scoreMembers(selection, S, timeFormatUnit(column->timeFormat));
    const size_t teams = s.score.size();
    const double m = static_cast<double>(list.size());
    // Head to head has no meaning with shared places; a tie breaker names a runner.
    const int b = def.teamTieBreaker > 0 ? def.teamTieBreaker : 0;
    std::vector<int> order(teams);
    for (size_t t = 0; t < teams; ++t) order[t] = static_cast<int>(t);
    if (b > 0) {
        std::vector<double> key(teams);
        for (size_t t = 0; t < teams; ++t) {
            const std::vector<TeamMember>& members = selection.members[t];
            // No shared place exceeds m, so m + 1 puts teams without a b-th runner last.
            key[t] = static_cast<size_t>(b) <= members.size() ? members[static_cast<size_t>(b) - 1].place : m + 1;
        }
        sortTeamsBy(order, key, false);
    }
    // Scores are sums of whole and half numbers, which doubles hold exactly, so equal scores
    // compare as equal.
    sortTeamsBy(order, s.score, false);
    std::vector<double> ranking;
    for (int t : order) ranking.push_back(s.score[static_cast<size_t>(t)]);

    TeamReport report = buildReport(selection, s, order, shownTeamPlaces(ranking, b != 0));
    report.kind = TeamLayoutKind::PointsWithTies;
    report.ageGrade = def.teamScoreAgeGrade;
    report.scorers = S;
    report.counted = D;
    report.eventColumn = column;
    report.timeFormat = column->timeFormat;
    exportScores(run, report, column->timeFormat);
    writeReport(run, report);
}
