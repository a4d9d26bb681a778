// PSPrintout::renderPage: the body of one listing page of results, laid out in character cells
// through the printout's primitives.

#include "output/results_printout.h"

#include "core/numbers.h"
#include "core/proper_case.h"
#include "core/time_formats.h"
#include "core/time_text.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest group value and longest run of squeezed texts that is kept, in bytes; anything beyond is
// cut off.
constexpr size_t kTextLimit = 119;

// printf into a string, cut at 511 characters. The attribute lets the compiler check the arguments
// against a literal pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A division's place or total, with the format the listing's statements built ("%3d").
std::string formatNumber(const std::string& pattern, int value) {
    // The pattern comes from the listing at run time, so the compiler cannot check it: it has to
    // take exactly one int. The result is cut at 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, pattern.c_str(), value);
    return text;
}

// Null and all-blank texts both give an empty string, so callers can pass an unset value pointer.
// Blanks inside the text stay.
std::string trimmed(const char* text) {
    if (!text) return {};
    std::string value = text;
    size_t start = value.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return value.substr(start, value.find_last_not_of(' ') - start + 1);
}

std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The number a TOTAL text holds: the text after a '$' when it has one, else the whole text.
double totalNumber(const char* text) {
    if (!text) return 0;
    const char* dollar = std::strchr(text, '$');
    // atof stops at the first character that is no part of a number, so "$12.50" gives 12.5 and a
    // blank text adds 0.
    return std::atof(dollar ? dollar + 1 : text);
}

// The lists may be empty or shorter than the listing. An index outside them reads as 0, which the
// cells below treat as "no place" or "no time".
int valueAt(const std::vector<int>& values, int index) {
    return index >= 0 && static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
}

std::string caseApplied(std::string text, int textCase) {
    if (textCase == 1) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (textCase == 2) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (textCase == 3) {
        proper_case(text);
    }
    return text;
}

// The course record as whole seconds: "h:m:s" or "m:s".
int recordSeconds(const std::string& text) {
    int h = 0, m = 0, s = 0;
    // With two numbers sscanf has filled h and m, which then hold minutes and seconds: "14:30"
    // gives 14 x 60 + 30 = 870, "1:02:03" gives 3723. Anything with fewer than two numbers gives
    // 0.
    int n = std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s);
    return n == 3 ? h * 3600 + m * 60 + s : n == 2 ? h * 60 + m : 0;
}

}  // namespace

// What the steps of a page share from record to record. renderPage makes a new one for each call,
// so nothing here carries over to the next page.
struct PSPrintout::PageState {
    // The left margin less the preview's scroll offset; negative when the view is scrolled past
    // the margin.
    int leftColumn = 0;
    // Records drawn for the current group on this page.
    int groupCount = 0;
    int markers = 0;                // 1: an open-standard mark, 2: an age-group mark
    std::string squeeze;            // texts of squeezed fields waiting to be drawn
    // Counted in reserved columns, width + 1 for each squeezed field, not in characters of the
    // collected text.
    int pending = 0;                // their width
    int rowCount = 0;               // COUNT
    std::string group;              // the current group value
    bool lapBreak = false;          // a lap list went on to another line
    std::vector<int> fieldColumns;  // where each field's value starts in the first group
};

// The steps of a page, one function each, working on the printout's grid.
struct PageLayoutSteps {
    // References, not copies: the steps move the printout's own column_ and line_ and share one
    // PageState, so each step starts where the one before it stopped.
    PSPrintout& p;
    const ResultsListing& L;
    PSPrintout::PageState& s;

    int& col() { return p.column_; }
    int& line() { return p.line_; }
    int count() const { return static_cast<int>(L.records.size()); }
    // Fills the read buffer that the listing's value pointers look into. It has to run before a
    // field, the group, the sex or the age of a record is used, and the next call replaces them
    // all.
    void read(int record) {
        if (L.database) L.database->ReadRec(record);
    }
    std::string groupValue() const {
        std::string value = L.byValue ? L.byValue : "";
        // The cut applies wherever groups are compared, so two values that differ only beyond the
        // limit count as one group.
        if (value.size() > kTextLimit) value.resize(kTextLimit);
        return value;
    }

    void headings(bool draw);
    void underlineBars();
    void tally();
    void groupBreak(int c);
    void drawRecord(int index, int record, int c);
    void fieldCells(const ResultsField& field, size_t fieldIndex, int index, int record);
    void timedCells(const ResultsField& field, int index, int record);
    void standardsMark(const ResultsField& field, int t);
    void pointsCell(const ResultsField& field, int index, int t);
    void lapList(const ResultsField& field, int record);
    void textCells(const ResultsField& field, int index);
    void separator(const ResultsField& field);
    void endOfList(int lastPage);
    void stampAndFooters(int listingPage);
    std::string groupCountText() const;
};

