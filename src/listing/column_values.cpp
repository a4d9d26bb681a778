// The cells of one listed record: place, overall place and team cells, then for each column
// its division places, rank and laps, its value (a time, an age-grade percentage, a lap list,
// the record number or a field's text), the marks after a time, the derived cells (time
// differences, pace, rate, points, performance factor) and the trailing text.

#include "core/numbers.h"
#include "core/time_text.h"
#include "listing/listing_run.h"
#include "listing/listing_text.h"
#include "core/proper_case.h"
#include "listing/record_formatter.h"
#include "core/time_formats.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int wholeSeconds(int t) { return static_cast<int>((static_cast<long long>(t) + 99) / 100); }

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

bool startName(const EventResults* e) {
    return e && (beginsNoCase(e->name, "SCR") || beginsNoCase(e->name, "STAR") || e->type == kEventStart);
}

// The standard sex and age texts of the current record.
std::string sexText() {
    const char* text = withListingProcessValues([](ListingProcessValues& v) { return v.sexValue; });
    if (!text) {
        auto lock = dbState().readLock();
        text = dbState().sexField.text;
    }
    return text ? trimmed(text) : std::string();
}

const char* ageText() {
    const char* text = withListingProcessValues([](ListingProcessValues& v) { return v.ageValue; });
    if (!text) {
        auto lock = dbState().readLock();
        text = dbState().ageField.text;
    }
    return text;
}

}  // namespace

const std::vector<int>& RecordFormatter::timesOf(const ListingField& column) const {
    static const std::vector<int> none;
    if (!column.values.empty()) return column.values;
    return lastTimeColumn_ ? lastTimeColumn_->values : none;
}

bool RecordFormatter::isStartColumn(const ListingField& column) const {
    return startName(column.event) || startName(column.operandEvent);
}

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

void RecordFormatter::writeLeadingCells(int index, int record) {
    const int place = index + 1;
    if (!def_.noPlaceNumbers) {
        int t = lastTimeColumn_ ? lastTimeColumn_->values[static_cast<size_t>(record)] : 0;
        if (def_.allowTies && lastTimeColumn_) {
            int shown = place;
            if (index > 0 && t == lastPlacedTime_) shown = lastPrintedPlace_;
            lastPrintedPlace_ = shown;
            lastPlacedTime_ = t;
            printf("%5d ", shown);
        } else if (prt_.apFormat) {
            printf("%d. ", place);
        } else if (lastTimeColumn_ && t == kNoValue) {
            blanks(6);
        } else {
            printf("%5d ", place);
        }
    }
    if (overallPlaces_) {
        printf("%5u", static_cast<unsigned>((*overallPlaces_)[static_cast<size_t>(record)]));
        if (def_.overallTotal) printf("/%-5u ", static_cast<unsigned>(def_.overallTotal));
        else put(" ");
    }
    for (auto& team : def_.teamSpecs) {
        auto cell = [&](const std::vector<int>& values) {
            int v = static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)] : 0;
            if (v) printf("%4u ", static_cast<unsigned>(v));
            else blanks(5);
        };
        cell(team->teamPlaces);
        if (team->teamTotal) cell(team->teamScores);
        if (!team->teamPositions.empty() && def_.teamPosition) cell(team->teamPositions);
    }
}

void RecordFormatter::writeDivisionCells(const ListingField& column, int record) {
    for (int d = 0; d < column.divisionCount && divisionCursor_ < def_.divisions.size(); ++d) {
        DivisionSpec& division = *def_.divisions[divisionCursor_++];
        int p = record < static_cast<int>(division.places.size()) ? division.places[static_cast<size_t>(record)] : 0;
        if (p) {
            printf(division.placeFormat.c_str(), p);
            if (division.showTotal) {
                int total = record < static_cast<int>(division.totals.size()) ? division.totals[static_cast<size_t>(record)] : 0;
                printf(division.totalFormat.c_str(), total);
            } else {
                put(" ");
            }
        } else {
            blanks(division.placeWidth);
            if (division.showTotal) blanks(division.totalWidth + 2);
            else put(" ");
        }
    }
}

void RecordFormatter::writeColumnCells(ListingField& column, bool first, int index, int record) {
    writeDivisionCells(column, record);
    emptySqueezed_ = false;
    if (!column.values.empty()) writeTimeCells(column, index, record);
    writeDerivedCells(column, index, record);
    if (!column.lapCounts.empty() && !column.finalTime) {
        writeLapList(column, record);
    } else if (column.recordNumber) {
        printf("%5u", static_cast<unsigned>(record));
    } else if (column.value || first) {
        writeFieldCells(column, first, index);
    }
    writeTrailingText(column, first);
}

