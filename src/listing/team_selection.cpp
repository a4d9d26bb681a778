/*
 * Turns a sorted list of runners into numbered teams with member tables. Every list position gets
 * a team number, 0 meaning no team, and each step of select sets more positions to 0: missing or
 * excluded keys, teams that are too small, then category limits. List order is taken as finishing
 * order throughout, so "first" and "best" mean the lowest position. At the end the teams are
 * renumbered, the list is shortened if the rules say so, and members and teamAt describe the
 * result.
 */
#include "listing/team_selection.h"

#include "core/fixed_text.h"
#include "listing/key_copies.h"
#include "listing/listing_def.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/search_area.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Only the key is upper-cased, so the prefix must be given in capitals.
bool beginsNoCase(std::string_view key, std::string_view prefix) {
    if (key.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(key[i])) != prefix[i]) return false;
    }
    return true;
}

// Compares exactly length bytes and doesn't stop at a NUL, so both sides must hold that many.
bool equalNoCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

// The blank in "UNA " keeps a team such as "Unalaska" from counting as unattached.
bool unattachedTeamKey(std::string_view key) { return beginsNoCase(key, "UNA ") || beginsNoCase(key, "UNATTACHED"); }

std::string mixedTeamMessage(int scorers, int counted) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "In mixed-team scoring, the number of displacers\nmust equal the number of scorers. You have %d\n"
                  "scorers and %d displacers. We have set them to\nbe the same.",
                  scorers, counted);
    return text;
}

// The pointer is borrowed; the definition keeps ownership of the column.
ListingField* teamEventColumn(const ListingDef& def) {
    for (size_t i = 1; i < def.fields.size(); ++i) {
        if (def.fields[i]->event) return def.fields[i].get();
    }
    return nullptr;
}

// Compares the teams runner by runner over the first count slots, a missing runner ranking behind
// any real place. Places 1, 5, 9 against 2, 4, 6 give the later team two wins to one, so it goes
// ahead. An even split returns false and leaves the order as it was.
bool laterTeamWinsHeadToHead(const std::vector<TeamMember>& earlier, const std::vector<TeamMember>& later, int count) {
    int earlierWins = 0, laterWins = 0;
    for (int k = 0; k < count; ++k) {
        size_t i = static_cast<size_t>(k);
        double a = i < earlier.size() ? earlier[i].place : 1e300;
        double b = i < later.size() ? later[i].place : 1e300;
        if (a < b) ++earlierWins;
        else ++laterWins;
    }
    return laterWins > earlierWins;
}

TeamSelection::TeamSelection(const ListingDef& def, const TeamSelectionRules& rules, int scorers, int counted)
    : def_(def), rules_(rules), scorers_(scorers), counted_(counted) {}