std::string PageLayoutSteps::groupCountText() const {
    if (L.byPercent) {
        // The share is of the whole listing, not of the page: 12 of 48 records gives 25.0%. An
        // empty listing gives 0 instead of a division by zero.
        double percent = count() ? 100.0 * s.groupCount / count() : 0.0;
        return format("%s: %d %4.1f%%", L.words.groupCount.c_str(), s.groupCount, percent);
    }
    return format("%s: %d", L.words.groupCount.c_str(), s.groupCount);
}

// Walks the columns of a row and draws their headings. With draw false it still moves the column
// and fills fieldColumns, which the totals line in endOfList depends on. The widths have to agree
// with underlineBars and with the cells that drawRecord prints, so a change to a column means
// changing all three.
void PageLayoutSteps::headings(bool draw) {
    auto text = [&](const std::string& t) {
        if (draw) p.printText(t);
    };
    s.fieldColumns.assign(L.fields.size(), 0);
    for (int c = 0; c < L.columns; ++c) {
        // The second and later column groups go on from where the group before them ended.
        if (c == 0) col() = s.leftColumn;
        if (!L.databaseListing) {
            if (L.placeNumbers) {
                text(L.placeHeading.empty() ? L.words.place : L.placeHeading);
                // Five digits and a blank, as drawRecord prints the place.
                col() += 6;
            }
            if (!L.overallPlaces.empty()) {
                text(L.overallTotal ? "O'All/Total" : "O'All");
                col() += L.overallTotal ? 12 : 6;
            }
            for (size_t t = 0; t < L.teamColumns.size(); ++t) {
                text("TmPl");
                col() += 5;
            }
        }
        for (size_t i = 0; i < L.fields.size(); ++i) {
            const ResultsField& f = L.fields[i];
            for (const ResultsDivision& d : f.divisions) {
                text(d.heading);
                col() += d.width;
                if (d.showTotal) {
                    text("/Tot");
                    col() += d.totalWidth + 1;
                }
                // A division takes width + 1 columns, or width + totalWidth + 2 with a total; the
                // defaults give 3 + 4 + 2 = 9. fieldCells moves on by the same amounts.
                col() += 1;
            }
            if (f.place) {
                text(L.words.rank);
                col() += 5;
            }
            if (!f.lapCounts.empty()) {
                text(L.words.laps);
                col() += 5;
            }
            // Taken after the division, rank and lap columns, so a total lands under the field's
            // own value. One position per field is enough because the totals are drawn under the
            // first group.
            if (c == 0) s.fieldColumns[i] = col();
            const int width = f.times.empty() ? f.width : f.timeWidth;
            std::string heading = f.heading;
            proper_case(heading);
            // Cut to the column so that it cannot run into the next heading. A negative width
            // becomes 0 first, since as a size_t it would turn into a huge length.
            if (static_cast<int>(heading.size()) > width) heading.resize(static_cast<size_t>(std::max(width, 0)));
            text(heading);
            col() += width + 1;
            // The message and the standards mark have no heading, but their room has to be passed
            // over.
            if (f.personalRecordValue) col() += static_cast<int>(f.personalRecordMessage.size());
            if (!f.standards.empty()) col() += 1;
            if (f.paceDistance != 0) {
                text(L.words.pace);
                col() += 6;
            }
            if (f.rateDistance != 0) {
                text(L.words.rate);
                col() += 5;
            }
            if (f.points) {
                static const int advance[] = {5, 8, 9, 10};
                // The precision indexes the table of four widths; the clamp keeps values outside 0
                // to 3 within it.
                int precision = std::clamp(L.pointsPrecision, 0, 3);
                text(precision ? "Points" : "Pts");
                col() += advance[precision];
            }
            if (f.performanceDistance != 0) {
                text("PerF");
                col() += 5;
            }
        }
    }
    if (L.countColumn) {
        text("CT ");
        col() += 3;
    }
    // The line moves on even when nothing is drawn, which is why renderPage restores it after a
    // silent walk.
    ++line();
}

