// EVENT TO DATABASE: instead of printing, the run writes what its columns would show into
// database fields of the listed records (places, times, points, pace, rate, performance
// factor, age grades, differences, laps, distance, division places). Every value is worked
// out first; the fields are written only when the whole phase has its values, so a phase
// that ends early changes no record.

#include "core/time_formats.h"
#include "core/time_text.h"
#include "core/numbers.h"
#include "listing/field_writes.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"
#include "racedb/race_database.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The attribute lets the compiler check the arguments against the format.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    // Text beyond 127 characters is cut, and the result is still zero-terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A time text for a field: a right-justified field keeps the rightmost characters of a
// longer text.
std::string fitTime(const FieldDef& field, std::string text) {
    const size_t length = static_cast<size_t>(std::max(field.length, 0));
    // Must come before fitToField, which cuts from the right. In a right-justified field of length
    // 5, "1:02:03" becomes "02:03" here, where fitToField alone would keep "1:02:".
    if (field.rightJustified() && text.size() > length) text = text.substr(text.size() - length);
    return fitToField(field, text);
}

std::string timeText(int time, int format, bool roundDownOne, bool zeroShowsZeros) {
    return format_time(time, format, roundDownOne, zeroShowsZeros);
}

// The leading integer of a record's key in a search area, and whether its first byte is F.
struct AgeAndSex {
    int age = 0;
    bool female = false;
    // Stays false when an area is missing or does not reach the record; age and female then carry
    // no information.
    bool known = false;
};

AgeAndSex ageAndSex(const SearchArea* ageArea, const SearchArea* sexArea, int record) {
    AgeAndSex a;
    if (!ageArea || !sexArea || record < 0 || record >= ageArea->capacity() || record >= sexArea->capacity()) return a;
    // The copy gives strtol a zero-terminated text, which the key itself need not be. A key
    // without a leading number gives age 0.
    std::string key(ageArea->key(record), static_cast<size_t>(ageArea->searchLength));
    a.age = static_cast<int>(std::strtol(key.c_str(), nullptr, 10));
    a.female = *sexArea->key(record) == 'F';
    a.known = true;
    return a;
}

// A missing area or a record outside it counts as not female.
bool sexFemale(const SearchArea* area, int record) {
    return area && record >= 0 && record < area->capacity() && *area->key(record) == 'F';
}

}  // namespace

