// The cells of one listed record: place, overall place and team cells, then for each column
// its division places, rank and laps, its value (a time, an age-grade percentage, a lap list,
// the record number or a field's text), the marks after a time, the derived cells (time
// differences, pace, rate, points, performance factor) and the trailing text.

#include "core/numbers.h"
#include "core/time_text.h"
#include "listing/listing_run.h"
#include "listing/listing_text.h"
#include "core/proper_case.h"
#include "core/markup_text.h"
#include "listing/record_formatter.h"
#include "core/time_formats.h"
#include "racedb/event_results.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"
#include "racedb/race_database.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Rounds hundredths up to whole seconds: 12300 gives 123 and 12301 gives 124. The sum is taken in
// long long so that adding 99 cannot overflow for a very large time.
int wholeSeconds(int t) { return static_cast<int>((static_cast<long long>(t) + 99) / 100); }

// Strips only blanks; a text of blanks alone becomes empty.
std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(start, end - start + 1);
}

std::string trimmedLeft(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Takes an event as a start either by its type or by a name that begins with SCR or STAR in either
// case. A null event is no start, so callers need not check.
bool startName(const EventResults* e) {
    return e && (beginsNoCase(e->name, "SCR") || beginsNoCase(e->name, "STAR") || e->type == kEventStart);
}

// The standard sex and age texts of the current record.
std::string sexText() {
    // A value set for the listing process goes before the standard sex field. With neither, the
    // result is an empty string, which callers treat as not female.
    const char* text = withListingProcessValues([](ListingProcessValues& v) { return v.sexValue; });
    if (!text) {
        const FieldDef* field = raceDatabase().standardField(StandardFieldKind::Sex);
        text = field ? field->text : nullptr;
    }
    return text ? trimmed(text) : std::string();
}

// Looks in the same two places as sexText, but returns the text untrimmed, and null when there is
// none, so callers must test it.
const char* ageText() {
    const char* text = withListingProcessValues([](ListingProcessValues& v) { return v.ageValue; });
    if (!text) {
        const FieldDef* field = raceDatabase().standardField(StandardFieldKind::Age);
        text = field ? field->text : nullptr;
    }
    return text;
}

}  // namespace

// A column without times of its own borrows those of the last time column, so pace or points can
// be attached to a plain text column. The static empty vector keeps the returned reference valid
// when there are no times at all.
const std::vector<int>& RecordFormatter::timesOf(const ListingField& column) const {
    static const std::vector<int> none;
    if (!column.values.empty()) return column.values;
    return lastTimeColumn_ ? lastTimeColumn_->values : none;
}

// Either side of the column's arithmetic can make it a start column, not just its own event.
bool RecordFormatter::isStartColumn(const ListingField& column) const {
    return startName(column.event) || startName(column.operandEvent);
}

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" tall becomes "5"" tall". The separating comma is left to the caller.
void RecordFormatter::writeCsvValue(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        put(text);
        return;
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    put(quoted);
}