// Follows the same order of columns as headings. drawBar moves on past the bar and one blank, so
// each width here is one less than the heading's advance: 5 for the place where headings adds 6.
void PageLayoutSteps::underlineBars() {
    for (int c = 0; c < L.columns; ++c) {
        if (c == 0) col() = s.leftColumn;
        if (!L.databaseListing) {
            if (L.placeNumbers) p.drawBar(5);
            if (!L.overallPlaces.empty()) p.drawBar(L.overallTotal ? 11 : 5);
            for (size_t t = 0; t < L.teamColumns.size(); ++t) p.drawBar(4);
        }
        for (const ResultsField& f : L.fields) {
            for (const ResultsDivision& d : f.divisions) {
                p.drawBar(d.width);
                if (d.showTotal) {
                    // Steps back over the blank after the place's bar, so the total's bar joins
                    // it. With widths 3 and 4 that is 4 - 1 + 6 = 9 columns, as in headings.
                    col() -= 1;
                    p.drawBar(d.totalWidth + 1);
                }
            }
            if (f.place) p.drawBar(4);
            if (!f.lapCounts.empty()) p.drawBar(4);
            p.drawBar(f.times.empty() ? f.width : f.timeWidth);
            if (f.personalRecordValue) col() += static_cast<int>(f.personalRecordMessage.size());
            if (!f.standards.empty()) col() += 1;
            if (f.paceDistance != 0) p.drawBar(5);
            if (f.rateDistance != 0) p.drawBar(4);
            if (f.points) {
                static const int widths[] = {4, 7, 8, 9};
                p.drawBar(widths[std::clamp(L.pointsPrecision, 0, 3)]);
            }
            if (f.performanceDistance != 0) p.drawBar(4);
        }
    }
    if (L.countColumn) p.drawBar(2);
    ++line();
}

// Draws one line per group in place of the records. It counts runs of equal neighbours, so the
// records have to be sorted by the group: M, M, F, F, F gives M 2 (40.0%) and F 3 (60.0%), while a
// value that comes back later gets a second line.
void PageLayoutSteps::tally() {
    // Leaves before the percentage could divide by zero and before an empty group would be drawn.
    if (count() == 0) return;
    auto drawGroup = [&](const std::string& value, int n, bool last) {
        col() = s.leftColumn;
        if (L.byPercent)
            p.printText(format("%s = %s %6u %5.1f%%", L.byLabel.c_str(), value.c_str(), static_cast<unsigned>(n),
                               100.0 * n / count()));
        else p.printText(format("%s = %s %6u", L.byLabel.c_str(), value.c_str(), static_cast<unsigned>(n)));
        line() += last ? 2 : 1;
    };
    std::string current;
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        read(L.records[static_cast<size_t>(i)]);
        std::string value = groupValue();
        // The first record has no group before it to draw, even when its own value differs from
        // the empty start value.
        if (i > 0 && value != current) {
            drawGroup(current, n, false);
            n = 0;
        }
        current = value;
        ++n;
    }
    // No change of value follows the last group, so it is drawn after the loop, with a blank line
    // behind it.
    drawGroup(current, n, true);
    if (L.recordsTotal) {
        col() = s.leftColumn;
        p.printText(format("%s = %u", L.words.recordsTotal.c_str(), static_cast<unsigned>(count())));
        ++line();
    }
}

// Needs the record already read. It compares the record's group with the last one seen; on a
// change it closes the old group with its count and writes the new group's heading.
void PageLayoutSteps::groupBreak(int c) {
    std::string value = groupValue();
    if (value != s.group) {
        s.group = value;
        ++line();
        col() = 0;
        // A count of 0 means that no record of the old group was drawn on this page, so there is
        // no count line to write.
        if (s.groupCount != 0) {
            col() = c == 0 ? s.leftColumn : 0;
            p.printText(groupCountText());
            line() += 2;
            col() = 0;
            s.groupCount = 0;
            line() += 2;
            if (L.formFeedAfterBy) p.nextPage();
        }
        col() = s.leftColumn;
        p.printText(L.byLabel + " = " + value);
        line() += 3;
    }
    // Counted after the break, so the first record of a new group makes its count 1.
    ++s.groupCount;
}

