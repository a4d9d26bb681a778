// Statements that attach places, points, paces, rates and other computed values to the
// columns, totals over the columns, division places and the team scoring set-up.

#include "listing/header_interpreter.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using HI = HeaderInterpreter;

// Both directions of the conversion use this factor: pace and rate divide by it to hold miles,
// while PERFORMANCE FACTOR multiplies by it to hold kilometres.
constexpr double kKilometresPerMile = 1.609344;

// A distance text: a number, with a 'K' marking kilometres. False when unreadable.
bool readDistance(std::string text, double& number, bool& kilometres) {
    // The by-value copy is upper-cased so that 'k' and 'K' mark kilometres alike. The text is then
    // cut at the first K, which drops the unit and whatever follows it: "10 km" becomes "10 " and
    // reads as 10 with kilometres true.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t k = text.find('K');
    kilometres = k != std::string::npos;
    if (kilometres) text.resize(k);
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number, so "K" alone or an empty text is
    // unreadable. Text after a leading number is ignored: "3 miles" reads as 3.
    return end != text.c_str();
}

// PACE and RATE share this handler; the flag picks the messages, the member that gets the distance
// and the pending kind. The current column changes only after the distance has been read.
void distance(HI& in, bool pace) {
    std::string text = in.text();
    // This test comes before the one for empty text, so an interpreter that is no longer going
    // gets no extra message about a missing distance.
    if (!in.going()) return;
    if (text.empty()) {
        in.error(pace ? "No distance specified for pace." : "No distance specified for rate.", "", "");
        return;
    }
    double number = 0;
    bool km = false;
    if (!readDistance(text, number, km)) {
        in.error(pace ? "Problem in distance specified for pace." : "Problem in RATE distance");
        return;
    }
    // Pace and rate distances are held in miles whatever unit was typed: "10K" is stored as about
    // 6.2137, "10" as 10.
    double miles = km ? number / kKilometresPerMile : number;
    if (pace) {
        in.current->paceDistance = miles;
        in.pendingKind = 4;
    } else {
        in.current->rateDistance = miles;
        in.pendingKind = 5;
    }
}

// Builds the new table aside and moves it into the definition at the end, so a refused path or a
// file that won't open leaves the earlier table in place.
void pointsTable(HI& in) {
    std::string path = HI::tildePath(in.text());
    if (!in.confinePath(path)) return;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        in.errorGoOn("Can't open file: ", path);
        return;
    }
    // Slot 0 is reserved for the count, so the value from the first line of the file lands at
    // index 1, the second at index 2 and so on.
    std::vector<double> table{0};
    char line[19];
    while (std::fgets(line, sizeof line, file)) {
        // Each line gives one entry, even when atof finds no number in it: a blank line counts as
        // 0 and keeps the later values at their positions.
        table.push_back(std::atof(line));
        if (!std::strchr(line, '\n')) {  // the rest of a longer line is not a value of its own
            // The buffer takes at most 18 characters of a line. Without this loop the tail of a
            // longer line would come back from the next fgets as another entry and shift the
            // values after it. On a last line without a newline it meets EOF at once.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {}
        }
    }
    std::fclose(file);
    table[0] = static_cast<double>(table.size() - 1);
    in.def.pointsTable = std::move(table);
}

// A search field of the race for a team or category statement; reports its two errors.
SearchArea* teamArea(HI& in, const char* missing, FieldDef** fieldOut = nullptr) {
    // The field must already have a search area; unlike the selection statements, this lookup
    // doesn't add one. A null return means the error has been reported, so callers have only to
    // skip their own work.
    FieldDef* field = in.findField(in.value);
    if (!field) {
        in.error(missing);
        return nullptr;
    }
    if (!field->searchArea) {
        in.error("Not a search field");
        return nullptr;
    }
    // Written only on success, so a caller's own pointer keeps its initial value after an error.
    if (fieldOut) *fieldOut = field;
    return field->searchArea;
}