// Writes the cells before the first column. The index is the zero-based position in the list and
// record the database number; the vectors used here go by one or the other, and the two must not
// be mixed up.
void RecordFormatter::writeLeadingCells(int index, int record) {
    const int place = index + 1;
    if (!def_.noPlaceNumbers) {
        int t = lastTimeColumn_ ? lastTimeColumn_->values[static_cast<size_t>(record)] : 0;
        int shown = place;
        tdOpen(true);
        if (def_.allowTies && lastTimeColumn_) {
            // A time equal to that of the row before repeats its printed place, and the next
            // different time gets its own position: 100, 100, 105 print as 1, 1, 3. The comparison
            // needs the rows to be written in list order, since the last time and place are kept
            // between calls.
            if (index > 0 && t == lastPlacedTime_) shown = lastPrintedPlace_;
            lastPrintedPlace_ = shown;
            lastPlacedTime_ = t;
            printf("%5d ", shown);
        } else if (prt_.apFormat) {
            printf("%d. ", place);
        } else if (lastTimeColumn_ && t == kNoValue) {
            // Six blanks take the room of the number and its blank, so the cells after it stay in
            // line.
            blanks(6);
        } else {
            printf("%5d ", place);
        }
        tdClose();
        if (xml_) raw("\t\t<place>" + std::to_string(shown) + "</place>\n");
        if (json_) jsonAdd(prt_.placesDone + place);
    }
    if (overallPlaces_) {
        // Overall places are looked up by record number, unlike the team cells below.
        const unsigned overall = static_cast<unsigned>((*overallPlaces_)[static_cast<size_t>(record)]);
        tdOpen(true);
        printf("%5u", overall);
        if (def_.overallTotal) printf("/%-5u ", static_cast<unsigned>(def_.overallTotal));
        else put(" ");
        tdClose();
        if (xml_) {
            raw("<place>" + std::to_string(overall) + "</place>");
            if (def_.overallTotal) raw("\n\t\t<total>" + std::to_string(def_.overallTotal) + "</total>\n\t\t");
        }
        if (json_) {
            jsonAdd(overall);
            if (def_.overallTotal) jsonAdd(def_.overallTotal);
        }
    }
    for (auto& team : def_.teamSpecs) {
        auto cell = [&](const std::vector<int>& values, bool score) {
            // Team values go by position in the list. A vector shorter than the list counts as 0
            // for the rest, which prints as blanks.
            int v = static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
            tdOpen(true);
            if (v) printf("%4u ", static_cast<unsigned>(v));
            else blanks(5);
            tdClose();
            if (xml_) raw("\t\t<tmpl>" + std::to_string(v) + "</tmpl>\n");
            // A score of 0 is a real value in JSON, while a team place of 0 is written as a blank.
            if (json_) jsonAdd(v || score ? Json::Value(v) : Json::Value(" "));
        };
        cell(team->teamPlaces, false);
        if (team->teamTotal) cell(team->teamScores, true);
        if (!team->teamPositions.empty() && def_.teamPosition && !html_) {
            int v = static_cast<size_t>(index) < team->teamPositions.size()
                        ? team->teamPositions[static_cast<size_t>(index)]
                        : 0;
            if (v) printf("%4u ", static_cast<unsigned>(v));
            else blanks(5);
        }
    }
}

// The cursor runs on from column to column, each taking the next divisionCount divisions. Columns
// therefore have to be written in their order, and the cursor must be back at 0 when a record
// begins.
void RecordFormatter::writeDivisionCells(const ListingField& column, int record) {
    for (int d = 0; d < column.divisionCount && divisionCursor_ < def_.divisions.size(); ++d) {
        DivisionSpec& division = *def_.divisions[divisionCursor_++];
        // Places and totals are indexed by record; a record beyond their end counts as having no
        // place.
        int p = record < static_cast<int>(division.places.size()) ? division.places[static_cast<size_t>(record)] : 0;
        int total =
            record < static_cast<int>(division.totals.size()) ? division.totals[static_cast<size_t>(record)] : 0;
        tdOpen(true);
        if (p) {
            printf(division.placeFormat.c_str(), p);
            if (division.showTotal) printf(division.totalFormat.c_str(), total);
            else put(" ");
        } else {
            // Without a place, blanks fill the room of the number and of the total, so later
            // columns stay in line.
            blanks(division.placeWidth);
            if (division.showTotal) blanks(division.totalWidth + 2);
            else put(" ");
        }
        tdClose();
        if (xml_ && p) raw("\t\t<div_pl>" + std::to_string(p) + "</div_pl>\n");
        if (json_) {
            // Empty strings hold the positions in the JSON row, so each record has the same number
            // of values.
            jsonAdd(p ? Json::Value(p) : Json::Value(""));
            if (division.showTotal) jsonAdd(p ? Json::Value(total) : Json::Value(""));
        }
    }
}

