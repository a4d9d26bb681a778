// Relay teams (TEAM RELAY): every event column is a leg, the first one the team's zero point.
// A team's time at a leg is the earliest time any of its members recorded there; teams rank
// by the legs they completed and then by their time at the last one, penalties added from a
// PENALTY EVENT column. The report is one block per team with its legs, or JSON segments.

#include "listing/team_reports.h"

#include "core/time_formats.h"
#include "listing/key_copies.h"
#include "listing/listing_def.h"
#include "listing/listing_host.h"
#include "listing/listing_results.h"
#include "listing/prt_ctl.h"
#include "racedb/event_results.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/record_store.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"

#include <climits>
#include <string_view>
#include <unordered_map>

namespace {

// One leg of one team: the member who set the leg's time (-1 for none), the split and the
// time from the team's zero point, in hundredths.
struct RelayLeg {
    int record = -1;
    int split = 0;
    // The raw column time while buildTeams() collects, counted from the zero point once rank() has
    // run. On later legs 0 means no time.
    int time = 0;
    void set(int r, int s, int t) {
        record = r;
        split = s;
        time = t;
    }
    void clear() { set(-1, 0, 0); }
};

// One team, created for the first listed record that carries its key. firstRecord also supplies
// the team name when a leg has no runner.
struct RelayTeam {
    int firstRecord = -1;
    std::vector<RelayLeg> legs;
    long long penalty = 0;
    long long total = 0;
    // Counts the legs after the first that have a time, gaps included, and is reset to 0 when a
    // required lap count is missed. It can therefore differ from shownLegs(), which stops at the
    // first gap.
    int laps = 0;
    long long rankTime = 0;
    // Legs from the first with a time, up to the first without.
    int shownLegs() const {
        // Starts at leg 1 because leg 0 is the zero point and has time 0 after rank(). Times 0,
        // 500, 900, 0 give 2.
        int c = 0;
        while (static_cast<size_t>(c) + 1 < legs.size() && legs[static_cast<size_t>(c) + 1].time != 0) ++c;
        return c;
    }
};

// Builds and prints one relay report. score() fixes the order: gatherColumns() sets the leg count
// that buildTeams() sizes each team by, and rank() must turn raw times into team times before
// either writer reads them.
class RelayReport {
public:
    RelayReport(TeamRun& run) : run_(run), text_(run), def_(run.def) {}
    void score();

private:
    bool gatherColumns();
    void buildTeams();
    void rank();
    void writeText();
    void writeJson();
    void teamBlock(const RelayTeam& team, int position);
    void relay_member_fields(int record);
    void timeOrNone(long long value);
    std::string teamName(const RelayTeam& team, int leg);