// Works column by column for each listed record and queues the texts in a batch. Places, division
// results and winning values must be computed beforehand by placeOrder, computeDivisions and
// winningValues, as they are just read here. A false return comes from the age-grade checks and
// drops the batch unwritten.
bool ListingRun::eventToDatabase() {
    FieldWriteBatch writes;
    // Keys of the sex and age fields, read when first needed.
    KeyCopies copies;
    const SearchArea* standardSex = nullptr;
    // A separate flag is needed because null is also a possible result; without it, a missing sex
    // field would be looked up again for each record.
    bool standardSexRead = false;
    auto standardSexArea = [&] {
        if (!standardSexRead) {
            FieldDef* sex = raceDatabase().standardField(StandardFieldKind::Sex);
            standardSex = copies.of(sex ? sex->searchArea : nullptr);
            standardSexRead = true;
        }
        return standardSex;
    };
    // Ignores a null field, so callers can pass a column's optional field untested. Time and
    // points texts bypass this helper because they are fitted in their own way first.
    auto add = [&](FieldDef* field, int record, const std::string& text) {
        if (field) writes.add(field, record, fitToField(*field, text));
    };

    // Laps completed and distance covered of every record.
    for (auto& column : def.fields) {
        const ListingField& c = *column;
        if (c.lapCounts.empty() || (!c.lapsCompletedDatabaseField && !c.distanceCompletedDatabaseField)) continue;
        // Goes through the whole database, not just the listed records.
        for (int r = 0; r < N && static_cast<size_t>(r) < c.lapCounts.size(); ++r) {
            int laps = c.lapCounts[static_cast<size_t>(r)];
            if (!isLive(r) || laps == 0) continue;
            add(c.lapsCompletedDatabaseField, r, printed("%d", laps));
            if (c.distanceCompletedDatabaseField) {
                // Twelve laps of 0.4 give "4.80" with precision 2, and "4.8" when no precision is
                // set.
                double d = laps * def.lapDistance;
                add(c.distanceCompletedDatabaseField, r,
                    def.precision ? printed("%.*f", def.precision, d) : printed("%.4g", d));
            }
        }
    }

    // Both are carried from one listed record to the next, so the pack times depend on the list
    // order.
    int packBase = 0, previousTime = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const int r = records[i];
        const size_t rr = static_cast<size_t>(r);
        // def.divisions is one flat list in column order, and each column takes the next
        // divisionCount entries. With counts 2 and 1, the first column uses entries 0 and 1 and
        // the second uses entry 2. The cursor starts again for every record.
        size_t divisionCursor = 0;
        for (auto& column : def.fields) {
            ListingField& c = *column;
            for (int k = 0; k < c.divisionCount && divisionCursor < def.divisions.size(); ++k) {
                const DivisionSpec& d = *def.divisions[divisionCursor++];
                int p = rr < d.places.size() ? d.places[rr] : 0;
                if (p == 0) continue;
                add(d.placeDatabaseField, r, printed("%u", static_cast<unsigned>(p)));
                if (!d.totals.empty()) add(d.totalDatabaseField, r, printed("%u", static_cast<unsigned>(d.totals[rr])));
                if (!d.leaders.empty() && d.winningTimeDatabaseField && !c.values.empty()) {
                    // The winning time is the division leader's value in this same column.
                    size_t leader = static_cast<size_t>(d.leaders[rr]);
                    int t = leader < c.values.size() ? c.values[leader] : 0;
                    writes.add(d.winningTimeDatabaseField, r,
                               fitTime(*d.winningTimeDatabaseField, timeText(t, c.timeFormat, c.absolute, c.absolute)));
                }
            }
            // Placed after the division loop, so a column without values still moves the cursor
            // past its own divisions.
            if (c.values.empty()) continue;
            // Team places, scores and positions of the listed runners are written by the team
            // placing itself (team_steps.cpp), for every run.

            if (c.place && rr < c.places.size() && c.places[rr] != 0)
                add(c.placeDatabaseField, r, printed("%u", static_cast<unsigned>(c.places[rr])));

            if (c.packTimeDatabaseField) {
                int v = c.values[rr];
                // A new pack starts when the gap to the previous record, not to the pack's first,
                // is above 100. Values 5000, 5060, 5150, 5300 are written as 5000, 5000, 5000,
                // 5300.
                if (v - previousTime > 100) packBase = v;
                previousTime = v;
                writes.add(c.packTimeDatabaseField, r,
                           fitTime(*c.packTimeDatabaseField, timeText(packBase, c.timeFormat, c.absolute, c.absolute)));
            }

            int t = c.values[rr];
            if (t == kNoValue) t = 0;
            // Start values are held one too high, so that 0 can mean no value. A stored 1 becomes
            // a real time of 0 and is written; a stored 0 becomes -1 and is skipped by the next
            // test.
            if (c.startEvent) t -= 1;
            if ((t != 0 || c.startEvent) && t != -1 && c.eventDatabaseField) {
                // Each step drops the fraction: 7 times 1.5 gives 10, and 10 divided by 3 gives 3.
                // The steps below go on with the changed t.
                if (c.multiplyBy != 0) t = static_cast<int>(t * c.multiplyBy);
                if (c.divideBy != 0) t = static_cast<int>(t / c.divideBy);
                writes.add(
                    c.eventDatabaseField, r,
                    fitTime(*c.eventDatabaseField, timeText(t, c.timeFormat, c.absolute, c.startEvent || c.absolute)));
            }

            if (c.pointsDatabaseField) {
                bool have = false;
                double value = 0;
                if (!def.pointsTable.empty() && def.pointsTable[0] >= 1) {
                    size_t n = static_cast<size_t>(def.pointsTable[0]);
                    // Entry 0 of the table holds the number of entries after it, and positions
                    // past the end take the last one. With the table 3, 10, 6, 1 the second record
                    // gets 6 and the fifth gets 1. The position is that in the list, not the place
                    // column.
                    size_t position = std::min(i + 1, n);
                    value = def.pointsTable[position];
                    // Without a precision the product is rounded to the nearest whole number: 7
                    // points times 1.5 gives 11.
                    value = def.precision ? value * def.pointsFactor : std::floor(def.pointsFactor * value + 0.5);
                    if (value == 0) break;  // nothing more for this record
                    have = true;
                } else if (c.points != 0 && t != 0) {
                    // The best value earns the full points. With 100 points and a best of 3000, a
                    // value of 3200 earns 93.75, or 93 without a precision.
                    value = static_cast<double>(c.points) * c.winningValue / t;
                    if (!def.precision) value = std::trunc(value);
                    have = true;
                }
                if (have) {
                    // A precision other than 0, 1 or 2 prints three decimals.
                    std::string text = def.precision == 1   ? printed("%6.1f", value)
                                       : def.precision == 2 ? printed("%7.2f", value)
                                       : def.precision      ? printed("%8.3f", value)
                                                            : printed("%u", static_cast<unsigned>(value));
                    writes.add(c.pointsDatabaseField, r, fitToField(*c.pointsDatabaseField, text, true));
                }
            }

            if (c.performanceDatabaseField && c.performanceDistance != 0 && t != 0) {
                bool female = sexFemale(standardSexArea(), r);
                double a = female ? 167000.0 : 141000.0, e = female ? 1.0425 : 1.0631;
                unsigned s = ceil_hundredths(static_cast<unsigned>(t));
                // The test on s avoids a division by zero, and adding 0.5 rounds to nearest. For a
                // male record with s = 1000 and distance 5, the result is 780.
                unsigned value = s ? static_cast<unsigned>(a / s * std::pow(c.performanceDistance, e) + 0.5) : 0;
                writes.add(c.performanceDatabaseField, r,
                           fitToField(*c.performanceDatabaseField, printed("%4u", value), true));
            }
            if (c.paceDatabaseField && c.paceDistance != 0 && t != 0) {
                // Value per unit of distance, rounded to nearest: 10000 over 3 gives 3333. It is
                // printed in time format 1, whatever the column's own format.
                unsigned pace = static_cast<unsigned>(t / c.paceDistance + 0.5);
                add(c.paceDatabaseField, r, timeText(static_cast<int>(pace), 1, false, false));
            }
            if (c.rateDatabaseField && c.rateDistance != 0 && t != 0) {
                unsigned s = ceil_hundredths(static_cast<unsigned>(t));
                // A distance of 10 with s = 2400 gives a rate of 15.0.
                if (s) add(c.rateDatabaseField, r, printed("%4.1f", c.rateDistance * 3600.0 / s));
            }

            if ((c.ageGradedDatabaseField || c.ageGradePercentDatabaseField) && !c.ageGradeFactors.empty() &&
                c.sexArea && c.ageArea) {
                if (!c.event) return false;  // nothing is written
                AgeAndSex who = ageAndSex(copies.of(c.ageArea), copies.of(c.sexArea), r);
                // Leaves the rest of this column for the record, including the difference fields
                // below.
                if (!who.known) continue;
                // The factors are indexed by age from 0 to 99, so another age would read a wrong
                // entry. It stops the whole phase, and the batch is dropped.
                if (who.age < 0 || who.age > 99) {
                    runner.host().info("You have an age of " + std::to_string(who.age) + " for entry " +
                                       std::to_string(r));
                    return false;
                }
                // Women's factors follow the hundred men's: a woman of 45 uses entry 145.
                size_t index = static_cast<size_t>(who.age + (who.female ? 100 : 0));
                double factor = c.ageGradeFactors[index];
                if (factor != 0) {
                    if (c.ageGradePercent && c.ageGradePercentDatabaseField) {
                        if (t != 0) {
                            int open = index > 100 ? c.openStandardFemale : c.openStandardMale;
                            long long s = static_cast<long long>(open / factor + 0.5);
                            // The record's time is rounded up to a full hundred before the
                            // percentage is taken. With an open standard of 80000, a factor of 0.8
                            // and a time of 124950, s is 100000, whole is 125000 and the text is "
                            // 80.00".
                            long long whole = (static_cast<long long>(t) + 99) / 100 * 100;
                            long long p = static_cast<long long>(s * 100000.0 / static_cast<double>(whole) + 0.5);
                            add(c.ageGradePercentDatabaseField, r, printed("%6.2f", p / 1000.0));
                        }
                    } else if (c.ageGradedDatabaseField) {
                        // Reached when the column does not write a percentage, so a column fills
                        // one of the two age-grade fields, not both. The fraction is dropped.
                        unsigned graded = static_cast<unsigned>(t * factor);
                        if (index > 100) graded = static_cast<unsigned>(graded * c.ageGradeScale);
                        add(c.ageGradedDatabaseField, r,
                            timeText(static_cast<int>(graded), c.timeFormat, c.absolute, c.absolute));
                    }
                }
            }

            const int unit = timeFormatUnit(c.timeFormat);
            if (c.timeDifference && c.timeDifferenceDatabaseField) {
                int previous = i == 0 ? t : c.values[static_cast<size_t>(records[i - 1])];
                // Both times are rounded up to the format's unit before subtracting, so the
                // difference agrees with the times as shown. With unit 100, times 1210 and 1150
                // differ by 1300 - 1200 = 100, not 60. The first record and one without a time get
                // 0.
                int d = t != 0 && i != 0 ? roundUpToMultiple(t, unit) - roundUpToMultiple(previous, unit) : 0;
                add(c.timeDifferenceDatabaseField, r, timeText(d, c.timeFormat, c.absolute, c.absolute));
            }
            if (c.totalDifference && c.totalDifferenceDatabaseField) {
                int first = c.values[static_cast<size_t>(records.front())];
                int d = t != 0 && i != 0 ? roundUpToMultiple(t, unit) - roundUpToMultiple(first, unit) : 0;
                // In a list not sorted by time a record can be faster than the first one; its
                // difference is then written as 0.
                if (d < 0) d = 0;
                add(c.totalDifferenceDatabaseField, r, timeText(d, c.timeFormat, c.absolute, c.absolute));
            }
        }
    }
    // The first point at which records change; every early return lies above it.
    writes.apply(db);
    progress("Done event to file");
    return true;
}