// Draws one record in one column group. index is its position in the listing and record its number
// in the database; places and team lists go by the first, times and division places by the second.
void PageLayoutSteps::drawRecord(int index, int record, int c) {
    if (s.pending) col() += s.pending;
    s.squeeze.clear();
    s.pending = 0;
    // Read right before drawing: all value pointers share one buffer, and with several columns the
    // record drawn before this one was a different one.
    read(record);
    if (L.countColumn) s.rowCount = 1;
    if (!L.byLabel.empty()) groupBreak(c);
    if (!L.leadText.empty()) {
        if (c == 0) col() = s.leftColumn;
        p.printText(L.leadText);
        col() += static_cast<int>(L.leadText.size());
    }
    if (!L.databaseListing) {
        if (L.placeNumbers) {
            p.printRight(5, format("%5d", index + 1));
            col() += 1;
        }
        if (!L.overallPlaces.empty()) {
            // Overall places are kept per record number, while the team places below are kept per
            // list position.
            p.printRight(5, format("%5u", static_cast<unsigned>(valueAt(L.overallPlaces, record))));
            col() += 1;
            // "/total " follows the place at once and ends the column: 12 wide, as its heading.
            if (L.overallTotal) p.printRight(6, format("/%-5u ", static_cast<unsigned>(L.overallTotal)));
        }
        for (const ResultsTeamColumn& team : L.teamColumns) {
            int place = valueAt(team.places, index);
            // A place of 0 means none: the cell stays blank but takes the same four columns, so
            // that the cells after it stay aligned.
            if (place) p.printRight(4, format("%4u", static_cast<unsigned>(place)));
            else col() += 4;
            col() += 1;
        }
    }
    for (size_t i = 0; i < L.fields.size(); ++i) fieldCells(L.fields[i], i, index, record);
    // Squeezed texts wait for the next ordinary text field. When the record ends without one, they
    // are drawn here.
    if (!s.squeeze.empty()) {
        p.printText(s.squeeze);
        col() += s.pending;
        s.squeeze.clear();
        s.pending = 0;
    }
    for (const ResultsTeamColumn& team : L.teamColumns) {
        if (team.codes.empty()) continue;
        // A list position beyond the end of the codes gets a blank.
        char code = static_cast<size_t>(index) < team.codes.size() ? team.codes[static_cast<size_t>(index)] : ' ';
        p.printText(format(" %c ", code));
        col() += 3;
    }
    if (L.countColumn) {
        // rowCount starts at 1 for each record and textCells adds one per filled COUNT field, so
        // three filled fields show 4 - 1 = 3.
        p.printRight(2, format("%2u", static_cast<unsigned>(s.rowCount - 1)));
        col() += 1;
    }
}

// Draws the division places first, then one kind of value: times win over the record number, and
// that wins over database text. A lap list and the separator follow.
void PageLayoutSteps::fieldCells(const ResultsField& f, size_t, int index, int record) {
    for (const ResultsDivision& d : f.divisions) {
        int place = valueAt(d.places, record);
        if (place) p.printRight(d.width, formatNumber(d.placeFormat, place));
        else col() += d.width;
        // The total depends on the place: a runner without a place in the division gets blanks for
        // both.
        if (d.showTotal && place) {
            p.printText(formatNumber(d.totalFormat, valueAt(d.totals, record)));
            col() += d.totalWidth + 2;
        } else if (d.showTotal) {
            col() += d.totalWidth + 2;
        } else {
            col() += 1;
        }
    }
    if (!f.times.empty()) {
        timedCells(f, index, record);
    } else if (f.recordNumber) {
        p.printRight(5, format("%5u", static_cast<unsigned>(record)));
        // The number takes five columns and the rest of the field is passed over: a width of 8
        // adds 3, a width below 5 adds nothing.
        col() += std::max(f.width - 5, 0);
    } else if (f.value) {
        textCells(f, index);
    }
    if (!f.lapCounts.empty() && !f.finalTime) lapList(f, record);
    // While squeezed texts wait, no separator is drawn; textCells has already put a blank after
    // each of them.
    if (s.pending == 0) separator(f);
}

