// Record updates of a listing run: SELECTED marks the listed records, ASSIGN NUMBERS numbers
// them in listing order, AGE recomputes their ages from their birth dates. The changed fields
// are written into the race's data file once every value is known.

#include "core/dates.h"
#include "listing/field_writes.h"
#include "listing/listing_run.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <ctime>

namespace {

// Today's local date as a packed date.
PackedDate todayPacked() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Counts in months of 31 days and years of 372, with month and day from zero: 15 March 2024
    // gives 24 * 372 + 2 * 31 + 14 = 9004. The date parts in recomputeAges() are packed on the
    // same scale.
    return local.tm_mday + (local.tm_year % 100) * 372 + (local.tm_mon + 1) * 31 - 32;
}

// Gives 0 alike for a null field, a failed read and text that is not a number, so callers take 0
// as "not given". The extra zero byte ends the text for atoi.
int fieldNumber(RecordEngine& db, int record, const FieldDef* field) {
    if (!field) return 0;
    std::string buffer(static_cast<size_t>(field->length) + 1, '\0');
    if (db.ReadFieldBuffer(record, field, buffer.data())) return 0;
    return std::atoi(buffer.c_str());
}

}  // namespace

// The mark is the fixed selectedMark, or a copy of selectedValueField from the same record when
// that field is set. Marks are collected in the batch and reach the file in the apply() after the
// loop.
void ListingRun::markSelected() {
    FieldDef* target = def.selectedField;
    progress("Updating Number: 0");
    FieldWriteBatch writes;
    std::string buffer;
    for (size_t i = 0; i < records.size(); ++i) {
        const int r = records[i];
        std::string mark = def.selectedMark;
        if (FieldDef* source = def.selectedValueField) {
            buffer.assign(static_cast<size_t>(source->length) + 1, '\0');
            // A nonzero return means the read failed; the mark is then blank, not selectedMark.
            if (db.ReadFieldBuffer(r, source, buffer.data())) buffer.assign(static_cast<size_t>(source->length), ' ');
            mark = buffer.c_str();
        }
        writes.add(target, r, fitToField(*target, mark));
        if (i % 100 == 0) progress("Updating Number: " + std::to_string(i));
    }
    writes.apply(db);
    progress("Updated");
}

// Returns false before writing anything if either bound is negative. An endingNumber of 0 means no
// upper limit.
bool ListingRun::assignNumbers() {
    if (def.startingNumber < 0 || def.endingNumber < 0) return false;
    FieldDef* field = def.numberField;
    const size_t length = static_cast<size_t>(field->length);
    std::string last;
    int n = def.startingNumber;
    for (int r : records) {
        if (r == 0) continue;
        std::string text = std::to_string(n);
        if (text.size() < length) text.insert(0, length - text.size(), ' ');
        text.resize(length, ' ');
        writeFieldText(db, field, r, text);
        progress("Assigning Number: " + text);
        last = text;
        // Tested after the write, so endingNumber itself is given out: 10 to 12 numbers three
        // records and leaves the rest as they were.
        if (def.endingNumber != 0 && n >= def.endingNumber) break;
        ++n;
    }
    if (!def.suppressPopUp) runner.host().info("Last number assigned: " + last);
    return true;
}

void ListingRun::recomputeAges() {
    const PackedDate reference = def.raceDate != 0 ? def.raceDate : todayPacked();
    FieldDef* ageField = def.ageField;
    if (!isDataField(ageField)) return;
    progress("Re-computing ages");
    const size_t length = static_cast<size_t>(ageField->length);
    FieldWriteBatch writes;
    std::string buffer;
    for (int r : records) {
        PackedDate birth = 0;
        if (FieldDef* dateField = def.birthDateField) {
            buffer.assign(static_cast<size_t>(dateField->length) + 1, '\0');
            if (!db.ReadFieldBuffer(r, dateField, buffer.data()))
                birth = parseDate(std::string_view(buffer.c_str()), def.dateFormat);
        }
        // Without a usable full date, the date is built from its parts: year 24, month 3, day 15
        // gives 288, then 290 * 31 = 8990, then 9004.
        if (birth == 0) {
            birth = fieldNumber(db, r, def.yearField) * 12;
            int month = fieldNumber(db, r, def.monthField);
            birth = def.monthField && month != 0 ? (birth + month - 1) * 31 : 0;
            int day = fieldNumber(db, r, def.dayField);
            birth = def.dayField && day != 0 ? birth + day - 1 : 0;
        }
        // An unknown birth date leaves the stored age untouched.
        if (birth == 0) continue;
        std::string text = std::to_string(packedDateYears(reference - birth));
        if (text.size() < length) text.insert(0, length - text.size(), ' ');
        text.resize(length, ' ');
        buffer.assign(length + 1, '\0');
        // An age that is already right is not written again; if it can't be read, the new one is
        // written anyway.
        if (!db.ReadFieldBuffer(r, ageField, buffer.data())) {
            std::string current = buffer.c_str();
            current.resize(length, ' ');
            if (current == text) continue;
        }
        writes.add(ageField, r, text);
    }
    writes.apply(db);
}
