// Listings that compute instead of printing: event times from the database or a running clock
// (INITIALIZE TIMES, ASSIGN TIMES, DATABASE TO EVENT), sums, products and quotients of fields
// written into another field, and the TOTAL of a field written into every listed record.

#include "core/fixed_text.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "core/time_text.h"
#include "listing/field_writes.h"
#include "listing/listing_run.h"
#include "racedb/event_results.h"
#include "racedb/places_edit_journal.h"
#include "racedb/field_def.h"
#include "racedb/merge_sort.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_store.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

std::string trimmedText(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

std::string valueText(const ListingField& c) { return c.value ? std::string(c.value) : std::string(); }

bool isTimeColumn(const ListingField& c) { return c.dataField && c.dataField->isTime; }

// Writes a result text into the column's field of the read buffer, right-justified to the
// column's width when asked, and the record with its keys through the records seam.
void writeResult(RecordEngine& db, ListingField& c, int record, std::string text, bool rightJustified) {
    if (!c.value || !c.dataField) return;
    const size_t width = static_cast<size_t>(std::max(c.dataField->length, 0));
    if (rightJustified) rightJustify(text, width);
    text.resize(width, ' ');
    std::memcpy(const_cast<char*>(c.value), text.data(), width);
    (void)recordStore().write(record, db.packRecord());
}

std::string fixed(double value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    return text;
}

}  // namespace

bool ListingRun::computedFields() {
    if (def.initializeTimes || def.assignTime || def.databaseToEvent) {
        eventTimes();
        return true;
    }
    if (def.sumCount > 0) {
        sumFields();
        return true;
    }
    if (def.multiplyCount > 0) {
        productFields();
        return true;
    }
    if (def.divideCount > 0) {
        quotientFields();
        return true;
    }
    return false;
}

void ListingRun::eventTimes() {
    const int perWave = def.timesPerWave > 0 ? def.timesPerWave : 1;
    for (auto& column : def.fields) {
        ListingField& c = *column;
        EventResults* event = c.event;
        if (!event) continue;
        // The event keeps its lock for the whole change, so a reader sees it before or after,
        // and the read journal notes it as one.
        const PlacesEdit noted(*event);
        event->changed |= kFinishOrderChanged | kTimesChanged;
        if (def.initializeTimes) {
            event->setN_times(0, true);
            event->setN_bibs(0, true);
        }
        if (def.assignTime) def.assignTime -= 1;
        if (!def.assignTime && !def.databaseToEvent) continue;
        const int capacity = event->getAllocatedMemorySize();
        const bool lapEvent = event->laps != 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const int r = records[i];
            if (!(event->getN_bibs() < capacity || lapEvent)) continue;
            int t;
            if (FieldDef* source = c.eventDatabaseField) {
                std::string buffer(static_cast<size_t>(source->length) + 1, '\0');
                if (db.ReadFieldBuffer(r, source, buffer.data())) buffer.clear();
                t = parseTimeText(trimmedText(buffer.c_str()), true);
            } else {
                t = def.assignTime;
                if ((i + 1) % static_cast<size_t>(perWave) == 0) def.assignTime += def.timeIncrement;
            }
            int found = lapEvent ? 0 : event->findLastFin(r);
            if (found > 0) {
                int old = event->getTime(found);
                bool replace = event->type == kEventStart ? t > old : t < old;
                if (replace) event->setTime(found, t);
                continue;
            }
            // A time the event refuses (a negative one) takes no runner with it: the others
            // stay with their own times.
            if (event->getN_times() < capacity && event->setTime(t) != kResultsOk) continue;
            if (event->getN_bibs() < capacity) event->setFin(r);
        }
    }
}