// Draws a timed column and the columns derived from it. Times are hundredths of a second, and both
// 0 and kNoTime stand for a missing time, so the derived cells test for both.
void PageLayoutSteps::timedCells(const ResultsField& f, int index, int record) {
    const int t = valueAt(f.times, record);
    if (f.place) {
        int place = valueAt(f.places, record);
        if (place) p.printRight(4, format("%4u", static_cast<unsigned>(place)));
        else col() += 4;
        col() += 1;
    }
    if (!f.lapCounts.empty()) {
        p.printRight(4, format("%4d", valueAt(f.lapCounts, record)));
        col() += 1;
    }
    if (f.ageGradePercent) {
        // Age grades are hundredths of a per cent.
        if (t != 0 && t != kNoTime) p.printRight(7, format("%7.3f", t / 100.0));
        else col() += 7;
        col() += 1;
    } else {
        const bool flags = f.absolute || f.minus;
        p.printTime(t, f.timeFormat, flags, flags);
    }
    if (f.personalRecordValue) {
        int best = parseTimeText(trimmed(f.personalRecordValue), false);
        // The message needs a time strictly faster than the stored best; equalling it is not
        // enough. The column moves on either way, which keeps the rest of the row aligned.
        if (t != 0 && t != kNoTime && t < best) p.printText(f.personalRecordMessage);
        col() += static_cast<int>(f.personalRecordMessage.size());
    }
    if (!f.standards.empty()) standardsMark(f, t);
    if (f.paceDistance != 0) {
        col() += 1;
        // Hundredths per unit of distance, rounded: 120000 over a distance of 5 gives 24000, or
        // 4:00. A missing time is passed on unchanged instead of being divided.
        int pace = t == kNoTime || t == 0 ? t : static_cast<int>(static_cast<unsigned>(t / f.paceDistance + 0.5));
        p.printTime(pace, 1, false, false);
    }
    if (f.rateDistance != 0) {
        col() += 1;
        // Whole seconds, tested for 0 before the division. A distance of 10 in 2400 seconds gives
        // 10 x 3600 / 2400 = 15.0.
        int seconds = t / 100;
        if (seconds != 0 && t != kNoTime) p.printRight(4, format("%4.1f", f.rateDistance * 3600 / seconds));
        else col() += 4;
    }
    if (f.points) pointsCell(f, index, t);
    if (f.performanceDistance != 0) {
        int seconds = t / 100;
        if (seconds != 0 && t != kNoTime) {
            std::string sex = trimmed(L.sexValue);
            bool female = sex.size() == 1 && std::toupper(static_cast<unsigned char>(sex[0])) == 'F';
            // The record's sex picks the formula: a lone F or f takes the first, anything else, a
            // blank included, the second. For a distance of 1 in 300 seconds they give 557 and 470
            // after rounding.
            double factor = female ? (167000.0 / seconds) * std::pow(f.performanceDistance, 1.0425)
                                   : (141000.0 / seconds) * std::pow(f.performanceDistance, 1.0631);
            p.printRight(5, format(" %4u", static_cast<unsigned>(factor + 0.5)));
        } else {
            col() += 5;
        }
    }
}

// Marks a time that meets the open standard or, failing that, the one for the runner's age. The
// bits set in markers make stampAndFooters print the matching explanation below the list.
void PageLayoutSteps::standardsMark(const ResultsField& f, int t) {
    if (!L.sexValue || !L.ageValue) return;
    std::string sex = trimmed(L.sexValue);
    // Men fill entries 0 to 99 and women 100 to 199. The first entry of each half serves as the
    // open standard, and age 45 is entry 45 or 145.
    int index = !sex.empty() && sex[0] == 'F' ? 100 : 0;
    int seconds = t / 100;
    // A runner without a time earns no mark.
    if (seconds != 0 && t != kNoTime) {
        // A standard of 0 cannot be met, since seconds is at least 1 here; a missing entry
        // therefore gives no mark.
        if (seconds <= valueAt(f.standards, index)) {
            p.printText("#");
            s.markers |= 1;
        } else {
            int age = std::atoi(L.ageValue);
            if (age >= 0 && age <= 99 && seconds <= valueAt(f.standards, index + age)) {
                p.printText("*");
                s.markers |= 2;
            }
        }
    }
    col() += 1;
}

// Points come from one of two sources. A filled points table goes by list position; without one,
// the field's points are scaled by the best time over the runner's time.
void PageLayoutSteps::pointsCell(const ResultsField& f, int index, int t) {
    const int precision = std::clamp(L.pointsPrecision, 0, 3);
    if (!L.pointsTable.empty() && L.pointsTable[0] >= 1) {
        const int entries = static_cast<int>(L.pointsTable[0]);
        // Positions past the end of the table earn its last entry: with a count of 3 and entries
        // 10, 8 and 6, the fifth runner gets 6. The size test below also covers a count larger
        // than the table itself.
        const int position = std::min(index + 1, entries);
        const double value = L.pointsTable[static_cast<size_t>(
            std::min<size_t>(static_cast<size_t>(position), L.pointsTable.size() - 1))];
        if (precision == 1) p.printRight(7, format(" %6.1f", value * L.pointsFactor));
        else if (precision == 2) p.printRight(7, format(" %7.2f", value * L.pointsFactor));
        else if (precision == 3) p.printRight(8, format(" %8.3f", value * L.pointsFactor));
        else {
            // Rounded to whole points, so 5 x 1.5 = 7.5 shows as 8. A result of 0 leaves the cell
            // blank.
            unsigned points = static_cast<unsigned>(L.pointsFactor * value + 0.5);
            if (points) p.printRight(5, format("%4u", points));
            else col() += 5;
        }
        col() += 1;
        return;
    }
    // Without a time there is nothing to scale, and the test keeps a zero out of the divisions
    // below.
    if (t / 100 == 0 || t == kNoTime) {
        col() += 5;
        return;
    }
    // 1000 points with a best time of 90000 and a time of 100000 gives 900. The whole-number form
    // below multiplies in 64 bits, because points times hundredths can exceed an int, and it drops
    // the fraction instead of rounding.
    const double points = static_cast<double>(f.points) * f.bestTime / t;
    if (precision == 1) p.printRight(7, format(" %6.1f", points));
    else if (precision == 2) p.printRight(8, format(" %7.2f", points));
    else if (precision == 3) p.printRight(9, format(" %8.3f", points));
    else p.printRight(5, format("%4u", static_cast<unsigned>(static_cast<long long>(f.points) * f.bestTime / t)));
}