// Both list and the results may change: with leaveList the caller's list is shortened in place.
// Incomplete runners are appended to what the object already holds, so each selection needs a
// fresh object.
void TeamSelection::select(std::vector<int>& list, const std::vector<int>& values) {
    const size_t n = list.size();
    std::vector<int> team(n, 0);
    const size_t ruleCount = def_.categoryFieldArea ? def_.categories.size() : 0;
    // matches[rule * n + i]: the runner at position i is of the rule's category.
    std::vector<char> matches(ruleCount * n, 0);
    int teams = 0;
    {
        // The map below keys on views into the key areas rather than on copies of the text, so it
        // must not outlive them. The block ends both, the map first.
        KeyCopies copies;
        const SearchArea* area = copies.of(def_.teamFieldArea);
        const SearchArea* dq =
            copies.of(rules_.excludeDqAndUnattached && def_.dqField ? def_.dqField->searchArea : nullptr);
        const SearchArea* category = copies.of(def_.categoryFieldArea);
        const int length = area->searchLength;
        std::vector<std::string> categoryValues;
        for (size_t k = 0; k < ruleCount; ++k) {
            // Category names are brought to the full key width, since the comparison covers every
            // byte of the field.
            std::string padded(static_cast<size_t>(std::max(category->searchLength, 0)), ' ');
            copyToField(padded.data(), def_.categories[k].name, category->searchLength);
            categoryValues.push_back(padded.substr(0, static_cast<size_t>(category->searchLength)));
        }
        std::unordered_map<std::string_view, int> numbers;
        numbers.reserve(n / 4 + 1);
        for (size_t i = 0; i < n; ++i) {
            int r = list[i];
            // A runner passed over here or by the next tests keeps team 0 but stays in the list
            // for now, so the positions of the others don't shift.
            if (r < 0 || r >= area->capacity()) continue;
            std::string_view key(area->key(r), static_cast<size_t>(length));
            if (isBlankKey(key.data(), length)) continue;
            if (rules_.excludeDqAndUnattached) {
                if (dq && r < dq->capacity() && *dq->key(r) != ' ') continue;
                if (unattachedTeamKey(key)) continue;
            }
            // Numbers follow first appearance: keys A, B, A give 1, 2, 1. The key is compared byte
            // for byte, so unlike categories, team names differing in case are different teams.
            auto [it, added] = numbers.try_emplace(key, teams + 1);
            if (added) ++teams;
            team[i] = it->second;
            for (size_t k = 0; k < ruleCount; ++k) {
                if (r < category->capacity() &&
                    equalNoCase(category->key(r), categoryValues[k].data(), categoryValues[k].size()))
                    matches[k * n + i] = 1;
            }
        }
    }

    // Slot 0 collects the runners without a team, which lets the counting loop do without a test.
    std::vector<int> count(static_cast<size_t>(teams) + 1, 0);
    auto countRunners = [&] {
        std::fill(count.begin(), count.end(), 0);
        for (int t : team) ++count[static_cast<size_t>(t)];
    };
    // Works from the last countRunners result, so a recount has to come first whenever runners
    // have been removed.
    auto dropTeamsBelow = [&](int least) {
        for (int& t : team) {
            if (t && count[static_cast<size_t>(t)] < least) t = 0;
        }
    };

    // Complete teams.
    countRunners();
    if (rules_.listIncomplete) {
        // Has to run before the small teams are dropped, as dropping them erases the numbers
        // recorded here. The stable sort then groups the runners by team and keeps their finishing
        // order inside each group.
        for (size_t i = 0; i < n; ++i) {
            int t = team[i];
            if (t && count[static_cast<size_t>(t)] < scorers_) incomplete.emplace_back(list[i], t);
        }
        std::stable_sort(incomplete.begin(), incomplete.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (size_t i = 0; i < incomplete.size(); ++i) {
            if (i == 0 || incomplete[i].second != incomplete[i - 1].second) ++incompleteTeams;
        }
    }
    dropTeamsBelow(scorers_);

    // Mixed teams.
    if (ruleCount) {
        // K marks a runner needed to meet a minimum, R one to be removed, and a blank one with no
        // special role.
        std::vector<char> mark(n, ' ');
        for (size_t k = 0; k < ruleCount; ++k) {
            const CategoryRange& rule = def_.categories[k];
            const char* match = matches.data() + k * n;
            if (rule.minimum > 0) {
                std::vector<int> inCategory(count.size(), 0);
                for (size_t i = 0; i < n; ++i) {
                    // Only the first runners up to the minimum become required: with a minimum of
                    // 2 and matches at positions 3, 7 and 9, those at 3 and 7 get K. A team short
                    // of the minimum is dropped as a whole.
                    if (team[i] && match[i] && ++inCategory[static_cast<size_t>(team[i])] <= rule.minimum)
                        mark[i] = 'K';
                }
                for (int& t : team) {
                    if (t && inCategory[static_cast<size_t>(t)] < rule.minimum) t = 0;
                }
            }
            if (rule.maximum > 0) {
                std::vector<int> inCategory(count.size(), 0);
                for (size_t i = 0; i < n; ++i) {
                    if (team[i] && match[i] && ++inCategory[static_cast<size_t>(team[i])] > rule.maximum) mark[i] = 'R';
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            // Surplus runners leave before the positions are collected, so they don't take up
            // scoring slots in the next step.
            if (mark[i] == 'R') team[i] = 0;
        }
        // A team's first S runners must hold its required runners: the runners after its
        // last required one leave, and so do its slowest other runners before it.
        std::vector<std::vector<size_t>> positions(static_cast<size_t>(teams) + 1);
        for (size_t i = 0; i < n; ++i) {
            if (team[i]) positions[static_cast<size_t>(team[i])].push_back(i);
        }
        for (const std::vector<size_t>& p : positions) {
            size_t last = 0;
            for (size_t q = 0; q < p.size(); ++q) {
                if (mark[p[q]] == 'K') last = q;
            }
            // If the last required runner is already among the first S, nothing needs to move.
            if (scorers_ < 0 || last < static_cast<size_t>(scorers_)) continue;
            for (size_t q = last + 1; q < p.size(); ++q) mark[p[q]] = 'R';
            // With S of 5 and the last required runner seventh, last is 6 and two runners have to
            // go. The search runs backwards from the one before it and takes only unmarked
            // runners, so the slowest go first and the required ones stay.
            size_t toRemove = last + 1 - static_cast<size_t>(scorers_);
            for (size_t q = last; q-- > 1 && toRemove > 0;) {
                if (mark[p[q]] == ' ') {
                    mark[p[q]] = 'R';
                    --toRemove;
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            if (mark[i] == 'R') team[i] = 0;
        }
    }

    // Counted runners: the first D of each team.
    std::vector<char> counts(n, 0);
    {
        std::vector<int> taken(count.size(), 0);
        for (size_t i = 0; i < n; ++i) {
            int t = team[i];
            if (!t) continue;
            // The tally also goes up for runners past the limit, so with D of 7 a team's eighth
            // and later runners don't count unless every runner does.
            if (rules_.everyRunnerCounts || taken[static_cast<size_t>(t)] < counted_) counts[i] = 1;
            ++taken[static_cast<size_t>(t)];
        }
    }
    // The category rules may have cut a complete team below S, so sizes are checked again. Runners
    // dropped now keep their counts flag, which is why the member tables test the team number as
    // well.
    countRunners();
    dropTeamsBelow(scorers_);
    if (rules_.leaveList) {
        for (size_t i = 0; i < n; ++i) {
            if (!counts[i]) team[i] = 0;
        }
    }

    // Renumbering by best runners; runners without a team leave the list or keep their place.
    std::vector<int> renumbered(count.size(), 0);
    teamCount = 0;
    for (int& t : team) {
        if (!t) continue;
        // Closes the gaps left by dropped teams, in order of each team's best remaining runner: 2,
        // 5, 2, 3 becomes 1, 2, 1, 3.
        int& number = renumbered[static_cast<size_t>(t)];
        if (!number) number = ++teamCount;
        t = number;
    }
    if (rules_.leaveList) {
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!team[i]) continue;
            // The write position never passes the read position, so compacting in place loses
            // nothing. The three arrays move together to stay aligned by position.
            list[kept] = list[i];
            team[kept] = team[i];
            counts[kept] = counts[i];
            ++kept;
        }
        list.resize(kept);
        team.resize(kept);
        counts.resize(kept);
    }

    // Member tables.
    members.assign(static_cast<size_t>(teamCount), {});
    for (size_t i = 0; i < list.size(); ++i) {
        if (!team[i] || !counts[i]) continue;
        int r = list[i];
        int value = r >= 0 && static_cast<size_t>(r) < values.size() ? values[static_cast<size_t>(r)] : 0;
        // The place is the position in the final list. If two runners without a team stood ahead
        // of someone at index 6, the place is 5 after they have left the list and 7 if they stay.
        // The value is looked up by record number, with 0 for a record beyond the table.
        members[static_cast<size_t>(team[i] - 1)].push_back(TeamMember{r, value, static_cast<double>(i + 1)});
    }
    teamAt = std::move(team);
}
