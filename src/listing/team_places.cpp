// Team places beside each runner (TEAM PLACE blocks): the runner's place among the counted
// runners of complete teams, its team's score and its team's rank, and the runners who
// advance to a next round as members of the best teams or as the best other individuals.

#include "listing/team_selection.h"

#include "listing/key_copies.h"
#include "listing/listing_def.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <cctype>
#include <climits>
#include <string_view>
#include <unordered_map>

namespace {

// Works out team standings for a list of records and stores them in the block, in vectors parallel
// to that list. Teams are numbered from 1 by first appearance, and 0 means no team, so slot 0 of
// the per-team vectors is unused. The passes build on each other: keys give team numbers, finisher
// counts set the marks, unmarked runners take places, and places give scores and ranks.
// Advancement comes last because it reads both the marks and the ranking.
constexpr int kExcluded = -1;   // no team: DQ, blank, unattached or incomplete
constexpr int kOverLimit = -2;  // beyond the team's D counted runners: no place, no displacement

// What one team gathers while places are handed out. The key stays INT_MAX when the team has no
// runner at the tie-breaking position, which sorts it last among equal scores.
struct BlockTeam {
    long long score = 0;
    bool scored = false;
    int key = INT_MAX;
    std::vector<TeamMember> scorers;
    int rank = 0;
};

}  // namespace