// Lists a runner's laps as number, split and running time by searching all crossings of the event.
// With net time the first crossing is the start: crossings at 6000, 36000 and 66000 list lap 1 as
// 30000 / 30000 and lap 2 as 30000 / 60000.
void PageLayoutSteps::lapList(const ResultsField& f, int record) {
    const int listStart = col();
    const int unit = timeFormatUnit(f.timeFormat);
    int crossing = 0;
    int start = 0;
    int previous = 0;
    bool wrap = false;
    // The count in [0] is limited to the entries that are really there; an empty list gives -1 and
    // the loop does not run.
    const int entries = std::min<int>(valueAt(f.crossingRecords, 0), static_cast<int>(f.crossingRecords.size()) - 1);
    for (int i = 1; i <= entries; ++i) {
        if (f.crossingRecords[static_cast<size_t>(i)] != record) continue;
        int time = valueAt(f.crossingTimes, i);
        // Rounding the crossing before any subtraction keeps the splits adding up to the running
        // times.
        if (L.roundFirst) time = roundUpToMultiple(time, unit);
        ++crossing;
        if (f.netTime && crossing == 1) {
            start = time;
            previous = time;
            continue;
        }
        // The line break waits until another lap has to be drawn, so a list that ends exactly at
        // the line length leaves no empty line. Further lines start under the first lap.
        if (wrap) {
            ++line();
            col() = listStart;
            s.lapBreak = true;
            wrap = false;
        }
        const int number = f.netTime ? crossing - 1 : crossing;
        p.printText(format(" %3u: ", static_cast<unsigned>(number)));
        col() += 6;
        p.printTime(time - previous, f.splitTimeFormat, false, false);
        col() += 1;
        p.printTime(time - start, f.timeFormat, false, false);
        previous = time;
        // Measured from the left column, so the preview's scroll offset does not change where a
        // list breaks.
        if (col() - s.leftColumn >= L.lineLength) wrap = true;
    }
}

// Draws a text field or saves it up. Squeezed texts are collected with one blank after each and
// drawn together with the next ordinary field: MARY in a width of 10, then JONES in a width of 12,
// gives "MARY JONES".
void PageLayoutSteps::textCells(const ResultsField& f, int index) {
    std::string value = caseApplied(f.value, f.textCase);
    if (f.place) {
        p.printRight(4, format("%4u", static_cast<unsigned>(index + 1)));
        col() += 1;
    }
    std::string shown = trimmedRight(value);
    if (f.squeeze) {
        s.squeeze += shown + " ";
        if (s.squeeze.size() > kTextLimit) s.squeeze.resize(kTextLimit);
        s.pending += f.width + 1;
    } else {
        s.squeeze += shown;
        if (s.squeeze.size() > kTextLimit) s.squeeze.resize(kTextLimit);
        if (f.rightAligned) {
            int start = col();
            p.printRight(f.width, shown);
            // Put back so that the advance below serves both alignments.
            col() = start;
        } else {
            p.printText(s.squeeze);
        }
        s.squeeze.clear();
        // Moves past this field and all the columns reserved by the squeezed ones, 12 + 11 = 23 in
        // the example, so the next field stands under its heading however short the texts were.
        col() += f.width + s.pending;
        s.pending = 0;
    }
    // COUNT looks at the value and not at what was drawn: a field of blanks does not count.
    if (f.count && !trimmed(value.c_str()).empty()) ++s.rowCount;
}

// A separator may hold line feeds. Each one starts a new line at the left column, and the text
// after the last one moves the column on, so a record can spread over several lines.
void PageLayoutSteps::separator(const ResultsField& f) {
    size_t start = 0;
    for (size_t lf = f.separator.find('\n'); lf != std::string::npos;
         start = lf + 1, lf = f.separator.find('\n', start)) {
        p.printText(f.separator.substr(start, lf - start));
        col() = s.leftColumn;
        ++line();
    }
    std::string last = f.separator.substr(start);
    p.printText(last);
    col() += static_cast<int>(last.size());
}