// Opens a new division. The width, total and winning time statements that follow act on it through
// currentDivision until the next DIVISION PLACE, so this statement has to come before them.
void divisionPlace(HI& in) {
    int number = -1;
    FieldDef* field = in.findField(in.value, &number);
    if (!field) {
        in.error("Can't find division field.");
        return;
    }
    if (!field->searchArea) {
        in.error("Not a search field");
        return;
    }
    auto division = std::make_unique<DivisionSpec>();
    division->name = field->name;
    division->area = field->searchArea;
    in.def.divisions.push_back(std::move(division));
    // The definition owns the spec and currentDivision only borrows it. The spec lives on the
    // heap, so the pointer stays good when later divisions are added to the list.
    in.currentDivision = in.def.divisions.back().get();
    ListingField& c = *in.current;
    ++c.divisionCount;
    c.divisionFieldNumber = field->entryNumber;
    c.divisionPlaceColour = in.colour;
    c.divisionPlaceWidth = 6;
    in.pendingKind = 7;
}

// Without an earlier DIVISION PLACE there is nothing to set, and the statement is passed over
// without a message.
void divisionWidth(HI& in, bool total) {
    int n = in.number();
    if (!in.going() || !in.currentDivision) return;
    // The formats hold one width digit; wider divisions keep their widths but are cut to 9.
    int digit = std::clamp(n, 1, 9);
    if (total) {
        in.currentDivision->totalWidth = n;
        // The total is left-justified after a slash. A width of 3 gives "/%-3d ", and a width of
        // 12 keeps totalWidth at 12 but gives "/%-9d ".
        in.currentDivision->totalFormat = std::string("/%-").append(1, static_cast<char>('0' + digit)).append("d ");
    } else {
        in.currentDivision->placeWidth = n;
        // The place is right-justified: a width of 3 gives "%3d". A width of 0 or less still gets
        // the digit 1 in its format.
        in.currentDivision->placeFormat = std::string("%").append(1, static_cast<char>('0' + digit)).append("d");
    }
}

// Shared by both ADVANCE EXPORT forms. The file belongs to the current team spec, so a TEAM PLACE
// has to come first; the path is checked before the team is looked at.
void advanceExport(HI& in, bool append) {
    std::string text = in.text();
    if (text.empty()) {
        in.error("No export file specified for export advance.", "", "");
        return;
    }
    std::string path = HI::tildePath(text);
    if (!in.confineOutput(path)) return;
    if (!in.currentTeam) return;
    if (append) in.currentTeam->advanceExportAppend = true;
    in.currentTeam->advanceExportFile = path;
}

// Picks the int that a team statement sets: the one in the current team spec, or the listing-wide
// one while no TEAM PLACE has been read. It returns a reference, so the caller assigns straight
// through it.
int& teamOrDefault(HI& in, int TeamScoreSpec::*member, int ListingDef::*fallback) {
    return in.currentTeam ? in.currentTeam->*member : in.def.*fallback;
}