void team_places(const std::vector<int>& records, int finishers, TeamScoreSpec& block, int tieBreaker,
                 const FieldDef* dqField) {
    const size_t n = records.size();
    const int S = block.scoreCount;
    const int D = block.displace;
    std::vector<int> team(n, 0), mark(n, 0);
    std::vector<char> disqualified(n, 0);
    int teams = 0;
    {
        // The map's keys are views into the key memory, so the map lives in the same scope as the
        // copies and is destroyed before them.
        KeyCopies copies;
        const SearchArea* area = copies.of(block.area);
        const SearchArea* dq = copies.of(dqField ? dqField->searchArea : nullptr);
        std::unordered_map<std::string_view, int> numbers;
        numbers.reserve(n / 4 + 1);
        for (size_t i = 0; i < n; ++i) {
            int r = records[i];
            // Set before the team checks, because advancement needs it for runners without a team
            // too. Any non-blank first character disqualifies.
            disqualified[i] = dq && r >= 0 && r < dq->capacity() && *dq->key(r) != ' ';
            if (!area || r < 0 || r >= area->capacity()) {
                mark[i] = kExcluded;
                continue;
            }
            std::string_view key(area->key(r), static_cast<size_t>(area->searchLength));
            if (disqualified[i] || isBlankKey(key.data(), area->searchLength) || unattachedTeamKey(key)) {
                mark[i] = kExcluded;
                continue;
            }
            // Keys A, B, A give the numbers 1, 2, 1; excluded runners use up no number.
            auto [it, added] = numbers.try_emplace(key, teams + 1);
            if (added) ++teams;
            team[i] = it->second;
        }
    }

    // Among the finishers: a team's runners after its first D neither place nor displace, and
    // a team with fewer than S finishers is incomplete.
    std::vector<int> finishing(static_cast<size_t>(teams) + 1, 0);
    // Records from index f on count towards neither S nor D; a negative finishers is taken as 0.
    const size_t f = std::min(n, static_cast<size_t>(std::max(finishers, 0)));
    for (size_t i = 0; i < f; ++i) {
        if (mark[i] != 0) continue;
        // Counts first, then compares: with D = 7 the seventh runner is kept and the eighth
        // marked.
        if (++finishing[static_cast<size_t>(team[i])] > D) mark[i] = kOverLimit;
    }
    for (size_t i = 0; i < n; ++i) {
        // Overrides kOverLimit as well. The team number stays set, so later passes must check the
        // mark too.
        if (team[i] && finishing[static_cast<size_t>(team[i])] < S) mark[i] = kExcluded;
    }

    // Places among the runners that keep their team numbers.
    std::vector<BlockTeam> blockTeams(static_cast<size_t>(teams) + 1);
    std::vector<int> places(n, 0);
    std::vector<int> taken(static_cast<size_t>(teams) + 1, 0);
    int place = 0;
    // A runner after the first S still uses up a place, and that is the displacement. With S = 2,
    // D = 3 and finish order A A A B B A B, A takes 1, 2, 3 and scores 3, the fourth A takes none,
    // and B takes 4, 5, 6 and scores 9.
    for (size_t i = 0; i < n; ++i) {
        if (mark[i] != 0 || !team[i]) continue;
        places[i] = ++place;
        BlockTeam& t = blockTeams[static_cast<size_t>(team[i])];
        int k = ++taken[static_cast<size_t>(team[i])];
        if (k <= S) {
            t.score += place;
            t.scored = true;
            t.scorers.push_back(TeamMember{records[i], 0, static_cast<double>(place)});
        }
        // k starts at 1, so a tieBreaker of 0 or -1 matches nobody.
        if (k == tieBreaker) t.key = place;
    }
    // Teams without a score keep LLONG_MAX and sort last.
    std::vector<long long> score(static_cast<size_t>(teams) + 1, LLONG_MAX);
    std::vector<int> key(static_cast<size_t>(teams) + 1, INT_MAX);
    for (int t = 1; t <= teams; ++t) {
        if (blockTeams[static_cast<size_t>(t)].scored)
            score[static_cast<size_t>(t)] = blockTeams[static_cast<size_t>(t)].score;
        key[static_cast<size_t>(t)] = blockTeams[static_cast<size_t>(t)].key;
    }

    // Sorts by tie breaker first and score second, so the key decides only between equal scores.
    auto ranking = [&](bool headToHead) {
        std::vector<int> order;
        for (int t = 1; t <= teams; ++t) order.push_back(t);
        if (tieBreaker > 0) sortTeamsBy(order, key, false);
        sortTeamsBy(order, score, false);
        if (headToHead && tieBreaker == -1) {
            orderHeadToHead(
                order,
                [&](int a, int b) {
                    // Unscored teams are all equal at LLONG_MAX but have no scorers to compare.
                    return score[static_cast<size_t>(a)] == score[static_cast<size_t>(b)] &&
                           score[static_cast<size_t>(a)] != LLONG_MAX;
                },
                [&](int a, int b) {
                    return laterTeamWinsHeadToHead(blockTeams[static_cast<size_t>(a)].scorers,
                                                   blockTeams[static_cast<size_t>(b)].scorers, S);
                });
        }
        return order;
    };
    std::vector<int> order = ranking(true);
    // Ranks are consecutive, even for teams that stay tied.
    for (size_t i = 0; i < order.size(); ++i) blockTeams[static_cast<size_t>(order[i])].rank = static_cast<int>(i) + 1;

    block.teamPlaces.assign(n, 0);
    block.teamScores.assign(n, 0);
    block.teamPositions.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        block.teamPlaces[i] = places[i];
        // A runner over the limit has place 0 but still shows the team's score and rank.
        if (mark[i] == kExcluded || !team[i]) continue;
        long long s = score[static_cast<size_t>(team[i])];
        block.teamScores[i] = s == LLONG_MAX ? INT_MAX : static_cast<int>(s);
        block.teamPositions[i] = blockTeams[static_cast<size_t>(team[i])].rank;
    }

    // Left empty when no advancement is asked for.
    block.teamMarks.clear();
    if (!block.advanceTeams && !block.advanceIndividuals && !block.advanceAny) return;
    // Advancement: the best teams by tie breaker and score (without head to head), then the
    // best other individuals. A disqualified runner never advances.
    block.teamMarks.assign(n, ' ');
    std::vector<int> plain = ranking(false);
    std::vector<char> advancing(static_cast<size_t>(teams) + 1, 0);
    for (size_t i = 0; i < plain.size() && static_cast<int>(i) < block.advanceTeams; ++i)
        advancing[static_cast<size_t>(plain[i])] = 1;
    for (size_t i = 0; i < n; ++i) {
        // Runners beyond D do not advance with their team, though they may still qualify below.
        if (mark[i] == 0 && team[i] && advancing[static_cast<size_t>(team[i])]) block.teamMarks[i] = 't';
    }
    if (block.advanceIndividuals > 0) {
        const bool anyMark = block.advanceMaximum < 0;
        // advanceMaximum bounds how far down the list to look, and 0 means no bound. Both 20 and
        // -20 look at the first 20 records, but the negative form also admits runners over their
        // team's limit. Unattached runners qualify either way.
        size_t limit = block.advanceMaximum == 0
                           ? n
                           : std::min(n, static_cast<size_t>(block.advanceMaximum < 0
                                                                 ? -static_cast<long long>(block.advanceMaximum)
                                                                 : block.advanceMaximum));
        int marked = 0;
        for (size_t i = 0; i < limit && marked < block.advanceIndividuals; ++i) {
            if (block.teamMarks[i] != ' ' || disqualified[i] || (!anyMark && mark[i] == kOverLimit)) continue;
            block.teamMarks[i] = 'i';
            ++marked;
        }
    } else if (block.advanceAny > 0) {
        // Here the number is a depth in the list, not a count of marks: with 8, runners among the
        // first eight who already have a 't' or are disqualified are not replaced by later ones.
        size_t limit = std::min(n, static_cast<size_t>(block.advanceAny));
        for (size_t i = 0; i < limit; ++i) {
            if (block.teamMarks[i] == ' ' && !disqualified[i]) block.teamMarks[i] = 'i';
        }
    }
}