// Closes the list on its last page with the totals, the last group's count and the number of
// records, each only when the listing asks for it.
void PageLayoutSteps::endOfList(int lastPage) {
    const int perPage = L.recordsPerPage;
    // The range covers the printed pages, not just this one. From page 2 to 3 at 50 a page, with
    // 120 records, it runs from 50 to 120 and lists 70; a first page past the end lists 0.
    const int begin = (L.firstPage - 1) * perPage;
    const int end = std::min(count(), lastPage * perPage);
    const int listed = std::max(end - begin, 0);
    if (L.totalsLine) {
        std::vector<double> totals(L.fields.size(), 0.0);
        // The records are read again, since PageState keeps nothing from earlier pages.
        for (int i = begin; i < end; ++i) {
            read(L.records[static_cast<size_t>(i)]);
            for (size_t k = 0; k < L.fields.size(); ++k) {
                const ResultsField& f = L.fields[k];
                // A field without database text has nothing to add up, and it is skipped again
                // when the totals are drawn.
                if (f.total && f.value) totals[k] += totalNumber(f.totalValue ? f.totalValue : f.value);
            }
        }
        for (size_t k = 0; k < L.fields.size(); ++k) {
            const ResultsField& f = L.fields[k];
            if (!f.total || !f.value) continue;
            const double sum = totals[k];
            // Whole sums are shown without decimals and others with two: 42, but 42.50.
            const bool whole = sum == std::floor(sum);
            // Set by headings, which therefore has to run even when the headings are not shown.
            col() = s.fieldColumns[k];
            p.printRight(f.width, format("%*.*f", f.width, whole ? 0 : 2, sum));
        }
        col() = 0;
        ++line();
    }
    // No new group follows to make groupBreak write this count.
    if (!L.byLabel.empty()) {
        col() = s.leftColumn;
        p.printText(groupCountText());
        line() += 2;
    }
    if (L.databaseListing && L.recordsTotal) {
        ++line();
        col() = s.leftColumn;
        p.printText(format("%s: %d ", L.words.recordsTotal.c_str(), listed));
        line() += 2;
    }
}

// Writes what stands below the list: the course record on listing page 1, the date stamp, the
// explanations of the marks and the footers.
void PageLayoutSteps::stampAndFooters(int listingPage) {
    if (listingPage == 1 && !L.recordText.empty()) {
        const int course = recordSeconds(L.recordText);
        // A record text without a readable time gives 0, and then the whole line is left out.
        if (course != 0) {
            int first = 0;
            for (const ResultsField& f : L.fields) {
                if (!f.times.empty() && count() > 0) {
                    int t = valueAt(f.times, L.records.front());
                    // The first timed field of the first listed record is compared, in whole
                    // seconds. Against a record of 870, a time of 86999 counts as 869 and is new;
                    // 87050 counts as 870 and is not.
                    if (t != 0 && t != kNoTime) first = t / 100;
                    break;
                }
            }
            const bool newRecord = count() > 0 && first != 0 && first < course;
            const std::string& words = newRecord ? L.newRecordCommand : L.recordCommand;
            col() = s.leftColumn;
            p.printText(words);
            col() += static_cast<int>(words.size()) + 1;
            p.printText(L.recordText);
            ++line();
        }
    }
    if (L.dateStamp) {
        // A fixed stamp time gives the same text on each drawing; 0 takes the clock at the moment
        // of drawing.
        std::time_t now = L.stampTime ? L.stampTime : std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int y = local.tm_year + 1900, mo = local.tm_mon + 1, d = local.tm_mday;
        std::string date;
        switch (L.dateFormat) {
        case 1:
        case 5: date = format("  %2d/%02d/%4d", mo, d, y); break;
        case 2:
        case 6: date = format("  %2d/%02d/%4d", d, mo, y); break;
        case 3:
        case 7: date = format("  %4d/%02d/%2d", y, mo, d); break;
        case 4: date = format("  %4d-%02d-%2d", y, mo, d); break;
        // Another format number leaves the date empty, but the time still starts at its usual
        // column.
        default: break;
        }
        col() = s.leftColumn;
        p.printText(date);
        // The date forms are twelve characters long, with one blank after them.
        col() += 13;
        // A value other than 12 or 24 leaves the time out.
        if (L.clockHours == 12) {
            int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
            p.printText(format(" %2d:%02d %s", hour, local.tm_min, local.tm_hour >= 12 ? "PM" : "AM"));
        } else if (L.clockHours == 24) {
            p.printText(format(" %2d:%02d", local.tm_hour, local.tm_min));
        }
        ++line();
    }
    // An explanation appears only on a page where standardsMark drew its mark.
    if (s.markers & 1) {
        col() = s.leftColumn;
        p.printText(L.openStandardMessage);
        ++line();
    }
    if (s.markers & 2) {
        col() = s.leftColumn;
        p.printText(L.ageStandardMessage);
        ++line();
    }
    s.markers = 0;
    for (const std::string& footer : L.footerLines) {
        col() = s.leftColumn;
        p.printText(footer);
        ++line();
    }
}