void ListingRun::sumFields() {
    const bool precise = def.precision != 0;
    const size_t room = static_cast<size_t>(def.sumCount) + 10;
    const int wanted = def.bestCount > 0 ? def.bestCount : def.sumCount;
    for (int r : records) {
        if (db.ReadRec(r) != 0) continue;
        std::vector<double> doubles;
        std::vector<int> ints;
        bool timeMode = false;
        for (auto& column : def.fields) {
            ListingField& c = *column;
            if (c.sum && c.value) {
                std::string text = valueText(c);
                if (precise) {
                    double v = std::atof(text.c_str());
                    if (doubles.size() < room) doubles.push_back(c.difference ? -v : v);
                } else {
                    if (text.find(':') != std::string::npos) timeMode = true;
                    int v = parseTimeText(trimmedText(text), false);
                    if (ints.size() < room) ints.push_back(c.difference ? -v : v);
                }
                continue;
            }
            int n = std::min(def.sumCount, static_cast<int>(precise ? doubles.size() : ints.size()));
            int added = 0;
            double sum = 0;
            long long isum = 0;
            if (precise) {
                sortDoubles(doubles.data(), n, !def.smallest);
                for (int k = 0; k < n && added < wanted; ++k) {
                    if (doubles[static_cast<size_t>(k)] == 0 && !def.sumIncludingZeros) continue;
                    sum += doubles[static_cast<size_t>(k)];
                    ++added;
                }
                if (def.average && added) sum /= added;
            } else {
                sortInts(ints.data(), n, timeMode ? false : !def.smallest);
                for (int k = 0; k < n && added < wanted; ++k) {
                    if (ints[static_cast<size_t>(k)] == 0 && !def.sumIncludingZeros) continue;
                    isum += ints[static_cast<size_t>(k)];
                    ++added;
                }
                if (def.average && added) isum /= added;
            }
            if (!c.value || added < wanted || added == 0) continue;
            std::string text;
            if (precise) {
                text = fixed(sum, def.precision);
            } else if (timeMode) {
                if (isum == 0) continue;
                text = trimmedText(format_time(static_cast<int>(isum), c.timeFormat));
            } else {
                text = std::to_string(isum);
            }
            writeResult(db, c, r, text, true);
        }
    }
}

void ListingRun::productFields() {
    for (int r : records) {
        if (db.ReadRec(r) != 0) continue;
        std::vector<double> factors;
        double product = 1;
        for (auto& column : def.fields) {
            ListingField& c = *column;
            if (c.multiply && c.value) {
                std::string text = valueText(c);
                double v = isTimeColumn(c) ? parseTimeText(trimmedText(text), false) : std::atof(text.c_str());
                if (c.multiplyBy != 0) v *= c.multiplyBy;
                factors.push_back(v);
                continue;
            }
            for (int k = 0; k < def.multiplyCount && static_cast<size_t>(k) < factors.size(); ++k)
                product *= factors[static_cast<size_t>(k)];
            if (!c.value || !std::isfinite(product)) continue;
            std::string text =
                isTimeColumn(c)
                    ? trimmedText(format_time(static_cast<int>(product), c.timeFormat, c.absolute, c.absolute))
                    : fixed(product, def.precision);
            writeResult(db, c, r, text, c.dataField && c.dataField->rightJustified());
        }
    }
}

void ListingRun::quotientFields() {
    for (int r : records) {
        if (db.ReadRec(r) != 0) continue;
        std::vector<double> parts;
        bool withDivisor = false;
        for (auto& column : def.fields) {
            ListingField& c = *column;
            if (c.divide && c.value) {
                std::string text = valueText(c);
                double v = isTimeColumn(c) ? parseTimeText(trimmedText(text), false) : std::atof(text.c_str());
                if (c.divideBy != 0) {
                    v /= c.divideBy;
                    withDivisor = true;
                }
                parts.push_back(v);
                continue;
            }
            const size_t n = std::min(static_cast<size_t>(std::max(def.divideCount, 0)), parts.size());
            if (n == 0 || !c.value) continue;
            double result = withDivisor ? 1 : parts[0];
            for (size_t k = withDivisor ? 0 : 1; k < n; ++k)
                result = withDivisor ? result * parts[k] : result / parts[k];
            // A zero divisor gives no number; the field keeps its value.
            if (!std::isfinite(result)) continue;
            std::string text = isTimeColumn(c) ? trimmedText(format_time(static_cast<int>(result), c.timeFormat))
                                               : fixed(result, def.precision);
            writeResult(db, c, r, text, c.dataField && c.dataField->rightJustified());
        }
    }
}

bool ListingRun::totalToDatabase() {
    ListingField* source = nullptr;
    for (auto& f : def.fields) {
        if (f->totalValue) {
            source = f.get();
            break;
        }
    }
    FieldDef* target = def.totalDatabaseField;
    if (!source || !target) return false;
    const bool time = target->isTime;
    long long total = 0;
    for (int r : records) {
        if (db.ReadRec(r) != 0) continue;
        std::string text = source->totalValue;
        total += time ? parseTimeText(trimmedText(text), false) : std::atoll(text.c_str());
    }
    std::string value = time ? trimmedText(format_time(static_cast<int>(total), source->timeFormat, false, true))
                             : std::to_string(total);
    FieldWriteBatch writes;
    for (int r : records) writes.add(target, r, fitToField(*target, value, true));
    writes.apply(db);
    FieldDef* modified = Settings.modifiedField != 0 ? db.getField(Settings.modifiedField) : nullptr;
    if (modified && modified->text) {
        for (int r : records) {
            if (db.ReadRec(r) == 0 && stamp_modified(db, r, false, 0)) writeFieldText(db, modified, r, modified->text);
        }
    }
    return true;
}