    TeamRun& run_;
    TeamText text_;
    // Not just read: gatherColumns() and rank() change the values of its event columns.
    ListingDef& def_;
    std::vector<ListingField*> legColumns_;
    ListingField* penaltyColumn_ = nullptr;
    std::vector<const ListingField*> leadingColumns_;  // the columns before the first event column
    // Counts event columns other than penalties, also those after the penalty column, which
    // legColumns_ leaves out. A team's legs are therefore never fewer than legColumns_, and loops
    // bounded by legColumns_ can index both.
    int legCount_ = 0;
    int longestName_ = 0;
    int requiredLaps_ = 0;
    int format_ = 3;
    // The format for the next time printed. teamBlock() moves it along with the leg columns, so
    // the penalty and fastest lines use the format of the last leg visited.
    int currentFormat_ = 3;
    // Starts at 6, the width of the "  %3d " leg number in teamBlock(); each leading column adds
    // its width and one blank.
    int runningWidth_ = 6;
    std::vector<RelayTeam> teams_;
    // Indexes into teams_ in ranking order; teams_ itself stays in the order of first listing.
    std::vector<int> order_;
};

void RelayReport::score() {
    // An empty listing still gets its page header, and no warning.
    if (run_.records.empty()) {
        text_.pageHeader(true);
        return;
    }
    if (!gatherColumns()) {
        run_.host.warning("No event specified for team relay scoring");
        return;
    }
    writeTeamJsonMetadata(run_);
    buildTeams();
    rank();
    if (run_.prt.json) writeJson();
    else writeText();
}

bool RelayReport::gatherColumns() {
    // The field count stands for "no event column found yet".
    size_t firstEvent = def_.fields.size();
    for (size_t i = 1; i < def_.fields.size(); ++i) {
        ListingField& c = *def_.fields[i];
        if (c.numberOfLaps) requiredLaps_ = c.numberOfLaps;
        if (!c.event) continue;
        if (firstEvent == def_.fields.size()) firstEvent = i;
        // INT_MAX entries become 0, the one value the later steps treat as no time. Left in place,
        // they would be taken as real times by buildTeams().
        for (int& v : c.values) {
            if (v == INT_MAX) v = 0;
        }
        longestName_ = std::max(longestName_, static_cast<int>(c.event->name.size()) + 1);
        format_ = c.timeFormat;
        if (c.penalty) {
            // The first penalty column is the one used; a further one still affects the name width
            // and the format.
            if (!penaltyColumn_) penaltyColumn_ = &c;
            continue;
        }
        ++legCount_;
        if (!penaltyColumn_) legColumns_.push_back(&c);
    }
    currentFormat_ = format_;
    for (size_t i = 1; i < firstEvent; ++i) {
        leadingColumns_.push_back(def_.fields[i].get());
        runningWidth_ += def_.fields[i]->columnWidth + 1;
    }
    return legCount_ > 0;
}

// Works in two passes. The listed records decide which teams exist; then the whole database
// supplies the times, so a member who isn't listed still counts for a listed team. At the end
// run_.records holds one record per team.
void RelayReport::buildTeams() {
    std::vector<int>& list = run_.records;
    KeyCopies copies;
    const SearchArea* area = copies.of(def_.teamFieldArea);
    const int length = area->searchLength;
    // The views don't own their text, so the key area must stay in place and unchanged while this
    // map is used.
    std::unordered_map<std::string_view, int> numbers;
    for (int r : list) {
        // Records without a team key form no team, otherwise they would all be grouped under the
        // blank key.
        if (r < 0 || r >= area->capacity() || isBlankKey(area->key(r), length)) continue;
        // The size of teams_ before the push is the index the new team will get, so the map and
        // teams_ stay in step.
        auto [it, added] = numbers.try_emplace(std::string_view(area->key(r), static_cast<size_t>(length)),
                                               static_cast<int>(teams_.size()));
        if (!added) continue;
        RelayTeam team;
        team.firstRecord = r;
        team.legs.assign(static_cast<size_t>(legCount_), RelayLeg{});
        teams_.push_back(std::move(team));
    }
    // One pass over the database: each record's team by its key, each leg's earliest time.
    int count = 0, live = 0;
    // If the count fails, the second pass is skipped and the teams keep empty legs.
    if (recordStore().count(count, live) != RecordStatus::Ok) count = 0;
    const int records = std::min(count, area->capacity());
    for (int r = 0; r < records; ++r) {
        auto it = numbers.find(std::string_view(area->key(r), static_cast<size_t>(length)));
        if (it == numbers.end()) continue;
        RelayTeam& team = teams_[static_cast<size_t>(it->second)];
        for (size_t k = 0; k < legColumns_.size(); ++k) {
            const std::vector<int>& values = legColumns_[k]->values;
            int v = static_cast<size_t>(r) < values.size() ? values[static_cast<size_t>(r)] : 0;
            RelayLeg& leg = team.legs[k];
            // The test on leg.record lets the first time in, since an empty leg holds time 0.
            // Times 5200, 4900, 4900 leave 4900 with the first of the two equal records. rank()
            // fills in the split.
            if (v != 0 && (leg.record < 0 || v < leg.time)) leg.set(r, 0, v);
        }
    }
    list.clear();
    for (const RelayTeam& team : teams_) list.push_back(team.firstRecord);
}

void RelayReport::rank() {
    for (RelayTeam& team : teams_) {
        std::vector<RelayLeg>& legs = team.legs;
        // Copied before the loop, because the loop's first step turns the first leg's own time
        // into 0.
        const int zero = legs.front().time;
        for (RelayLeg& leg : legs) {
            if (leg.time == 0) break;
            leg.time -= zero;
        }
        // Needs the shifted times: raw 1000, 4000, 7500 become 0, 3000, 6500, with splits 3000 and
        // 3500.
        for (size_t k = 1; k < legs.size(); ++k) {
            if (legs[k].time != 0) legs[k].split = legs[k].time - legs[k - 1].time;
        }
        if (penaltyColumn_) {
            // A member's penalty counts once, however many legs the member ran.
            for (const RelayLeg& leg : legs) {
                if (leg.record < 0 || static_cast<size_t>(leg.record) >= penaltyColumn_->values.size()) continue;
                // A reference on purpose: clearing the entry is what stops a second leg by the
                // same member from adding it again. It also empties the listing's column, so a
                // second rank() would find no penalties.
                int& value = penaltyColumn_->values[static_cast<size_t>(leg.record)];
                team.penalty += value;
                value = 0;
            }
            team.total = legs.back().time + team.penalty;
        }
        long long last = 0;
        team.laps = 0;
        for (size_t k = 1; k < legs.size(); ++k) {
            if (legs[k].time == 0) continue;
            ++team.laps;
            last = legs[k].time;
        }
        // A team with any other lap count stays in the list but is ranked as having no laps.
        if (requiredLaps_ && team.laps != requiredLaps_) {
            team.laps = 0;
            last = 0;
        }
        team.rankTime = last + (penaltyColumn_ ? team.penalty : 0);
    }
    order_.resize(teams_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    // Both are indexed by team number, like teams_, not by rank.
    std::vector<long long> rankTimes, laps;
    for (const RelayTeam& team : teams_) {
        rankTimes.push_back(team.rankTime);
        laps.push_back(team.laps);
    }
    // Time is sorted first and laps second, so laps decide and time breaks ties. This relies on
    // sortTeamsBy() keeping equal entries in order. With A 3 laps in 900, B 3 in 850 and C 2 in
    // 500, the order goes from C, B, A to B, A, C.
    sortTeamsBy(order_, rankTimes, false);
    sortTeamsBy(order_, laps, true);
}

// Takes the name from the member who set this leg, or from firstRecord if nobody did. It makes
// that record the current one in text_, so callers must read again before printing another
// member's fields.
std::string RelayReport::teamName(const RelayTeam& team, int leg) {
    int record = team.legs[static_cast<size_t>(leg)].record;
    text_.readRecord(record >= 0 ? record : team.firstRecord);
    return text_.teamName();
}

// Prints a negative value as 0 unless the listing asks for negative times. Uses currentFormat_,
// which must be set beforehand.
void RelayReport::timeOrNone(long long value) {
    text_.time(value < 0 && !def_.showNegativeTimes ? 0 : static_cast<int>(value), currentFormat_);
}

void RelayReport::relay_member_fields(int record) {
    text_.readRecord(record);
    int pad = 0;
    for (const ListingField* column : recordFieldColumns(def_)) {
        std::string value = TeamText::columnText(*column);
        const int width = column->columnWidth;
        // A squeezed column prints without its trailing blanks and saves the unused width in pad.
        // The next ordinary column adds it after its text so that later columns line up: "Ann" in
        // 10 leaves 7, then "Smith" in 12 is followed by 14 blanks, 22 characters in all.
        if (column->squeeze) {
            std::string shown = trimmedRight(value);
            text_.put(shown);
            text_.put(column->trailingText);
            pad += width - static_cast<int>(shown.size());
        } else if (pad > 0) {
            std::string shown = trimmedRight(value);
            text_.put(shown);
            text_.put(column->trailingText);
            text_.blanks(width + pad - static_cast<int>(shown.size()));
            pad = 0;
        } else {
            text_.padded(value, width);
            text_.put(column->trailingText);
        }
    }
}

void RelayReport::writeText() {
    text_.htmlOpen();
    const int teams = static_cast<int>(order_.size());
    // Without a page size everything goes on one page; the minimum of 1 avoids dividing by zero
    // when there are no teams.
    const int perPage = def_.recordsPerPage > 0 ? def_.recordsPerPage : std::max(teams, 1);
    // Rounds up: 25 teams at 10 a page give 24 / 10 + 1 = 3 pages, capped by the listing's
    // lastPage.
    const int lastPage = std::max(std::min((teams - 1) / perPage + 1, def_.recordsPerPage > 0 ? def_.lastPage : 1), 1);
    for (int page = def_.firstPage; page <= lastPage; ++page) {
        text_.pageHeader(true);
        for (int j = (page - 1) * perPage; j < page * perPage && j < teams; ++j) {
            const RelayTeam& team = teams_[static_cast<size_t>(order_[static_cast<size_t>(j)])];
            if (team.shownLegs() == 0) break;
            teamBlock(team, j + 1);
        }
        // The form feed goes between pages, not after the last.
        if (page < lastPage) text_.put("\f\n");
    }
    text_.htmlClose();
}

// Needs a team with at least one shown leg, as writeText() ensures; legs 1 and c are read without
// a check.
void RelayReport::teamBlock(const RelayTeam& team, int position) {
    const int c = team.shownLegs();
    text_.printf("\n%2d. ", position);
    text_.printf("%s ", teamName(team, 1).c_str());
    text_.printf("Laps: %u  ", static_cast<unsigned>(c));
    text_.time(static_cast<int>(penaltyColumn_ ? team.total : team.legs[static_cast<size_t>(c)].time), currentFormat_);
    if (!def_.noSplits) {
        text_.put("\n      ");
        for (const ListingField* column : leadingColumns_) {
            text_.padded(column->header, column->columnWidth);
            text_.put(" ");
        }
        text_.padded("Event", longestName_);
        text_.put("   Split Time\n");
    }
    int fastestSplit = INT_MAX, fastestRecord = -1;
    // Ends at the first leg whose split is 0, as it is for a leg without a time.
    for (size_t k = 1; k < legColumns_.size() && team.legs[k].split != 0; ++k) {
        const RelayLeg& leg = team.legs[k];
        currentFormat_ = legColumns_[k]->timeFormat;
        // Done before the noSplits test so that the fastest line works with the splits hidden. Of
        // equal splits the earlier leg wins.
        if (leg.split < fastestSplit) {
            fastestSplit = leg.split;
            fastestRecord = leg.record;
        }
        if (def_.noSplits) continue;
        text_.printf("  %3d ", static_cast<int>(k));
        if (leg.record >= 0) relay_member_fields(leg.record);
        else text_.blanks(runningWidth_ - 7);
        text_.padded(legColumns_[k]->event->name, longestName_);
        text_.put(" ");
        timeOrNone(leg.split);
        text_.put(" ");
        timeOrNone(leg.time);
        text_.put("\n");
    }
    if (penaltyColumn_ && team.penalty != 0 && !def_.noSplits) {
        text_.blanks(runningWidth_);
        text_.padded("PENALTY", longestName_);
        text_.put(" ");
        text_.time(static_cast<int>(team.penalty), currentFormat_);
        text_.put(" ");
        text_.time(static_cast<int>(team.total), currentFormat_);
        text_.put("\n");
    }
    if (def_.fastestLap && fastestRecord >= 0) {
        FieldDef* first = run_.db.firstSearchField();
        text_.blanks((first ? first->searchLength : 0) + 1);
        relay_member_fields(fastestRecord);
        text_.padded("Fastest", longestName_ + 1);
        text_.time(fastestSplit, currentFormat_);
        text_.put("\n");
    }
}

// Unlike the text report this has no pages and leaves no team out: each ranked team becomes a
// segment, even one without a completed leg.
void RelayReport::writeJson() {
    appendJsonHeaderSegment(run_);
    Json::Value headings(Json::arrayValue);
    headings.append("Place");
    for (const ListingField* column : leadingColumns_) headings.append(column->header);
    headings.append("Event");
    headings.append("Split");
    headings.append("Time");
    for (size_t j = 0; j < order_.size(); ++j) {
        const RelayTeam& team = teams_[static_cast<size_t>(order_[j])];
        const int c = team.shownLegs();
        std::string header = "Team place: " + std::to_string(j + 1) + "\t" + trimmedRight(teamName(team, 0)) +
                             "\tLaps: " + std::to_string(c);
        if (penaltyColumn_) header += "\tPenalty" + format_time(static_cast<int>(team.total), 0);
        else header += "\tTeam Time: " + format_time(team.legs[static_cast<size_t>(c)].time, 0);
        Json::Value segment(Json::objectValue);
        segment["header"] = header;
        segment["columns"] = headings;
        Json::Value rows(Json::arrayValue);
        // Each leg column after the zero point gets a row, also when the team has no time there.
        for (size_t k = 1; k < legColumns_.size(); ++k) {
            const RelayLeg& leg = team.legs[k];
            Json::Value row(Json::arrayValue);
            row.append(static_cast<int>(k));
            if (leg.record >= 0) text_.readRecord(leg.record);
            for (const ListingField* column : leadingColumns_) {
                // With no runner, text_ still holds the record read before, so a blank is written
                // instead. It also keeps the cells in step with the headings.
                if (leg.record >= 0 && column->value && column->dataField)
                    row.append(trimmedRight(TeamText::columnText(*column)));
                else row.append(" ");
            }
            row.append(legColumns_[k]->event->name);
            row.append(format_time(leg.split, 0));
            row.append(format_time(leg.time, 0));
            rows.append(row);
        }
        segment["rows"] = rows;
        if (team.penalty != 0) {
            Json::Value penalty(Json::arrayValue);
            penalty.append("PENALTY");
            penalty.append(format_time(static_cast<int>(team.penalty), 0));
            penalty.append(format_time(static_cast<int>(team.total), 0));
            segment["penalty"] = penalty;
        }
        run_.results.segments.append(segment);
    }
}

}  // namespace

// Once teams have been built, run.records is left with one record per team, in order of first
// listing and not of rank.
void team_score_relay(TeamRun& run) {
    RelayReport report(run);
    report.score();
}
