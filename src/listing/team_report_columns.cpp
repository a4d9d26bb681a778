// The column layout of team reports (TEAM FORMAT COLUMNS): per team a heading, an underline
// and a grid of member cells; with JSON output one team segment per team instead.

#include "listing/team_reports.h"

#include "core/numbers.h"
#include "core/proper_case.h"
#include "core/time_formats.h"
#include "listing/listing_def.h"
#include "listing/listing_results.h"
#include "listing/prt_ctl.h"

#include <cstdio>

namespace {

// Writes each team as a heading with an underline and a grid of member cells, or as one JSON
// segment. Names and column texts come from the record loaded last, so readRecord has to precede
// each group of reads, first for the team's name and then for each member. In the text layout,
// pendingPad_ carries blanks still owed from one column to the next, and from one cell to the
// next, so that shortened names do not shift what follows.
std::string number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The format must take a long long, as %lld does; the result is cut at 63 characters.
std::string integer(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Gives 0 for a record outside the column's values, including the -1 of a team without members.
int valueOf(const ListingField& column, int record) {
    return record >= 0 && static_cast<size_t>(record) < column.values.size()
               ? column.values[static_cast<size_t>(record)]
               : 0;
}

}  // namespace

// Goes to JSON for the kinds jsonTeams can describe; reports with shared places and field reports
// are written as text even when JSON is on. A page shows perPage teams: with 10 to a page, page 3
// covers indexes 20 to 29.
void TeamReportWriter::columns() {
    const TeamLayoutKind kind = report_.kind;
    if (text.run.prt.json && kind != TeamLayoutKind::PointsWithTies && kind != TeamLayoutKind::Field) {
        jsonTeams();
        return;
    }
    PageRange range = pageRange();
    const int teams = static_cast<int>(report_.teams.size());
    for (int page = range.firstPage; page <= range.lastPage; ++page) {
        text.pageHeader(false);
        for (int i = (page - 1) * range.perPage; i < page * range.perPage && i < teams; ++i)
            columnTeam(report_.teams[static_cast<size_t>(i)], static_cast<size_t>(i));
        text.put("\n\n");
        text.footerLines();
        // Fills the page up to its full length; each newline put has to advance text.lines, or the
        // loop would not end.
        if (kind == TeamLayoutKind::Field) {
            while (text.lines < def_.pageLength) text.put("\n");
        }
        // The form feed separates pages, so none follows the last.
        if (page < range.lastPage) text.put("\f\n");
    }
}

// index is the team's position in the whole report, not on the page, so the difference to the team
// before also works across a page break.
void TeamReportWriter::columnTeam(const ReportedTeam& team, size_t index) {
    const TeamLayoutKind kind = report_.kind;
    const int format = report_.timeFormat;
    const int S = report_.scorers;
    text.readRecord(team.members.empty() ? -1 : team.members.front().record);
    const std::string name = text.teamName();
    const int nameLength = static_cast<int>(name.size());
    switch (kind) {
    case TeamLayoutKind::Points:
        text.put("\n");
        text.blanks(leftMargin_);
        text.printf("%3d.", team.place);
        // In age-grade reports timeSum adds up grades in hundredths: 24390 prints as 243.90, and
        // as an average of 81.30 when S is 3.
        if (report_.ageGrade) text.printf("%7.2f  ", static_cast<double>(team.timeSum) * 0.01);
        else text.printf(" %5d  ", static_cast<int>(team.score));
        text.put(name);
        text.blanks(leftMargin_);
        if (report_.ageGrade) {
            if (S > 0) text.printf(" (%.2f)", static_cast<double>(team.timeSum) * 0.01 / S);
        } else {
            text.put(" (");
            text.put(average(team, format));
            text.put("  ");
            text.time(static_cast<int>(team.timeSum), format);
            if (team.spread > 0) {
                text.put("  ");
                text.time(team.spread, format);
            }
            text.put(")");
        }
        text.put("\n");
        text.blanks(leftMargin_);
        text.put(std::string(static_cast<size_t>(nameLength + 15), '='));
        text.put("\n");
        break;
    case TeamLayoutKind::PointsWithTies:
        text.blanks(leftMargin_);
        text.printf("\n%3d. ", team.place);
        text.printf("%6g  ", team.score);
        text.put(name);
        text.put(" (");
        if (report_.ageGrade) {
            if (S > 0) text.printf("%7.2f", static_cast<double>(team.timeSum) * 0.01 / S);
            text.put("  ");
            text.printf("%7.2f", static_cast<double>(team.timeSum) * 0.01);
        } else {
            text.put(average(team, format));
            text.put("  ");
            text.time(static_cast<int>(team.timeSum), format);
        }
        text.put(")\n");
        text.put(std::string(static_cast<size_t>(nameLength + 15), '='));
        text.put("\n");
        break;
    default:
        text.blanks(leftMargin_);
        text.printf("\n%3d. ", team.place);
        if (kind == TeamLayoutKind::PlaceSum || kind == TeamLayoutKind::Field) {
            text.printf("%5d  ", static_cast<int>(team.score));
        } else {
            // For the remaining kinds the score is a time. An averaged report shows it divided by
            // S in whole units, so 3000 with S = 5 is shown as 600.
            long long score = static_cast<long long>(team.score);
            if (report_.averaged && S > 0) score /= S;
            text.time(static_cast<int>(score), format);
            text.put(" ");
        }
        text.put(name);
        if (kind == TeamLayoutKind::PlaceSum) {
            text.put("(");
            text.put(average(team, format));
            text.put("  ");
            text.time(static_cast<int>(team.timeSum), format);
            text.put(")\n");
        } else if (kind == TeamLayoutKind::Time && !report_.averaged) {
            // With TEAM SLOWEST the S-th runners' times stand in for the averages.
            auto shown = [&](const ReportedTeam& t) { return report_.slowest ? t.slowest : static_cast<int>(t.score); };
            text.put("(");
            if (report_.slowest) {
                text.put(" ");
                text.time(team.slowest, format);
            } else {
                text.put(average(team, format));
            }
            const ListingField* column = report_.eventColumn;
            // The difference uses the figure the heading is based on, the S-th runner's time or
            // the total. Totals of 5000 and 5300 give 300; the first team has nobody to compare
            // with.
            if (column && column->timeDifference && index > 0) {
                text.put(" ");
                text.time(shown(team) - shown(report_.teams[index - 1]), format);
            }
            // Distance from the first team of the report, so the leader shows a difference of 0.
            if (column && column->totalDifference) {
                text.put(" ");
                text.time(shown(team) - shown(report_.teams.front()), format);
            }
            text.put(")\n");
        } else {
            text.put("\n");
        }
        text.put(std::string(static_cast<size_t>(nameLength + 10), '='));
        text.put("\n");
        break;
    }

    const size_t n = team.members.size();
    const size_t across = static_cast<size_t>(std::max(def_.columns, 1));
    // Rounds (n + 1) / across up, as if there were one member more: with two columns, 7 members
    // take 4 rows and 8 take 5. A team without members still gets one empty row.
    const size_t rows = (n + 1 + across - 1) / across;
    const bool zeroEndsRow = kind != TeamLayoutKind::Points && kind != TeamLayoutKind::PointsWithTies;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t c = 0; c < across; ++c) {
            // Members run down the columns: with 4 rows, the first row holds members 0 and 4. The
            // index grows along a row, so the first one past the end finishes it.
            size_t k = c * rows + row;
            if (k >= n) break;
            // In layouts other than the two place-point ones, a member with value 0 ends the row.
            if (zeroEndsRow && team.members[k].value == 0) break;
            columnCell(team, k, c == 0);
        }
        text.put("\n");
    }
}

