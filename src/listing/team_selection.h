#pragma once
// The selection of teams that the scoring kinds share: which runners are left out, team
// numbers in the order of each team's best runner, complete and incomplete teams, the
// category rules of mixed teams, the runners that count, and the member tables. Also the
// orders of teams: stable sorts by a key and the head-to-head comparison of tied teams.

#include "listing/team_scoring.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TeamMember {
    int record = -1;
    // The runner's event value (a time in hundredths or an age grade in hundredths of a per
    // cent), or its points in a points field.
    int value = 0;
    // The runner's place among the runners that take places (shared places are means).
    double place = 0;
};

struct TeamSelectionRules {
    // DQ FIELD filled, and team keys beginning with "UNA " or "UNATTACHED", leave the teams.
    bool excludeDqAndUnattached = false;
    // Runners that do not count leave the list, so the places of later runners close up;
    // otherwise they keep their list positions without a team.
    bool leaveList = false;
    // The runners of incomplete teams are kept aside for the list of incomplete teams.
    bool listIncomplete = false;
    // Every runner of a team is a member (otherwise only its first D).
    bool everyRunnerCounts = false;
};

class TeamSelection {
public:
    TeamSelection(const ListingDef& def, const TeamSelectionRules& rules, int scorers, int counted);

    // Runs the selection over the list (which it reduces when runners leave it). values are
    // the runners' values by record number.
    void select(std::vector<int>& list, const std::vector<int>& values);

    // Teams 1 to teamCount, numbered by their best runners; members[t - 1] in list order.
    int teamCount = 0;
    std::vector<std::vector<TeamMember>> members;
    // Per list position: the runner's team number, 0 for none.
    std::vector<int> teamAt;
    // Runners of incomplete teams: (record, team number) by team number, then list order.
    std::vector<std::pair<int, int>> incomplete;
    int incompleteTeams = 0;

private:
    const ListingDef& def_;
    TeamSelectionRules rules_;
    int scorers_;
    int counted_;
};

// Whether a team key stands for runners without a team: it begins with "UNA " or
// "UNATTACHED" in any case.
bool unattachedTeamKey(std::string_view key);

// The message of mixed-team scoring when it sets the counted runners to the scorers.
std::string mixedTeamMessage(int scorers, int counted);

// Sorts the order (team indexes) stably by their keys.
template <typename Key>
void sortTeamsBy(std::vector<int>& order, const std::vector<Key>& keys, bool descending) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return descending ? keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)]
                          : keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
    });
}

// Head to head among teams of equal score: a team that beats the team before it at more of
// the compared positions takes its place. laterWins(earlier, later) says whether to swap.
// Pairs before a swap keep their teams, so after a swap only the pair before it can be out
// of order: the walk steps back one pair instead of starting again from the first (the same
// result in quadratic rather than cubic time). Each swap settles one out-of-order pair, so
// the walk ends even when the comparisons go round in a circle.
template <typename Tied, typename LaterWins>
void orderHeadToHead(std::vector<int>& order, Tied tied, LaterWins laterWins) {
    size_t i = 1;
    while (i < order.size()) {
        int earlier = order[i - 1], later = order[i];
        if (tied(earlier, later) && laterWins(earlier, later)) {
            std::swap(order[i - 1], order[i]);
            if (i > 1) --i;
        } else {
            ++i;
        }
    }
}

// Positions where the earlier team's member has the lower place, against the other
// positions, over the first `count` members of each.
bool laterTeamWinsHeadToHead(const std::vector<TeamMember>& earlier, const std::vector<TeamMember>& later, int count);

// The places shown for teams in finishing order: with a tie breaker each team's position + 1;
// without one, teams equal in their ranking value share the better place (1, 1, 3).
template <typename Value>
std::vector<int> shownTeamPlaces(const std::vector<Value>& rankingValues, bool tieBreaker) {
    std::vector<int> places(rankingValues.size(), 0);
    for (size_t i = 0; i < rankingValues.size(); ++i) {
        bool shared = !tieBreaker && i > 0 && rankingValues[i] == rankingValues[i - 1];
        places[i] = shared ? places[i - 1] : static_cast<int>(i) + 1;
    }
    return places;
}
