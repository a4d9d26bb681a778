/*
 * Prints finished teams in a page, brief or AP layout, lists the runners of incomplete teams and
 * fills in the JSON metadata. Data goes from a TeamReport through TeamReportWriter into its
 * TeamText, where put escapes text for HTML and raw does the writing and counts the lines. Team
 * names and record-field columns come out of the database's one read buffer, so a layout calls
 * readRecord for a member before it asks for teamName or columnText. incompleteTeams uses the line
 * count the layout has left, so it belongs after the layout and on the same writer.
 */
#include "listing/team_reports.h"

#include "core/dates.h"
#include "core/markup_text.h"
#include "core/numbers.h"
#include "core/proper_case.h"
#include "core/time_formats.h"
#include "core/version.h"
#include "listing/listing_def.h"
#include "listing/listing_results.h"
#include "listing/listing_run.h"
#include "listing/prt_ctl.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace {

// A field's text in the read buffer, never read past the field's length.
std::string boundedText(const char* text, int length) {
    if (!text || length <= 0) return {};
    // A value that fills its field may have no terminator, so strnlen stops at a NUL or at the
    // length, whichever comes first: with length 5, both "Ann" plus NUL and an unterminated
    // "Smith" come out right.
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

// The last `width` characters of the text, or the text padded on the left to width.
std::string rightAligned(const std::string& text, size_t width) {
    // Too long a text loses characters on the left, which is how the bracketed places stay 5 wide:
    // "  (7)" fits as it is, "  (12)" becomes " (12)" and "  (123)" becomes "(123)".
    if (text.size() >= width) return text.substr(text.size() - width);
    return std::string(width - text.size(), ' ') + text;
}

// The format must take exactly one double. The result is cut at 63 characters.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// ---- Text writer ----

TeamText::TeamText(TeamRun& r) : run(r) {}

void TeamText::raw(std::string_view text) {
    // Without an output file nothing is written and the line count stands still too.
    if (text.empty() || !run.output) return;
    std::fwrite(text.data(), 1, text.size(), run.output);
    for (char c : text) {
        if (c == '\n') ++lines;
    }
}

void TeamText::put(std::string_view text) {
    if (!run.prt.html) return raw(text);
    // In an HTML report every text reads as text; the page breaks stay.
    size_t start = 0;
    // Each piece between form feeds is escaped on its own and the form feed goes out raw, so
    // "A\fB" becomes three writes. A text without a form feed skips the loop and is written whole
    // by the last line.
    for (size_t ff; (ff = text.find('\f', start)) != std::string_view::npos; start = ff + 1) {
        raw(markupText(text.substr(start, ff - start)));
        raw("\f");
    }
    raw(markupText(text.substr(start)));
}

// The expanded text is cut at 511 characters, then goes through put, so in an HTML report the
// format's own characters are escaped along with the arguments. Mark-up has to go through raw
// instead.
void TeamText::printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    put(text);
}

void TeamText::blanks(int n) {
    if (n > 0) put(std::string(static_cast<size_t>(n), ' '));
}

// The length returned is that of the text before escaping, so callers that add it to a line
// position count characters as the reader sees them.
int TeamText::time(int value, int format) {
    std::string text = format_time(value, format);
    put(text);
    return static_cast<int>(text.size());
}

// Width is measured before escaping, so entities in an HTML report don't disturb the columns. With
// width 5, "Springfield" is cut to "Sprin" and "Troy" gets one blank; a width of zero or less
// writes nothing.
void TeamText::padded(std::string_view text, int width) {
    if (width <= 0) return;
    if (text.size() >= static_cast<size_t>(width)) {
        put(text.substr(0, static_cast<size_t>(width)));
    } else {
        put(text);
        blanks(width - static_cast<int>(text.size()));
    }
}

void TeamText::pageHeader(bool printerControl) {
    const ListingDef& def = run.def;
    // The control bytes go straight to the file, past the escaping and the line count of this
    // class.
    if (printerControl && run.prt.printerPort && run.output) write_printer_control(def, run.output);
    for (const std::string& line : def.headerLines) {
        blanks(def.leftMargin);
        put(line);
        put("\n");
    }
    // Set after the header has been written, so it replaces both the previous page's count and
    // what raw has just added: three header lines give 4.
    lines = 1 + static_cast<int>(def.headerLines.size());
}