// Draws one page from the top down: page number, headers, column headings, records, the end of the
// list on the last page, then stamp and footers. page counts from 1 within the printout; with a
// first page of 3, page 1 is listing page 3 and, at 50 records a page, begins at index 100.
void PSPrintout::renderPage(int page) {
    const ResultsListing& L = listing_;
    PageState s;
    PageLayoutSteps steps{*this, L, s};
    const int listingPage = L.firstPage + page - 1;
    const int count = static_cast<int>(L.records.size());
    const int perPage = L.recordsPerPage;
    const int columns = L.columns;
    // Rounded up, so 50 records in 3 columns need 17 rows.
    const int rowsPerPage = perPage > 0 ? (perPage + columns - 1) / columns : 0;
    // An empty listing still has one page, so its closing lines are drawn.
    const int pages = (count && perPage > 0) ? (count - 1) / perPage + 1 : 1;
    const int lastPage = L.lastPage == 0 ? pages : std::min(pages, L.lastPage);
    const int firstIndex = (listingPage - 1) * std::max(perPage, 0);

    s.leftColumn = L.leftMargin - view_.columnOffset;
    topLine_ = layout_.topMargin - view_.lineOffset;
    line_ = topLine_;
    column_ = s.leftColumn;

    if (L.pageNumbers) {
        column_ = L.leftMargin + L.lineLength - 10;
        printText(format("Page %d", listingPage));
        ++line_;
    }
    selectFont(true);
    for (const std::string& header : L.headerLines) {
        column_ = s.leftColumn;
        printText(header);
        ++line_;
    }
    if (L.columnHeadings) {
        steps.headings(true);
        steps.underlineBars();
    } else {
        // The silent walk moves the line as if the headings were there, so the line is put back.
        int line = line_;
        steps.headings(false);
        line_ = line;
    }
    selectFont(false);

    // In these cases the page consists of its top part alone, without records or footers.
    if (L.exclude >= 0 || perPage <= 0) return;
    // A group without any fields asks for counts instead of records. The tally covers the whole
    // listing, and the page ends after it.
    if (L.fields.empty() && !L.byLabel.empty()) {
        steps.tally();
        return;
    }
    if (!L.byLabel.empty()) {
        if (firstIndex > 0 && firstIndex <= count) {
            // The group of the last record on the page before. A group that runs on over the page
            // break then gets no second heading.
            steps.read(L.records[static_cast<size_t>(firstIndex - 1)]);
            s.group = steps.groupValue();
        } else {
            s.group = L.groupValue;
        }
    }
    int rows = rowsPerPage;
    // The last page uses just enough rows to fill its columns evenly: 7 records in 2 columns take
    // 4 rows, so the second column starts with the fifth record.
    if (listingPage == lastPage) rows = (std::min(count - firstIndex, perPage) + columns - 1) / columns;
    const bool singleItem = L.fields.empty() && L.leadText.empty();
    for (int r = firstIndex; r < firstIndex + rows && r < count; ++r) {
        // A row of single items goes on along the line.
        if (!singleItem || r == firstIndex || s.lapBreak) column_ = s.leftColumn;
        s.lapBreak = false;
        for (int c = 0; c < columns; ++c) {
            // Records run down the first column and then down the next. With 4 rows, the first row
            // holds positions 0 and 4 of the page.
            const int position = r + c * rows;
            // Rounding up the rows can leave cells over at the end: 17 rows of 3 make 51 cells for
            // 50 records. They stay empty.
            if (position >= firstIndex + perPage || position >= count) continue;
            steps.drawRecord(position, L.records[static_cast<size_t>(position)], c);
        }
        if (!singleItem || s.lapBreak) ++line_;
    }
    // Comes after the last row, because the group count it writes is complete only then.
    if (listingPage == lastPage) steps.endOfList(lastPage);
    steps.stampAndFooters(listingPage);
}