// Writes one column in a fixed order: division cells, time, cells derived from the time, then a
// lap list, a record number or a field, and the trailing text last.
void RecordFormatter::writeColumnCells(ListingField& column, bool first, int index, int record) {
    writeDivisionCells(column, record);
    // Cleared for each column, because writeFieldCells sets it and writeTrailingText reads it to
    // drop a separating blank.
    emptySqueezed_ = false;
    if (!column.values.empty()) writeTimeCells(column, index, record);
    writeDerivedCells(column, index, record);
    // With finalTime a lap column shows only its time, and the list of laps is left out.
    if (!column.lapCounts.empty() && !column.finalTime) {
        writeLapList(column, record);
    } else if (column.recordNumber) {
        tdOpen(true);
        printf("%5u", static_cast<unsigned>(record));
        tdClose();
        if (xml_) raw("\t\t<record_number>" + std::to_string(record) + "</record_number>\n");
        if (json_) jsonAdd(record);
    } else if (column.value || first) {
        writeFieldCells(column, first, index);
    }
    writeTrailingText(column, first);
}

// Writes place, laps and the time itself, with its marks. Rows have to come in list order from
// index 0, which sets up the pack times that later rows compare with.
void RecordFormatter::writeTimeCells(ListingField& column, int index, int record) {
    const size_t r = static_cast<size_t>(record);
    // Blanks still owed by squeezed fields are written now, so that times line up from row to row.
    // HTML and JSON need no such padding, but the debt is cleared for them as well.
    if (carry_ > 0 && !json_ && !html_) blanks(carry_);
    carry_ = 0;
    if (column.place) {
        int v = r < column.places.size() ? column.places[r] : 0;
        tdOpen(true);
        if (v) printf("%4u ", static_cast<unsigned>(v));
        else blanks(5);
        tdClose();
        if (xml_ && !column.header.empty()) {
            std::string name = toTagName(column.header);
            raw("\t\t<" + name + ">" + std::to_string(v) + "</" + name + ">\n");
        }
        if (json_) jsonAdd(v ? Json::Value(v) : Json::Value(""));
    }
    // With a fixed number of laps the count would tell the reader nothing new, so it is left out.
    if (!column.lapCounts.empty() && !column.numberOfLaps) {
        int n = column.lapCounts[r];
        tdOpen(true);
        printf("%4d ", n);
        // The first lap may have its own length. With 0.5 for the first lap and 1.0 for the
        // others, 4 laps give 3 * 1.0 + 0.5 = 3.5; no laps give 0.
        float covered = n == 0 ? 0.0f
                               : static_cast<float>(n == 1 ? def_.firstLapDistance
                                                           : (n - 1) * def_.lapDistance + def_.firstLapDistance);
        if (def_.lapDistance != 0) {
            char format[32];
            // Builds the number format from the precision: 2 gives a width of 5 with two decimals.
            // The doubled percent sign leaves a single one for the second printf.
            std::snprintf(format, sizeof format, "%%%d.%df ", def_.precision + 3, def_.precision);
            printf(format, static_cast<double>(covered));
        }
        tdClose();
        if (xml_) {
            raw("\t\t<laps>" + std::to_string(n) + "</laps>\n");
            if (def_.lapDistance != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "\t\t<lap_distance>%6.2f</lap_distance>\n", n * def_.lapDistance);
                raw(text);
            }
        }
        if (json_) jsonAdd(n);
    }
    int t = column.values[r];
    if (column.ageGradePercent) {
        // The value here is a percentage in hundredths, not a time: 6543 prints as 65.43. A
        // missing one prints seven blanks, the width of the number.
        const bool none = t < 1 || t == kNoValue;
        tdOpen(true);
        if (none) blanks(7);
        else printf("%7.2f", t / 100.0);
        tdClose();
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", t / 100.0);
        if (xml_) raw(std::string("\t\t<age_percent>") + text + "</age_percent>\n");
        if (json_) jsonAdd(none ? std::string("age-percent") : std::string(text));
        // The time format, the standards' marks and the personal record do not apply to a
        // percentage.
        return;
    }
    // A width of 0 hides the time but not its use: writeDerivedCells still works from the column's
    // values.
    if (column.timeWidth == 0) return;
    size_t columnIndex = 0;
    for (; columnIndex < def_.fields.size(); ++columnIndex) {
        // Looks up the column's own position in the listing by address, since the pack times are
        // kept for each column separately.
        if (def_.fields[columnIndex].get() == &column) break;
    }
    // The first row starts the first pack; without it later rows would be compared with times left
    // from before.
    if (index == 0) {
        firstSeconds_ = wholeSeconds(t);
        packTimes_[columnIndex] = t;
        packStarts_[columnIndex] = t;
    }
    int shown = t;
    if (column.packTime) {
        // A gap of 101 hundredths or more to the runner before starts a new pack, and all in a
        // pack show its first time. Times 1000, 1080, 1170 and 1300 show as 1000, 1000, 1000 and
        // 1300. The gap is measured from the previous runner, not from the start of the pack.
        if (index > 0 && t - packTimes_[columnIndex] >= 101) packStarts_[columnIndex] = t;
        packTimes_[columnIndex] = t;
        shown = packStarts_[columnIndex];
    }
    // For start and absolute columns the same flag asks format_time both to round down and to show
    // zeros, since 0 can be a real result there.
    bool startColumn = column.absolute || isStartColumn(column);
    char text[kTimeTextBuffer] = "";
    format_time(shown, column.timeFormat, startColumn, startColumn, text, prt_.listDnf);
    std::string formatted = text;
    tdOpen(true);
    if (csv_) {
        writeCsvValue(trimmedLeft(formatted));
        put(",");
    } else if (prt_.apFormat || html_) {
        put(trimmedLeft(formatted));
    } else {
        // A time longer than its column widens the cell instead of losing digits.
        putPadded(formatted, std::max(column.timeWidth, static_cast<int>(formatted.size())));
    }
    if (xml_) {
        std::string name = toTagName(column.header);
        raw("\t\t<" + name + ">" + markupText(trimmedLeft(formatted)) + "</" + name + ">\n");
    }
    if (json_) jsonAdd(trimmedLeft(formatted));
    if (!column.tacTable.empty()) {
        std::string sex = sexText();
        const char* age = ageText();
        if (age) {
            // The standards are compared with the runner's own time, even where the pack's time
            // was printed.
            int s = wholeSeconds(t);
            // The table holds two runs of 100 entries, the second for female runners, with the one
            // for a given age at base + age: a woman of 43 uses entry 143. It needs 200 entries,
            // as the highest index reached is 199.
            int base = !sex.empty() && sex[0] == 'F' ? 100 : 0;
            int ageValue = std::atoi(age);
            std::string mark = " ";
            // Without a time only a blank is printed to keep the width, and no mark goes to XML or
            // JSON.
            if (s == 0 || t == kNoValue) {
                mark.clear();
                put(" ");
            } else if (s <= column.tacTable[static_cast<size_t>(base)]) {
                mark = "#";
                // The bits record which marks have been used, 1 for # and 2 for *.
                legendFlags_ |= 1;
            } else if (ageValue >= 0 && ageValue <= 99 && s <= column.tacTable[static_cast<size_t>(base + ageValue)]) {
                mark = "*";
                legendFlags_ |= 2;
            }
            if (!mark.empty()) {
                put(mark);
                if (xml_) raw("\t\t<usatf>" + (mark == " " ? std::string() : mark) + "</usatf>\n");
                if (json_) jsonAdd(mark);
            }
        }
    }
    if (column.personalRecordValue) {
        int best = parseTimeText(trimmed(column.personalRecordValue), false);
        // Only a time strictly below the old best earns the mark; an equal one gets blanks of the
        // same width.
        if (t >= best) {
            blanks(static_cast<int>(column.personalRecordName.size()));
            if (xml_) raw("\t\t<pr></pr>\n");
        } else {
            put(html_ ? markupText(column.personalRecordName) : column.personalRecordName);
            if (xml_) raw("\t\t<pr>" + markupText(column.personalRecordName) + "</pr>\n");
        }
    }
    tdClose();
}