void TeamText::footerLines() {
    for (const std::string& line : run.def.footerLines) {
        blanks(run.def.leftMargin);
        put(line);
        put("\n");
    }
}

void TeamText::htmlOpen() {
    if (run.prt.html) raw("<html>\n<pre>\n");
}

void TeamText::htmlClose() {
    if (run.prt.html) raw("</pre>\n</html>\n");
}

void TeamText::readRecord(int record) {
    // A negative record means there is none to read, and the buffer keeps what it held. Layouts
    // pass -1 for a team without members.
    if (record >= 0) run.db.ReadRec(record);
}

std::string TeamText::teamName() const {
    const FieldDef* field = run.def.teamField;
    if (!field) return {};
    std::string name = boundedText(field->text, field->length);
    // Padding back to the full field width keeps whatever follows the name aligned from team to
    // team, even when the stored text ends early. Callers that want the bare name trim it.
    name.resize(static_cast<size_t>(std::max(field->length, 0)), ' ');
    return name;
}

std::string TeamText::columnText(const ListingField& column) {
    // The data field's own length wins over the column width, so a narrow column doesn't shorten
    // the value here. The width only serves columns without a data field.
    int length = column.dataField ? column.dataField->length : column.width;
    std::string text = boundedText(column.value, length);
    switch (column.textCase) {
    case 1:
        // The cast to unsigned char matters: toupper and tolower are undefined for the negative
        // values that accented bytes have where char is signed.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    case 2:
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        break;
    case 3: proper_case(text); break;
    default: break;
    }
    return text;
}

// Starts at 1 because entry 0 is the leading column, and leaves out event columns, whose values
// don't come from the read record. The pointers are borrowed from the definition and hold only
// while its columns stay in place.
std::vector<const ListingField*> recordFieldColumns(const ListingDef& def) {
    std::vector<const ListingField*> columns;
    for (size_t i = 1; i < def.fields.size(); ++i) {
        const ListingField& c = *def.fields[i];
        if (c.value && c.dataField && !c.event) columns.push_back(&c);
    }
    return columns;
}