// Writes one member: number, result, name columns and, where the result is a place, the event
// values. Non-scorers have their result in parentheses.
void TeamReportWriter::columnCell(const ReportedTeam& team, size_t k, bool firstOfRow) {
    const TeamLayoutKind kind = report_.kind;
    const TeamMember& m = team.members[k];
    // A field report with S = 0 counts everyone, and in the Average kind every member is a scorer.
    const bool scorer = static_cast<int>(k) < report_.scorers ||
                        (kind == TeamLayoutKind::Field && report_.scorers == 0) || kind == TeamLayoutKind::Average;
    const bool ties = kind == TeamLayoutKind::PointsWithTies;
    if (kind == TeamLayoutKind::Points || ties) text.blanks(leftMargin_);
    // Pays the blanks owed by the cell before, then clears them so that they are not written
    // twice.
    text.blanks(pendingPad_);
    pendingPad_ = 0;
    if (!firstOfRow) text.put("   ");
    // The first field serves only as a source of the cell's prefix; the loops over columns start
    // at 1.
    const std::string& prefix = def_.fields.front()->trailingText;
    if (!prefix.empty() && kind != TeamLayoutKind::PointsWithTies && kind != TeamLayoutKind::Field) text.put(prefix);
    text.printf("%3d ", static_cast<int>(k) + 1);
    // Rounded up to tenths like the team total: 8123 becomes 81.30.
    const double grade = roundUpToMultiple(m.value, 10) * 0.01;
    switch (kind) {
    case TeamLayoutKind::Points:
        // Both forms take the same width for usual sizes, so names stay aligned: a three-digit
        // place fills 8 characters with or without parentheses, and a grade such as 81.30 fills 9.
        if (report_.ageGrade) text.printf(scorer ? "%7.2f  " : " (%.2f) ", grade);
        else if (scorer) text.printf("%6d  ", static_cast<int>(m.place));
        else text.printf("  (%3u) ", static_cast<unsigned>(m.place));
        break;
    case TeamLayoutKind::PointsWithTies:
        if (scorer) text.printf("%7g  ", m.place);
        else text.printf("  (%4g) ", m.place);
        break;
    case TeamLayoutKind::PlaceSum:
        if (scorer) text.printf("%6d  ", static_cast<int>(m.place));
        else text.printf("  (%3u) ", static_cast<unsigned>(m.place));
        break;
    case TeamLayoutKind::Time:
    case TeamLayoutKind::Average:
        if (scorer) {
            // One blank before and two after match the width of the parentheses and blank around a
            // non-scorer's time.
            text.put(" ");
            text.time(m.value, report_.timeFormat);
            text.put("  ");
        } else {
            text.put("(");
            text.time(m.value, report_.timeFormat);
            text.put(") ");
        }
        break;
    case TeamLayoutKind::Field:
        if (scorer) text.printf("%6d  ", m.value);
        else text.printf("  (%3u) ", static_cast<unsigned>(m.value));
        break;
    }
    // Has to come before nameColumns, which reads its texts from the loaded record.
    text.readRecord(m.record);
    nameColumns(ties);
    // The other kinds already show the member's time, grade or points in the result slot, so event
    // values would repeat it.
    const bool eventValues =
        (kind == TeamLayoutKind::Points && !report_.ageGrade) || ties || kind == TeamLayoutKind::PlaceSum;
    if (!eventValues) return;
    for (size_t i = 1; i < def_.fields.size(); ++i) {
        const ListingField& column = *def_.fields[i];
        if (!column.event) continue;
        text.blanks(pendingPad_);
        pendingPad_ = 0;
        int value = valueOf(column, m.record);
        // Grades are kept in hundredths: 8123 prints as 81.23.
        if (ties && report_.ageGrade) text.printf("%7.2f", value * 0.01);
        else text.time(value, column.timeFormat);
    }
}