// Writes the cells worked out from the time, in a fixed order: gap to the runner before, gap to
// the first, pace, rate, points and performance factor. Does nothing when neither the column nor
// the listing has times.
void RecordFormatter::writeDerivedCells(ListingField& column, int index, int record) {
    const std::vector<int>& times = timesOf(column);
    if (times.empty()) return;
    const size_t r = static_cast<size_t>(record);
    const int t = times[r];
    const bool missing = t == 0 || t == kNoValue;
    const int format = column.timeFormat;
    const int unit = timeFormatUnit(format);
    // A derived cell: its plain text, in a right-aligned HTML cell, an XML element and a
    // JSON value.
    auto cell = [&](const std::string& plain, const char* element, const std::string& elementText,
                    const Json::Value& json) {
        tdOpen(true);
        put(plain);
        tdClose();
        if (xml_) raw(std::string("\t\t<") + element + ">" + elementText + "</" + element + ">\n");
        if (json_) jsonAdd(json);
    };
    auto timeText = [](int time, int fmt, bool roundDown, bool zeros) {
        char text[kTimeTextBuffer] = "";
        format_time(time, fmt, roundDown, zeros, text, false);
        return std::string(text);
    };
    if (column.timeDifference) {
        // The reference is the record one place up in the list; the first row is its own reference
        // and shows no gap.
        int reference = index == 0 ? t : times[static_cast<size_t>(records_[static_cast<size_t>(index - 1)])];
        // Both times are rounded before the subtraction, so the gap matches the times as printed.
        // With a unit of 100, 1210 and 1390 become 1300 and 1400 and give 100, not 180. A time
        // below the reference gives 0.
        int d = (!missing && t >= reference) ? roundUpToMultiple(t, unit) - roundUpToMultiple(reference, unit) : 0;
        std::string text =
            (index == 0 || missing) ? timeText(d, format, false, false) : timeText(d + 1, format, true, false);
        cell(" " + text, "time_diff", trimmedLeft(text), trimmedLeft(text));
    }
    if (column.totalDifference) {
        // The first listed record is the reference for all rows, so the list must not be empty and
        // is expected to begin with the winner.
        int reference = times[static_cast<size_t>(records_.front())];
        // Uses the unit of the gap cell above when both are printed, so the two agree: times
        // rounded to 1300, 1400 and 1700 have gaps of 100 and 300 and a total of 400.
        int u = (column.timeDifference || def_.roundFirst) ? unit : 0;
        int d = (!missing && t >= reference) ? roundUpToMultiple(t, u) - roundUpToMultiple(reference, u) : 0;
        std::string text =
            (index == 0 || missing) ? timeText(d, format, true, false) : timeText(d, format, false, false);
        tdOpen(true);
        put(text);
        tdClose();
        if (xml_) raw("\t\t<total_time_diff>" + trimmedLeft(text) + "\t\t</total_time_diff>\n");
        if (json_) jsonAdd(trimmedLeft(text));
    }
    if (column.paceDistance != 0) {
        // Time per unit of distance, rounded up to a whole second: 123456 over 5 is 24691, which
        // becomes 24700. A missing time is passed on unchanged instead of being divided.
        int pace = t == kNoValue ? kNoValue : roundUpToMultiple(static_cast<int>(t / column.paceDistance), 100);
        std::string text = timeText(pace, 1, false, false);
        cell(" " + text + (csv_ ? "," : ""), "pace", text, t == kNoValue ? std::string() : trimmedLeft(text));
    }
    if (column.rateDistance != 0) {
        // Distance per hour from the time in whole seconds: 10 in 2400 seconds gives 15.0. The
        // test for 0 below also guards the division.
        int s = wholeSeconds(t);
        if (s != 0 && t != kNoValue) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f", column.rateDistance * 3600 / s);
            char plain[64];
            std::snprintf(plain, sizeof plain, " %4.1f", column.rateDistance * 3600 / s);
            cell(plain, "rate", text, std::string(text));
        } else {
            cell("     ", "rate", "", std::string());
        }
    }
    if (column.points) {
        const int place = index + 1;
        // With a precision of 0 the format is not used; any value other than 1 or 2 gives three
        // decimals.
        const char* precisionFormat = def_.precision == 1 ? " %6.1f" : def_.precision == 2 ? " %7.2f" : " %8.3f";
        char text[64] = "     ";
        Json::Value value("");
        // Entry 0 of the points table holds the number of places that follow, and places beyond it
        // get the last entry. With 3, 10, 8, 5 the second place scores 8 and the fifth scores 5.
        if (!def_.pointsTable.empty() && def_.pointsTable[0] >= 1) {
            int n = static_cast<int>(def_.pointsTable[0]);
            double v = def_.pointsTable[static_cast<size_t>(std::min(place, n))];
            if (def_.precision) {
                std::snprintf(text, sizeof text, precisionFormat, v * def_.pointsFactor);
                value = v * def_.pointsFactor;
            } else {
                // Adding 0.5 rounds to the nearest whole number. A result of 0 keeps the blank
                // text and the empty JSON value set above.
                unsigned points = static_cast<unsigned>(def_.pointsFactor * v + 0.5);
                if (points) {
                    std::snprintf(text, sizeof text, " %4u", points);
                    value = points;
                }
            }
        } else if (wholeSeconds(t) != 0 && t != kNoValue) {
            // Without a table, points fall in proportion to the winning time: 1000 points, a
            // winning value of 6000 and a time of 6300 give 952.38.
            long long best = column.winningValue;
            if (def_.precision) {
                double points = static_cast<double>(column.points) * static_cast<double>(best) / t;
                std::snprintf(text, sizeof text, precisionFormat, points);
                value = points;
            } else {
                // The product is taken in long long, as points times a winning time can exceed an
                // int. The division drops the fraction, so 952.38 becomes 952.
                unsigned points = static_cast<unsigned>(static_cast<long long>(column.points) * best / t);
                std::snprintf(text, sizeof text, " %4u", points);
                value = points;
            }
        }
        cell(text, "points", text, value);
    }
    if (column.performanceDistance != 0) {
        int s = wholeSeconds(t);
        if (s == 0 || t == kNoValue) {
            cell("     ", "performance_factor", "     ", std::string());
        } else {
            std::string sex = sexText();
            // Only a single F, in either case, selects the female constants; any other text, or
            // none, takes the other pair.
            bool female = sex.size() == 1 && std::toupper(static_cast<unsigned char>(sex[0])) == 'F';
            double k = female ? 167000 : 141000;
            double e = female ? 1.0425 : 1.0631;
            // The factor falls with the time and rises a little faster than the distance, as the
            // exponents are above 1. A man's 3600 seconds over a distance of 10 give 141000 / 3600
            // * 10 to the power 1.0631, about 452.9, printed as 453.
            unsigned factor = static_cast<unsigned>(k / s * std::pow(column.performanceDistance, e) + 0.5);
            char text[64];
            std::snprintf(text, sizeof text, " %4u", factor);
            tdOpen(false);
            put(text);
            tdClose();
            if (xml_) raw(std::string("\t\t<performance_factor>") + text + "</performance_factor>\n");
            if (json_) jsonAdd(factor);
        }
    }
}