void RecordFormatter::writeTimeCells(ListingField& column, int index, int record) {
    const size_t r = static_cast<size_t>(record);
    if (carry_ > 0) blanks(carry_);
    carry_ = 0;
    if (column.place) {
        int v = r < column.places.size() ? column.places[r] : 0;
        if (v) printf("%4u ", static_cast<unsigned>(v));
        else blanks(5);
    }
    if (!column.lapCounts.empty() && !column.numberOfLaps) {
        int n = column.lapCounts[r];
        printf("%4d ", n);
        if (def_.lapDistance != 0) {
            float covered = n == 0 ? 0.0f
                                   : static_cast<float>(n == 1 ? def_.firstLapDistance
                                                               : (n - 1) * def_.lapDistance + def_.firstLapDistance);
            char format[32];
            std::snprintf(format, sizeof format, "%%%d.%df ", def_.precision + 3, def_.precision);
            printf(format, static_cast<double>(covered));
        }
    }
    int t = column.values[r];
    if (column.ageGradePercent) {
        if (t < 1 || t == kNoValue) blanks(7);
        else printf("%7.2f", t / 100.0);
        return;
    }
    if (column.timeWidth == 0) return;
    size_t columnIndex = 0;
    for (; columnIndex < def_.fields.size(); ++columnIndex) {
        if (def_.fields[columnIndex].get() == &column) break;
    }
    if (index == 0) {
        firstSeconds_ = wholeSeconds(t);
        packTimes_[columnIndex] = t;
        packStarts_[columnIndex] = t;
    }
    int shown = t;
    if (column.packTime) {
        if (index > 0 && t - packTimes_[columnIndex] >= 101) packStarts_[columnIndex] = t;
        packTimes_[columnIndex] = t;
        shown = packStarts_[columnIndex];
    }
    bool startColumn = column.absolute || isStartColumn(column);
    char text[kTimeTextBuffer] = "";
    format_time(shown, column.timeFormat, startColumn, startColumn, text, prt_.listDnf);
    std::string formatted = text;
    if (csv_) {
        writeCsvValue(trimmedLeft(formatted));
        put(",");
    } else if (prt_.apFormat) {
        put(trimmedLeft(formatted));
    } else {
        putPadded(formatted, std::max(column.timeWidth, static_cast<int>(formatted.size())));
    }
    if (!column.tacTable.empty()) {
        std::string sex = sexText();
        const char* age = ageText();
        if (age) {
            int s = wholeSeconds(t);
            int base = !sex.empty() && sex[0] == 'F' ? 100 : 0;
            int ageValue = std::atoi(age);
            if (s == 0 || t == kNoValue) {
                put(" ");
            } else if (s <= column.tacTable[static_cast<size_t>(base)]) {
                put("#");
                legendFlags_ |= 1;
            } else if (ageValue >= 0 && ageValue <= 99 && s <= column.tacTable[static_cast<size_t>(base + ageValue)]) {
                put("*");
                legendFlags_ |= 2;
            } else {
                put(" ");
            }
        }
    }
    if (column.personalRecordValue) {
        int best = parseTimeText(trimmed(column.personalRecordValue), false);
        if (t >= best) blanks(static_cast<int>(column.personalRecordName.size()));
        else put(column.personalRecordName);
    }
}

void RecordFormatter::writeDerivedCells(ListingField& column, int index, int record) {
    const std::vector<int>& times = timesOf(column);
    if (times.empty()) return;
    const size_t r = static_cast<size_t>(record);
    const int t = times[r];
    const bool missing = t == 0 || t == kNoValue;
    const int format = column.timeFormat;
    const int unit = timeFormatUnit(format);
    if (column.timeDifference) {
        int reference = index == 0 ? t : times[static_cast<size_t>(records_[static_cast<size_t>(index - 1)])];
        int d = (!missing && t >= reference) ? roundUpToMultiple(t, unit) - roundUpToMultiple(reference, unit) : 0;
        put(" ");
        if (index == 0 || missing) writeTime(d, format, false, false);
        else writeTime(d + 1, format, true, false);
    }
    if (column.totalDifference) {
        int reference = times[static_cast<size_t>(records_.front())];
        int u = (column.timeDifference || def_.roundFirst) ? unit : 0;
        int d = (!missing && t >= reference) ? roundUpToMultiple(t, u) - roundUpToMultiple(reference, u) : 0;
        if (index == 0 || missing) writeTime(d, format, true, false);
        else writeTime(d, format, false, false);
    }
    if (column.paceDistance != 0) {
        int pace = t == kNoValue ? kNoValue : roundUpToMultiple(static_cast<int>(t / column.paceDistance), 100);
        put(" ");
        writeTime(pace, 1, false, false);
        if (csv_) put(",");
    }
    if (column.rateDistance != 0) {
        int s = wholeSeconds(t);
        if (s != 0 && t != kNoValue) printf(" %4.1f", column.rateDistance * 3600 / s);
        else blanks(5);
    }
    if (column.points) {
        const int place = index + 1;
        const char* precisionFormat = def_.precision == 1 ? " %6.1f" : def_.precision == 2 ? " %7.2f" : " %8.3f";
        if (!def_.pointsTable.empty() && def_.pointsTable[0] >= 1) {
            int n = static_cast<int>(def_.pointsTable[0]);
            double v = def_.pointsTable[static_cast<size_t>(std::min(place, n))];
            if (def_.precision) {
                printf(precisionFormat, v * def_.pointsFactor);
            } else {
                unsigned points = static_cast<unsigned>(def_.pointsFactor * v + 0.5);
                if (points) printf(" %4u", points);
                else blanks(5);
            }
        } else if (wholeSeconds(t) == 0 || t == kNoValue) {
            blanks(5);
        } else {
            long long best = column.winningValue;
            if (def_.precision) printf(precisionFormat, static_cast<double>(column.points) * static_cast<double>(best) / t);
            else printf(" %4u", static_cast<unsigned>(static_cast<long long>(column.points) * best / t));
        }
    }
    if (column.performanceDistance != 0) {
        int s = wholeSeconds(t);
        if (s == 0 || t == kNoValue) {
            blanks(5);
        } else {
            std::string sex = sexText();
            bool female = sex.size() == 1 && std::toupper(static_cast<unsigned char>(sex[0])) == 'F';
            double k = female ? 167000 : 141000;
            double e = female ? 1.0425 : 1.0631;
            printf(" %4u", static_cast<unsigned>(k / s * std::pow(column.performanceDistance, e) + 0.5));
        }
    }
}