// Applies the test of recordFieldColumns to column 1 alone. pageTeam and apFormat use it to decide
// whether runners' names are printed, so an event in the first column turns the names off even if
// record fields follow.
bool firstColumnIsField(const ListingDef& def) {
    return def.fields.size() > 1 && def.fields[1]->value && def.fields[1]->dataField && !def.fields[1]->event;
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string trimmedLeft(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Line breaks also lead to quoting, since a bare one would end the row. Inner quotes are doubled:
// 5" pipe, new becomes "5"" pipe, new".
std::string csvText(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// ---- JSON ----

void writeTeamJsonMetadata(TeamRun& run) {
    // The flag lets only the first call of a run through. A second pass would replace
    // results.metadata as a whole and lose anything added to it since.
    if (!run.prt.json || run.prt.jsonStarted) return;
    run.prt.jsonStarted = true;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The stamp is in UTC but carries no zone suffix. tm_year counts from 1900 and tm_mon from 0,
    // hence the two additions.
    gmtime_r(&now, &utc);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    Json::Value metadata(Json::objectValue);
    metadata["datetime"] = stamp;
    metadata["origin"] = "Quoravel: " + getVersionString();
    if (run.def.raceDate != 0)
        metadata["year"] = fullYearPastOrPresent(packedDateYears(run.def.raceDate), currentLocalYear());
    run.results.metadata = Json::Value(Json::objectValue);
    run.results.metadata["metadata"] = metadata;
}

void appendJsonHeaderSegment(TeamRun& run) {
    if (run.def.headerLines.empty()) return;
    Json::Value lines(Json::arrayValue);
    for (const std::string& line : run.def.headerLines) {
        // Everything before the first blank is dropped while the blank itself stays: "H1 City
        // Relays" gives " City Relays". A line without a blank is kept whole, and an empty line is
        // left out.
        size_t blank = line.find(' ');
        std::string text = blank == std::string::npos ? line : line.substr(blank);
        if (!text.empty()) lines.append(text);
    }
    Json::Value segment(Json::objectValue);
    segment["header"] = lines;
    run.results.segments.append(segment);
}

// ---- Page, brief and AP layouts ----

TeamReportWriter::TeamReportWriter(TeamRun& run, const TeamReport& report)
    : text(run), report_(report), def_(run.def), leftMargin_(run.def.leftMargin) {}

// Page numbers count from 1 and the page count rounds up: 23 teams at 10 a page give (23 + 9) / 10
// = 3 pages. The last page is limited by the listing's own last page but is at least 1, so a
// report without teams still gets a page with its header. If the first page lies beyond the last,
// pages() writes nothing.
TeamReportWriter::PageRange TeamReportWriter::pageRange() const {
    const int teams = static_cast<int>(report_.teams.size());
    if (def_.recordsPerPage <= 0) return {1, 1, std::max(teams, 1)};
    int pages = (teams + def_.recordsPerPage - 1) / def_.recordsPerPage;
    return {def_.firstPage, std::max(std::min(pages, def_.lastPage), 1), def_.recordsPerPage};
}

std::string TeamReportWriter::average(const ReportedTeam& team, int format) const {
    if (report_.scorers <= 0) return {};
    // The summed time sits in score for the Time kind and in timeSum for the others. The division
    // drops the remainder: 5003 over 5 scorers gives 1000. Without scorers the text is empty,
    // which also avoids dividing by zero.
    long long total = report_.kind == TeamLayoutKind::Time ? static_cast<long long>(team.score) : team.timeSum;
    return format_time(static_cast<int>(total / report_.scorers), format);
}

void TeamReportWriter::pages() {
    PageRange range = pageRange();
    const int teams = static_cast<int>(report_.teams.size());
    for (int page = range.firstPage; page <= range.lastPage; ++page) {
        text.pageHeader(true);
        // Page 2 at 10 a page covers indexes 10 to 19, and the second test ends a short last page.
        for (int i = (page - 1) * range.perPage; i < page * range.perPage && i < teams; ++i)
            pageTeam(report_.teams[static_cast<size_t>(i)]);
        text.put("\n");
        if (report_.kind != TeamLayoutKind::Field) text.footerLines();
        // The form feed only separates pages; none follows the last, so whatever is written next
        // can share that page.
        if (page < range.lastPage) text.put("\f\n");
    }
}

void TeamReportWriter::pageTeam(const ReportedTeam& team) {
    const TeamLayoutKind kind = report_.kind;
    const bool ag = report_.ageGrade;
    const int S = report_.scorers;
    const int format = report_.timeFormat;
    const int lineLength = def_.lineLength;
    switch (kind) {
    case TeamLayoutKind::Points:
    case TeamLayoutKind::PointsWithTies:
        text.blanks(leftMargin_);
        text.printf("%3d. ", team.place);
        break;
    case TeamLayoutKind::Field: text.printf(" %3d.  ", team.place); break;
    default:
        text.blanks(leftMargin_);
        text.printf(" %3d.  ", team.place);
        break;
    }
    // All members share the team, so the first member's record supplies its name.
    text.readRecord(team.members.empty() ? -1 : team.members.front().record);
    text.put(text.teamName());

    // The counter is the estimated line position. Starting at 1000 puts the first runner on a new
    // line below the team name for ordinary line lengths, and a team without slots gets its total
    // there as well.
    int counter = 1000;
    const bool points = kind == TeamLayoutKind::Points || kind == TeamLayoutKind::PointsWithTies;
    // Place points keep a slot for each of the D runners; the other kinds write their members.
    size_t slots = points ? static_cast<size_t>(std::max(report_.counted, 0)) : team.members.size();
    // The Average kind is exempt from the limit and shows all its members.
    if (kind != TeamLayoutKind::Average && !points)
        slots = std::min(slots, static_cast<size_t>(std::max(report_.counted, 0)));
    for (size_t k = 0; k < slots; ++k) {
        if (counter + 5 >= lineLength) {
            text.put("\n");
            text.blanks(leftMargin_ + 9);
            counter = leftMargin_ + 9;
        }
        const bool present = k < team.members.size();
        const TeamMember* m = present ? &team.members[k] : nullptr;
        // Members stand in finishing order, so the first S are the scorers and later ones print in
        // brackets. A Field report with S of 0 treats everyone as a scorer.
        const bool scorer = static_cast<int>(k) < S || (kind == TeamLayoutKind::Field && S == 0);
        switch (kind) {
        case TeamLayoutKind::Points: {
            const int width = ag ? 9 : 5;
            // Place points write blanks for a runner the team lacks, so the totals of short and
            // full teams stay in the same column.
            if (!m) text.blanks(width);
            else if (ag && scorer) text.printf("%.2f ", roundUpToMultiple(m->value, 10) * 0.01);
            else if (ag) text.put(rightAligned(formatted(" (%.2f) ", roundUpToMultiple(m->value, 10) * 0.01), 9));
            else if (scorer) text.printf("%4d ", static_cast<int>(m->place));
            else text.put(rightAligned(formatted("  (%.0f)", m->place), 5));
            counter += width;
            break;
        }
        case TeamLayoutKind::PointsWithTies:
            if (!m) text.blanks(5);
            else if (scorer) text.printf("%4g ", m->place);
            else text.put(rightAligned(formatted("  (%g)", m->place), 5));
            counter += 5;
            break;
        case TeamLayoutKind::PlaceSum:
            if (scorer) {
                text.printf(" %3d ", static_cast<int>(m->place));
                counter += 5;
            } else {
                text.printf(" (%d) ", static_cast<int>(m->place));
            }
            break;
        case TeamLayoutKind::Time:
            if (scorer) {
                text.put(" ");
                counter += text.time(m->value, format);
            } else {
                text.put(" (");
                counter += text.time(m->value, format) + 3;
                text.put(")");
            }
            break;
        case TeamLayoutKind::Average:
            text.put(" ");
            counter += text.time(m->value, format);
            break;
        case TeamLayoutKind::Field:
            if (scorer) text.printf(" %4d ", m->value);
            else text.printf(" (%d) ", m->value);
            counter += 6;
            break;
        }
    }
    // The total isn't split from its equals sign: if the room left is too small, the whole of it
    // moves to the indented next line.
    if (counter + (points ? 4 : 13) >= lineLength) {
        text.put("\n");
        text.blanks(leftMargin_ + 9);
    }
    switch (kind) {
    case TeamLayoutKind::Points:
        if (ag) text.printf(" = %7.2f ", static_cast<double>(team.timeSum) * 0.01);
        else text.printf(" = %5d", static_cast<int>(team.score));
        break;
    case TeamLayoutKind::PointsWithTies: text.printf(" = %g", team.score); break;
    case TeamLayoutKind::PlaceSum:
    case TeamLayoutKind::Field: text.printf(" = %4d      ", static_cast<int>(team.score)); break;
    case TeamLayoutKind::Time:
    case TeamLayoutKind::Average:
        text.put(" = ");
        text.time(static_cast<int>(team.score), format);
        break;
    }
    if (firstColumnIsField(def_)) nameList(team);
    text.put("\n");
}

void TeamReportWriter::nameList(const ReportedTeam& team) {
    const std::vector<const ListingField*> columns = recordFieldColumns(def_);
    // As in pageTeam, the high start value sends the first name to a new line.
    int c = 1000;
    bool first = true;
    for (const TeamMember& m : team.members) {
        if (m.record < 0) continue;
        if (!first) {
            text.put(",");
            ++c;
        }
        first = false;
        text.readRecord(m.record);
        for (const ListingField* column : columns) {
            // Trailing blanks go before the length is measured, so wrapping depends on the visible
            // text. A value is never split; one that doesn't fit starts the next line at the
            // indent.
            std::string value = trimmedRight(TeamText::columnText(*column));
            int length = static_cast<int>(value.size());
            if (c + length < def_.lineLength) {
                text.put(" ");
                ++c;
            } else {
                text.put("\n");
                text.blanks(leftMargin_ + 9);
                c = leftMargin_ + 9;
            }
            text.put(value);
            c += length;
        }
    }
}

void TeamReportWriter::brief() {
    text.pageHeader(false);
    // Needs at least the leading column in the definition: its trailing text is printed before
    // each team's place.
    const std::string& prefix = def_.fields.front()->trailingText;
    for (const ReportedTeam& team : report_.teams) {
        text.blanks(leftMargin_);
        text.put(prefix);
        text.printf("%3d. ", team.place);
        text.readRecord(team.members.empty() ? -1 : team.members.front().record);
        text.put(text.teamName());
        if (report_.kind == TeamLayoutKind::Points || report_.kind == TeamLayoutKind::PlaceSum) {
            text.printf(" = %5d\n", static_cast<int>(team.score));
        } else {
            text.time(static_cast<int>(team.score), report_.timeFormat);
            text.put("\n");
        }
    }
}

void TeamReportWriter::apFormat() {
    text.pageHeader(false);
    const bool names = firstColumnIsField(def_);
    for (size_t j = 0; j < report_.teams.size(); ++j) {
        const ReportedTeam& team = report_.teams[j];
        text.blanks(leftMargin_);
        // Teams are numbered by their position in the report, not by their stored place, so teams
        // sharing a place still get different numbers here.
        text.printf("%d. ", static_cast<int>(j) + 1);
        text.readRecord(team.members.empty() ? -1 : team.members.front().record);
        text.printf("%s ", trimmedRight(text.teamName()).c_str());
        text.printf("%d: ", static_cast<int>(team.score));
        for (size_t k = 0; k < team.members.size(); ++k) {
            const TeamMember& m = team.members[k];
            if (k) text.put(" ");
            text.printf("%d. ", static_cast<int>(m.place));
            if (!names) continue;
            text.readRecord(m.record);
            for (size_t i = 1; i < def_.fields.size(); ++i) {
                const ListingField& column = *def_.fields[i];
                if (column.event) {
                    const std::vector<int>& values = column.values;
                    int value =
                        static_cast<size_t>(m.record) < values.size() ? values[static_cast<size_t>(m.record)] : 0;
                    text.put(" " + trimmedLeft(format_time(value, column.timeFormat)));
                } else if (column.value && column.dataField) {
                    text.put(trimmedRight(TeamText::columnText(column)));
                    if (i + 1 < def_.fields.size()) {
                        const ListingField& next = *def_.fields[i + 1];
                        // The separator is written only if the next column is a record field with
                        // text in it, so a runner with a blank second field doesn't end in a stray
                        // separator.
                        if (next.value && next.dataField && !next.event &&
                            !trimmedRight(TeamText::columnText(next)).empty())
                            text.put(column.trailingText);
                    }
                }
            }
        }
        text.put(";\n");
    }
}

void TeamReportWriter::incompleteTeams() {
    if (report_.incomplete.empty()) return;
    const bool points = report_.kind == TeamLayoutKind::Points || report_.kind == TeamLayoutKind::PointsWithTies;
    if (points) {
        int g = report_.kind == TeamLayoutKind::Points ? report_.incompleteTeams
                                                       : static_cast<int>(report_.incomplete.size());
        // A new page starts when fewer than 2g + 5 lines are left: for g of 3 that is 11, so a
        // 60-line page with 50 lines used breaks. The Points kind takes g from the number of
        // teams, the kind with ties from the number of listed runners.
        if (def_.pageLength - text.lines < 2 * g + 5) text.put("\f\n");
    }
    text.put("\nIncomplete Teams:");
    const std::vector<const ListingField*> columns = recordFieldColumns(def_);
    int previous = -1;
    for (const auto& [record, team] : report_.incomplete) {
        text.readRecord(record);
        // The entries are grouped by team, so a change of number starts a new heading. The start
        // value of -1 matches no team number, which gives the first entry its heading.
        if (team != previous) {
            text.put("\n\n");
            text.put(text.teamName());
            text.put("\n");
            text.blanks(leftMargin_ + 8);
            previous = team;
        } else {
            text.put(",");
        }
        for (const ListingField* column : columns) text.put(" " + trimmedRight(TeamText::columnText(*column)));
    }
    if (points) text.put("\n");
}