// Lists the laps of one runner with split and elapsed time. It searches the event's places again
// for the record, because the column's values hold only one time for each runner.
void RecordFormatter::writeLapList(ListingField& column, int record) {
    if (html_ && !cellOpen_) raw("<td>");
    if (xml_) {
        raw("\t\t<laps>");
        // Lets the plain text of the laps through into the XML element; it must be switched off
        // again before the element is closed.
        plainOff_ = false;
    }
    int written = 0;
    if (column.event) {
        EventSnapshot s = snapshotEvent(*column.event);
        const int unit = timeFormatUnit(column.timeFormat);
        // Remembers where the list begins, so that continued lines are indented to the same
        // column.
        const int startColumn = outputColumn_;
        int passing = 0;
        int start = 0;
        int previousElapsed = 0;
        bool wrap = false;
        for (int p = 1; p <= s.finCount(); ++p) {
            if (s.fin[static_cast<size_t>(p)] != record) continue;
            ++passing;
            if (column.maxLaps && passing > column.maxLaps) break;
            // The line break waits until another lap is really due, so a list that ends at the
            // line's edge leaves no empty line. The new line is added to the page's count.
            if (wrap) {
                put("\n");
                ++pageLines_;
                blanks(startColumn);
                wrap = false;
            }
            // Passings are numbered before the tests, so skipped ones still count and the lap
            // numbers printed stay right.
            if (passing < column.minLaps) continue;
            int T = roundUpToMultiple(s.time(p), unit);
            int lap = passing;
            if (column.netTime) {
                // In net time the first passing gives only the start, and lap numbers move down by
                // one: the fourth passing is lap 3.
                if (passing == 1) {
                    start = T;
                    continue;
                }
                lap = passing - 1;
            }
            printf(" %3u: ", static_cast<unsigned>(lap));
            if (def_.lapDistance != 0)
                printf(" %7.2f ",
                       lap == 1 ? def_.firstLapDistance : (lap - 1) * def_.lapDistance + def_.firstLapDistance);
            // Elapsed time is counted from one base only: the runner's first passing, else the
            // operand event's time, else the constant. With a start at 500, passings at 1700 and
            // 3000 give elapsed times of 1200 and 2500 and splits of 1200 and 1300.
            int elapsed = T;
            if (column.netTime) elapsed = T - start;
            else if (!column.operandValues.empty()) elapsed = T - column.operandValues[static_cast<size_t>(record)];
            else if (column.constantTime) elapsed = T - column.constantTime;
            writeTime(elapsed - previousElapsed, column.splitTimeFormat, false, false);
            put(" ");
            writeTime(elapsed, column.splitTimeFormat, false, false);
            if (json_) {
                jsonAdd(trimmedLeft(format_time(elapsed - previousElapsed, column.splitTimeFormat)));
                jsonAdd(trimmedLeft(format_time(elapsed, column.splitTimeFormat)));
                ++written;
            }
            previousElapsed = elapsed;
            // The width is checked after a lap is written, so a lap is never split between two
            // lines.
            if (outputColumn_ >= def_.lineLength) wrap = true;
        }
    }
    if (json_) {
        // Each record gets two values for each of maxLaps_ laps, so the JSON columns after the
        // list keep their positions.
        for (; written < maxLaps_; ++written) {
            jsonAdd("");
            jsonAdd("");
        }
    }
    if (xml_) {
        plainOff_ = true;
        raw("</laps>\n");
    }
    if (html_) {
        raw("</td>");
        cellOpen_ = false;
    }
}