// A squeezed column is written without its padding, and the width it saved is owed to the next
// ordinary column. "Ann" in width 12 owes 12 - 1 - 3 = 8, the 1 standing for the separator.
// "Smith" in width 15 is then followed by 8 + 15 - 5 = 18 blanks, so together they still fill 27
// characters plus the trailing text.
void TeamReportWriter::nameColumns(bool ties) {
    for (const ListingField* column : recordFieldColumns(def_)) {
        std::string value = TeamText::columnText(*column);
        const int width = column->columnWidth;
        if (column->squeeze) {
            std::string shown = trimmedRight(value);
            text.put(shown);
            text.put(ties ? std::string(" ") : column->trailingText);
            pendingPad_ += width - 1 - static_cast<int>(shown.size());
        } else if (pendingPad_ > 0) {
            std::string shown = trimmedRight(value);
            text.put(shown);
            text.put(column->trailingText);
            text.blanks(pendingPad_ + width - static_cast<int>(shown.size()));
            pendingPad_ = 0;
        } else {
            text.padded(value, width);
            text.put(column->trailingText);
        }
    }
    // A squeezed text that fills its column leaves a negative amount, which must not reduce later
    // padding.
    if (pendingPad_ < 0) pendingPad_ = 0;
}

// Produces a header segment and then one segment per team, each with its own copy of the headings
// and types. Rows must list their cells in the order of the headings: number, result, then the
// listed columns.
void TeamReportWriter::jsonTeams() {
    const TeamLayoutKind kind = report_.kind;
    const bool ag = report_.ageGrade;
    const int format = report_.timeFormat;
    const int S = report_.scorers;
    TeamRun& run = text.run;
    // Changes the run's own definition and is not restored here.
    run.def.columns = 1;
    appendJsonHeaderSegment(run);

    // The listed columns: record fields and events, in listing order; events are left out of
    // age-grade and time reports, whose value column already holds them.
    std::vector<const ListingField*> listed;
    for (size_t i = 1; i < def_.fields.size(); ++i) {
        const ListingField& column = *def_.fields[i];
        if (column.event) {
            if (!ag && kind != TeamLayoutKind::Time) listed.push_back(&column);
        } else if (column.value && column.dataField) {
            listed.push_back(&column);
        }
    }
    // Both arrays grow in step, one type for each heading.
    Json::Value headings(Json::arrayValue), types(Json::arrayValue);
    headings.append("Place");
    headings.append(kind == TeamLayoutKind::Time ? "Time" : "Points");
    types.append("uint");
    types.append(ag ? "float" : kind == TeamLayoutKind::Time ? "time" : "uint");
    for (const ListingField* column : listed) {
        // A copy, since proper_case changes its argument and the column's header must stay as it
        // is.
        std::string heading = column->header;
        proper_case(heading);
        headings.append(heading.empty() ? std::string(" ") : heading);
        types.append(column->event ? "time" : "string");
    }

    PageRange range = pageRange();
    const int teams = static_cast<int>(report_.teams.size());
    // Runs through the chosen pages in one go, as segments need no page breaks: pages 2 to 3 with
    // 10 teams each are indexes 10 to 29.
    for (int i = (range.firstPage - 1) * range.perPage; i < range.lastPage * range.perPage && i < teams; ++i) {
        const ReportedTeam& team = report_.teams[static_cast<size_t>(i)];
        // The heading needs the team's name, so it is built before the member loop loads other
        // records.
        text.readRecord(team.members.empty() ? -1 : team.members.front().record);
        std::string header;
        if (kind == TeamLayoutKind::Points) {
            header = integer("Place: %lld.", team.place);
            if (ag) header += number(" Age Grade: %.2f  ", static_cast<double>(team.timeSum) * 0.01);
            else header += integer(" Score: %lld  ", static_cast<long long>(team.score));
            header += " " + text.teamName();
            if (ag) {
                if (S > 0) header += number("Average Age Grade (%.2f)", static_cast<double>(team.timeSum) * 0.01 / S);
            } else {
                header += " (Average Time: " + average(team, format) +
                          " Total time: " + format_time(static_cast<int>(team.timeSum), format);
                // A spread of 0, as for a team with fewer than S members, is left out.
                if (team.spread > 0) header += " Spread: " + format_time(team.spread, format);
                header += ")";
            }
        } else {
            header = integer("Place: %lld. ", team.place) + "Score: ";
            if (kind == TeamLayoutKind::PlaceSum) header += integer("%lld", static_cast<long long>(team.score));
            else header += format_time(static_cast<int>(team.score), format);
            header += "  " + trimmedRight(text.teamName());
        }
        Json::Value segment(Json::objectValue);
        segment["header"].append(header);
        segment["columns"] = headings;
        segment["column_data_type"] = types;
        Json::Value rows(Json::arrayValue);
        for (size_t k = 0; k < team.members.size(); ++k) {
            const TeamMember& m = team.members[k];
            const bool scorer = static_cast<int>(k) < S || kind == TeamLayoutKind::Average;
            Json::Value row(Json::arrayValue);
            row.append(integer("%lld", static_cast<long long>(k) + 1));
            switch (kind) {
            case TeamLayoutKind::Points:
                // Results are stored as strings even under a numeric type, which lets a
                // non-scorer's figure keep its parentheses.
                if (ag) row.append(number(scorer ? "%.2f" : "(%.2f)", roundUpToMultiple(m.value, 10) * 0.01));
                else row.append(integer(scorer ? "%lld" : "(%lld)", static_cast<long long>(m.place)));
                break;
            case TeamLayoutKind::PlaceSum:
                row.append(integer(scorer ? "%lld" : "(%lld)", static_cast<long long>(m.place)));
                break;
            default: {
                std::string time = format_time(m.value, format);
                row.append(scorer ? time : "(" + time + ")");
                break;
            }
            }
            text.readRecord(m.record);
            for (const ListingField* column : listed) {
                // Event values come from the column by record number; other texts come from the
                // record just loaded.
                if (column->event) row.append(format_time(valueOf(*column, m.record), column->timeFormat));
                else row.append(trimmedRight(TeamText::columnText(*column)));
            }
            rows.append(row);
        }
        segment["rows"] = rows;
        run.results.segments.append(segment);
    }
}