// Handlers share state only through the interpreter: the current column, the current division or
// team, and the definition being built. The order of statements in the header therefore matters
// more than the order of entries here.
const StatementEntry kRules[] = {
    {"PLACE",
     [](HI& in) {
         // With an event in the column, or with eventToDatabase set, the place belongs to this
         // column and takes its colour and width. Otherwise the listing as a whole gets a place
         // column.
         ListingField& c = *in.current;
         if (c.event || in.def.eventToDatabase) {
             c.place = true;
             c.placeColour = in.colour;
             c.placeWidth = 6;
             in.pendingKind = 3;
         } else {
             in.def.placeColumn = true;
         }
     }},
    {"OVERALL PLACE", [](HI& in) { in.def.overallPlace = true; }},
    {"NO PLACE NUMBERS", [](HI& in) { in.def.noPlaceNumbers = true; }},
    {"FROM PLACE NUMBER",
     [](HI& in) {
         // The number is stored only if the interpreter is still going after number(), so a
         // stopped read keeps the earlier value. The other numeric statements follow the same
         // pattern.
         int n = in.number();
         if (in.going()) in.def.fromPlace = n;
     }},
    {"TO PLACE NUMBER",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.toPlace = n;
     }},
    {"PACE", [](HI& in) { distance(in, true); }},
    {"RATE", [](HI& in) { distance(in, false); }},
    {"PERFORMANCE FACTOR",
     [](HI& in) {
         double number = 0;
         bool km = false;
         if (!readDistance(in.value, number, km)) {
             in.error("Define event before specifying distance");
             return;
         }
         // Held in kilometres, the reverse of pace and rate: "5" is taken as miles and stored as
         // 8.04672, "5K" as 5.
         in.current->performanceDistance = km ? number : number * kKilometresPerMile;
         in.pendingKind = 6;
     }},
    {"POINTS",
     [](HI& in) {
         // The value is optional here; without one the column gets 1000 and number() isn't called.
         int n = in.value.empty() ? 1000 : in.number();
         if (!in.going()) return;
         in.current->points = n;
         in.pendingKind = 2;
     }},
    {"POINTS TABLE", pointsTable},
    {"POINTS FACTOR", [](HI& in) { in.def.pointsFactor = std::atof(in.text().c_str()); }},
    {"POINTS PRECISION",
     [](HI& in) {
         // Shares def.precision with PRECISION, so the later of the two statements wins. A
         // negative number is passed over without a message.
         int n = in.number();
         if (in.going() && n >= 0) in.def.precision = n;
     }},
    {"PRECISION",
     [](HI& in) {
         int n = in.number();
         if (in.going() && n >= 0) in.def.precision = n;
     }},
    // Totals and arithmetic over the columns.
    {"TOTAL",
     [](HI& in) {
         // The field is optional. A name that matches none is no error: the column is still
         // totalled, only without totalValue and pending kind 21.
         if (FieldDef* field = in.findField(in.value)) {
             in.current->totalValue = field->text;
             in.pendingKind = 21;
         }
         in.def.totalColumn = true;
         in.current->totalFlag = true;
         in.def.totalLine = false;
     }},
    {"NO TOTAL", [](HI& in) { in.def.totalLine = false; }},
    {"SUM",
     [](HI& in) {
         // bestCount follows the number of summed columns, so by default all of them count. BEST,
         // LARGEST or SMALLEST must come after the last SUM: three SUMs and BEST 2 leave 2, but a
         // fourth SUM sets it to 4.
         in.def.bestCount = ++in.def.sumCount;
         in.current->sum = true;
     }},
    {"SUM INCLUDING ZEROS",
     [](HI& in) {
         in.def.bestCount = ++in.def.sumCount;
         in.current->sum = true;
         in.def.sumIncludingZeros = 1;
     }},
    {"DIFFERENCE",
     [](HI& in) {
         // A difference column is also a summed column, so it raises sumCount and bestCount just
         // as SUM does.
         in.current->difference = true;
         in.def.bestCount = ++in.def.sumCount;
         in.current->sum = true;
     }},
    {"MULTIPLY",
     [](HI& in) {
         ++in.def.multiplyCount;
         in.current->multiply = true;
     }},
    {"MULTIPLY BY", [](HI& in) { in.current->multiplyBy = std::atof(in.text().c_str()); }},
    {"DIVIDE",
     [](HI& in) {
         ++in.def.divideCount;
         in.current->divide = true;
     }},
    {"DIVIDE BY", [](HI& in) { in.current->divideBy = std::atof(in.text().c_str()); }},
    {"BEST",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.bestCount = n;
     }},
    {"LARGEST",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.bestCount = n;
     }},
    {"SMALLEST",
     [](HI& in) {
         // Shares bestCount with BEST and LARGEST; this flag is what sets the statement apart from
         // them.
         in.def.smallest = true;
         int n = in.number();
         if (in.going()) in.def.bestCount = n;
     }},
    {"AVERAGE", [](HI& in) { in.def.average = true; }},
    {"COUNT",
     [](HI& in) {
         in.current->countFlag = 1;
         in.def.countColumn = 1;
     }},
    {"OVERALL TOTAL", [](HI& in) { in.def.overallTotal = 1; }},
    {"TALLY",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // Zero is accepted; a negative number is reported and the earlier tally stays.
         if (n < 0) in.error("TALLY error");
         else in.def.tally = n;
     }},
    // Division places.
    {"DIVISION PLACE", divisionPlace},
    {"DIVISION PLACE LEN", [](HI& in) { divisionWidth(in, false); }},
    {"DIVISION TOTAL LEN", [](HI& in) { divisionWidth(in, true); }},
    {"DIVISION TOTAL",
     [](HI& in) {
         // The division's own total needs a DIVISION PLACE before it; the column's flag and colour
         // are set in either case.
         if (in.currentDivision && in.currentDivision->area) {
             in.currentDivision->showTotal = 1;
             in.pendingKind = 8;
         }
         in.current->divisionTotal = true;
         in.current->colour = in.colour;
     }},
    {"DIV WINNING TIME",
     [](HI& in) {
         if (in.currentDivision && in.currentDivision->area) {
             in.currentDivision->winningTime = 1;
             in.pendingKind = 9;
         }
     }},
    {"DIVISION BEFORE SEL", [](HI& in) { in.def.divisionBeforeSelect = 1; }},
    // Teams.
    {"TEAM FIELD",
     [](HI& in) {
         FieldDef* field = nullptr;
         if (SearchArea* area = teamArea(in, "Can't find team field.", &field)) {
             // The area and the field are stored as a pair. TEAM LAPS TO ROUNDS later tests
             // teamField to see whether this statement has been given.
             in.def.teamFieldArea = area;
             in.def.teamField = field;
         }
     }},
    {"TEAM PLACE",
     [](HI& in) {
         if (SearchArea* area = teamArea(in, "Can't find team field.")) {
             // Opens a new team spec, owned by the definition. Later TEAM SCORE, TEAM DISPLACE,
             // TEAM TOTAL and ADVANCE statements act on it until the next TEAM PLACE.
             auto spec = std::make_unique<TeamScoreSpec>();
             spec->area = area;
             in.def.teamSpecs.push_back(std::move(spec));
             in.currentTeam = in.def.teamSpecs.back().get();
             in.pendingKind = 10;
         }
     }},
    {"TEAM SCORE",
     [](HI& in) {
         int n = in.number();
         // Before the first TEAM PLACE this sets the listing-wide count; after it, only the
         // current team spec.
         if (in.going()) teamOrDefault(in, &TeamScoreSpec::scoreCount, &ListingDef::teamScoreCount) = n;
     }},
    {"TEAM DISPLACE",
     [](HI& in) {
         int n = in.number();
         if (in.going()) teamOrDefault(in, &TeamScoreSpec::displace, &ListingDef::teamDisplace) = n;
     }},
    {"TEAM SCORE CC", [](HI& in) { in.def.teamScoreType = 0; }},
    {"TEAM SCORE PLACE", [](HI& in) { in.def.teamScoreType = 1; }},
    {"TEAM SCORE TIME", [](HI& in) { in.def.teamScoreType = 2; }},
    {"TEAM SCORE FIELD",
     [](HI& in) {
         if (SearchArea* area = teamArea(in, "Can't find team field.")) {
             in.def.teamScoreFieldArea = area;
             // Type 3 is set only together with its area. The scoring statements share
             // teamScoreType, so the last one given decides.
             in.def.teamScoreType = 3;
         }
     }},
    {"TEAM SCORE AVERAGE", [](HI& in) { in.def.teamScoreType = 4; }},
    {"TEAM RELAY", [](HI& in) { in.def.teamScoreType = 5; }},
    {"TEAM SCORE EXPORT",
     [](HI& in) {
         std::string text = in.text();
         if (text.empty()) {
             in.error("No export file specified for export advance.", "", "");
             return;
         }
         std::string path = HI::tildePath(text);
         if (in.confineOutput(path)) in.def.teamScoreExportFile = path;
     }},
    {"TEAM TIE BREAKER",
     [](HI& in) {
         std::string upper = in.value;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         // The one word accepted here, in either case, is stored as -1; other values go through
         // number().
         if (upper == "NCAA") in.def.teamTieBreaker = -1;
         else {
             int n = in.number();
             if (in.going()) in.def.teamTieBreaker = n;
         }
     }},
    {"TEAM INCOMPLETE", [](HI& in) { in.def.teamIncomplete = true; }},
    {"TEAM SLOWEST", [](HI& in) { in.def.teamSlowest = true; }},
    {"TEAM POSITION",
     [](HI& in) {
         in.def.teamPosition = true;
         in.pendingKind = 23;
     }},
    {"TEAM TOTAL",
     [](HI& in) {
         // Needs a TEAM PLACE before it, otherwise it does nothing and gives no message.
         if (in.currentTeam) {
             in.currentTeam->teamTotal = true;
             in.pendingKind = 22;
         }
     }},
    {"TEAM FORMAT COLUMNS", [](HI& in) { in.def.teamFormatColumns = true; }},
    {"TEAM FORMAT BRIEF", [](HI& in) { in.def.teamFormatBrief = true; }},
    {"ALLOW TIES", [](HI& in) { in.def.allowTies = true; }},
    {"TEAM CATEGORY",
     [](HI& in) {
         FieldDef* field = nullptr;
         if (SearchArea* area = teamArea(in, "Can't find category field.", &field)) {
             in.def.categoryFieldArea = area;
             in.def.categoryField = field;
             // The ranges belong to the category field, so choosing a field drops those collected
             // before. CATEGORY statements must follow this one or they are lost.
             in.def.categories.clear();
         }
     }},
    {"CATEGORY",
     [](HI& in) {
         // Opens a range with both bounds at 0. The MINIMUM and MAXIMUM that follow fill in the
         // last range: CATEGORY, MINIMUM 40, MAXIMUM 49 gives 40 to 49.
         in.def.categories.push_back(CategoryRange{0, 0, in.text()});
     }},
    {"MAXIMUM",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         if (in.def.categories.empty()) in.error("Have to specify CATEGORY field first");
         else in.def.categories.back().maximum = n;
     }},
    {"MINIMUM",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         if (in.def.categories.empty()) in.error("Have to specify CATEGORY field first");
         else in.def.categories.back().minimum = n;
     }},
    {"ADVANCE TEAMS",
     [](HI& in) {
         int n = in.number();
         if (in.going() && in.currentTeam) in.currentTeam->advanceTeams = n;
     }},
    {"ADVANCE INDIVIDUALS",
     [](HI& in) {
         int n = in.number();
         if (!in.going() || !in.currentTeam) return;
         // Individual and ANY advances exclude each other within a team spec. The first non-zero
         // one stands and the other is refused; a count of 0 is the same as not set.
         if (in.currentTeam->advanceAny) in.error("Can't have ANY ADVANCE and INDIVIDUAL ADVANCE both", "", "");
         else in.currentTeam->advanceIndividuals = n;
     }},
    {"ADVANCE ANY",
     [](HI& in) {
         int n = in.number();
         if (!in.going() || !in.currentTeam) return;
         if (in.currentTeam->advanceIndividuals) in.error("Can't have ADVANCE ANY and INDIVIDUAL ADVANCE both", "", "");
         else in.currentTeam->advanceAny = n;
     }},
    {"ADVANCE MAXIMUM",
     [](HI& in) {
         int n = in.number();
         if (in.going() && in.currentTeam) in.currentTeam->advanceMaximum = n;
     }},
    {"ADVANCE EXPORT", [](HI& in) { advanceExport(in, false); }},
    {"ADVANCE EXPORT APP", [](HI& in) { advanceExport(in, true); }},
};

}  // namespace

// The span only points at the table, which has static storage, so it stays valid for the whole
// run.
std::span<const StatementEntry> placeStatements() { return kRules; }