// Writes a database field in the form that the output needs and keeps the carry_ account for
// squeezed columns. Also adds to the column's total and to the count of filled cells.
void RecordFormatter::writeFieldCells(ListingField& column, bool first, int index) {
    if (first && !column.value) {
        // A first column without a value still gets its comma, so the CSV cells after it are not
        // shifted.
        if (csv_) put(",");
        return;
    }
    // The case is changed in the value's own buffer, not in a copy, so the buffer must be writable
    // and other readers of it see the changed text as well.
    char* text = const_cast<char*>(column.value);
    if (column.textCase == 1) {
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    } else if (column.textCase == 2) {
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    } else if (column.textCase == 3) {
        proper_case(text);
    }
    std::string value = text;
    // The text without its blanks at the end; it decides whether the cell counts as empty and how
    // much of the width it uses.
    std::string right = value;
    while (!right.empty() && right.back() == ' ') right.pop_back();
    if (column.totalFlag) {
        const char* source = column.totalValue ? column.totalValue : text;
        // Reading starts after a dollar sign if there is one, since atof would stop at it:
        // "$25.00" adds 25. Text without a number adds 0.
        const char* dollar = std::strchr(source, '$');
        column.totalSum += std::atof(dollar ? dollar + 1 : source);
    }
    if (column.place) {
        if (!(html_ && cellOpen_)) tdOpen(true);
        printf("%4u ", static_cast<unsigned>(index + 1));
        if (!cellOpen_) tdClose();
        if (xml_) raw("\t\t<place>" + std::to_string(index + 1) + "</place>\n");
        if (json_) jsonAdd(index + 1);
    }
    if (json_ && !first) jsonAdd(trimmed(value));
    if (xml_) {
        std::string both = trimmed(value);
        // XML leaves out empty fields, as its values are found by name, whereas the JSON row above
        // keeps an empty string for its position.
        if (!both.empty()) xmlElement(toTagName(column.header), both);
    }
    if (!column.squeeze) {
        if (csv_) {
            writeCsvValue(trimmed(value));
            put(",");
        } else if (column.dataField && column.dataField->rightJustified()) {
            tdOpen(true);
            int length = column.dataField->length;
            std::string shownText;
            // A wide column puts its extra blanks on the left, so right-justified values still end
            // at the column's edge.
            if (column.columnWidth >= length) {
                if (!html_) blanks(column.columnWidth - length);
                shownText = value.substr(0, static_cast<size_t>(length));
            } else {
                size_t keep = static_cast<size_t>(std::max(column.columnWidth, 0));
                // A narrow column keeps the end of the value, where right-justified text stands:
                // six characters with two leading blanks and 1234 still show 1234 in a width of 4.
                shownText = value.size() > keep ? value.substr(value.size() - keep) : value;
            }
            put(html_ ? markupText(shownText) : shownText);
            tdClose();
        } else {
            // The column takes over the blanks that squeezed columns before it did not use, which
            // brings the next one back into line.
            int width = column.columnWidth + carry_;
            if (html_) {
                if (!first) tdOpen(false);
                put(markupText(right));
                tdClose();
            } else if (prt_.apFormat) {
                put(right);
            } else {
                putPadded(value, width);
            }
        }
        carry_ = 0;
    } else if (!json_) {
        if (html_ && !cellOpen_) {
            raw("<td>");
            cellOpen_ = true;
        }
        if (right.empty()) {
            // An empty value owes one blank, in place of the separating blank that
            // writeTrailingText then leaves out.
            carry_ += 1;
            emptySqueezed_ = true;
        } else {
            put(html_ ? markupText(right) : right);
            // The unused width is carried forward instead of printed: "Ann" in a column of 12
            // leaves 9, and a following column of 20 is padded to 29. Text longer than the room
            // leaves no debt, never a negative one.
            carry_ = column.columnWidth + carry_ - static_cast<int>(right.size());
            if (carry_ < 0) carry_ = 0;
        }
    }
    if (column.countFlag && !right.empty()) ++rowCount_;
}

// Trailing texts are page layout, so XML and JSON get none, and the first column's is not written
// here.
void RecordFormatter::writeTrailingText(ListingField& column, bool first) {
    if (first || xml_ || json_) return;
    const std::string& trailing = column.trailingText;
    // After an empty squeezed field the single separating blank would leave two blanks in a row.
    if (emptySqueezed_ && trailing == " ") return;
    put(html_ ? markupText(trailing) : trailing);
    // A tab lines up the next cell by itself, so blanks still owed would push it too far.
    if (!trailing.empty() && trailing[0] == '\t') carry_ = 0;
    // The column count starts again after a newline, because writeLapList takes its indent and its
    // line break from it.
    if (trailing.find('\n') != std::string::npos) outputColumn_ = 0;
    pageLines_ += column.lineFeeds;
}