void RecordFormatter::writeLapList(ListingField& column, int record) {
    if (!column.event) return;
    EventSnapshot s = snapshotEvent(*column.event);
    const int unit = timeFormatUnit(column.timeFormat);
    const int startColumn = outputColumn_;
    int passing = 0;
    int start = 0;
    int previousElapsed = 0;
    bool wrap = false;
    for (int p = 1; p <= s.finCount(); ++p) {
        if (s.fin[static_cast<size_t>(p)] != record) continue;
        ++passing;
        if (column.maxLaps && passing > column.maxLaps) break;
        if (wrap) {
            put("\n");
            ++pageLines_;
            blanks(startColumn);
            wrap = false;
        }
        if (passing < column.minLaps) continue;
        int T = roundUpToMultiple(s.time(p), unit);
        int lap = passing;
        if (column.netTime) {
            if (passing == 1) {
                start = T;
                continue;
            }
            lap = passing - 1;
        }
        printf(" %3u: ", static_cast<unsigned>(lap));
        if (def_.lapDistance != 0)
            printf(" %7.2f ", lap == 1 ? def_.firstLapDistance : (lap - 1) * def_.lapDistance + def_.firstLapDistance);
        int elapsed = T;
        if (column.netTime) elapsed = T - start;
        else if (!column.operandValues.empty()) elapsed = T - column.operandValues[static_cast<size_t>(record)];
        else if (column.constantTime) elapsed = T - column.constantTime;
        writeTime(elapsed - previousElapsed, column.splitTimeFormat, false, false);
        put(" ");
        writeTime(elapsed, column.splitTimeFormat, false, false);
        previousElapsed = elapsed;
        if (outputColumn_ >= def_.lineLength) wrap = true;
    }
}

void RecordFormatter::writeFieldCells(ListingField& column, bool first, int index) {
    if (first && !column.value) {
        if (csv_) put(",");
        return;
    }
    char* text = const_cast<char*>(column.value);
    if (column.textCase == 1) {
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    } else if (column.textCase == 2) {
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    } else if (column.textCase == 3) {
        proper_case(text);
    }
    std::string value = text;
    if (column.totalFlag) {
        const char* source = column.totalValue ? column.totalValue : text;
        const char* dollar = std::strchr(source, '$');
        column.totalSum += std::atof(dollar ? dollar + 1 : source);
    }
    if (column.place) printf("%4u ", static_cast<unsigned>(index + 1));
    if (!column.squeeze) {
        if (csv_) {
            writeCsvValue(trimmed(value));
            put(",");
        } else if (column.dataField && column.dataField->rightJustified()) {
            int length = column.dataField->length;
            if (column.columnWidth >= length) {
                blanks(column.columnWidth - length);
                put(value.substr(0, static_cast<size_t>(length)));
            } else {
                size_t keep = static_cast<size_t>(std::max(column.columnWidth, 0));
                put(value.size() > keep ? value.substr(value.size() - keep) : value);
            }
        } else {
            int width = column.columnWidth + carry_;
            if (prt_.apFormat) {
                std::string t = value;
                while (!t.empty() && t.back() == ' ') t.pop_back();
                put(t);
            } else {
                putPadded(value, width);
            }
        }
        carry_ = 0;
    } else {
        std::string t = value;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (t.empty()) {
            carry_ += 1;
            emptySqueezed_ = true;
        } else {
            put(t);
            carry_ = column.columnWidth + carry_ - static_cast<int>(t.size());
            if (carry_ < 0) carry_ = 0;
        }
    }
    if (column.countFlag) {
        std::string t = value;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        if (!t.empty()) ++rowCount_;
    }
}

void RecordFormatter::writeTrailingText(ListingField& column, bool first) {
    if (first) return;
    const std::string& trailing = column.trailingText;
    if (emptySqueezed_ && trailing == " ") return;
    put(trailing);
    if (!trailing.empty() && trailing[0] == '\t') carry_ = 0;
    if (trailing.find('\n') != std::string::npos) outputColumn_ = 0;
    pageLines_ += column.lineFeeds;
}
