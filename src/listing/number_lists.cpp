// MISSING NUMBERS and NUMBERS USED (which numbers of a field the listed records leave out or
// use), LOOK UP over the listed records, and SIMULATE from a listing.

#include "core/race_paths.h"
#include "listing/key_copies.h"
#include "listing/listing_run.h"
#include "listing/listing_text.h"
#include "platform/file_access.h"
#include "racedb/field_def.h"
#include "racedb/race_simulation.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_store.h"
#include "racedb/search_area.h"

#include <cstdlib>

namespace {

// The longest key a number is read from.
constexpr int kMaxNumberKey = 199;

}  // namespace

// Gives one number per listed record, in the order of the list, so the callers see gaps and
// repeats as neighbours. The list is empty when there is no field, the field has no search area,
// or its key is longer than kMaxNumberKey.
std::vector<long> ListingRun::recordNumbers(const FieldDef* field) {
    std::vector<long> numbers;
    const SearchArea* fieldArea = field ? field->searchArea : nullptr;
    if (!fieldArea || fieldArea->searchLength > kMaxNumberKey) return numbers;
    KeyCopies copies;
    const SearchArea* area = copies.of(fieldArea);
    for (int r : records) {
        // A record number outside the search area still takes its place in the list, as 0, which
        // both callers pass over.
        if (r < 0 || r >= area->capacity()) {
            numbers.push_back(0);
            continue;
        }
        // Copying by length gives atol a terminated string. A key "0042" gives 42, and a key that
        // does not start with a number gives 0.
        std::string key(area->key(r), static_cast<size_t>(area->searchLength));
        numbers.push_back(std::atol(key.c_str()));
    }
    return numbers;
}

// Runs the first action the listing names, in the order simulate, missing numbers, numbers used,
// look up. True means that one was named, even if it could do nothing for want of an event or an
// output; false means none was.
bool ListingRun::numberActions() {
    if (def.simulateDistance != 0) {
        EventResults* event = nullptr;
        for (auto& f : def.fields) {
            if (f->event) {
                event = f->event;
                break;
            }
        }
        // No more records can be simulated than the listing selected.
        if (def.simulateNumber > static_cast<int>(records.size()))
            def.simulateNumber = static_cast<int>(records.size());
        if (event)
            simulateRace(*event, records, def.simulateNumber, def.simulateDistance, def.simulateTimeOfDay,
                         def.simulateAppend);
        return true;
    }
    if (def.missingNumbersField) {
        if (!output) return true;
        if (prt.printerPort) write_printer_control(def, output);
        write_header_lines(def, output);
        // Starting from 0 makes a gap before the first number count as missing. With 2, 3, 6, 6, 9
        // the lines are 1, 4-5, "Duplicate: 6", 7-8 and "Last number: 9". This relies on the
        // records being listed in ascending order of the field.
        long previous = 0;
        for (long n : recordNumbers(def.missingNumbersField)) {
            long before = previous;
            previous = n;
            if (n == 0 || n == before + 1) continue;
            if (n == before) std::fprintf(output, "Duplicate: %ld\n", n);
            else if (n == before + 2) std::fprintf(output, "%ld\n", before + 1);
            else std::fprintf(output, "%ld-%ld\n", before + 1, n - 1);
        }
        std::fprintf(output, "Last number: %ld\n", previous);
        return true;
    }
    if (def.numbersUsedField) {
        if (!output) return true;
        if (prt.printerPort) write_printer_control(def, output);
        write_header_lines(def, output);
        // Runs of consecutive numbers are joined into ranges: start is the first number of the
        // open range and previous the latest one read. With 1, 2, 3, 5, 7, 8 the lines are 1-3, 5
        // and 7-8.
        bool first = true;
        long start = 0, previous = 0;
        for (long n : recordNumbers(def.numbersUsedField)) {
            long before = previous;
            previous = n;
            if (n == 0) continue;
            if (first) {
                std::fprintf(output, "%ld", n);
                start = n;
                first = false;
            } else if (n != before + 1) {
                if (n == before) std::fprintf(output, "\nDuplicate: %ld\n", n);
                if (before == start) std::fputs("\n", output);
                else std::fprintf(output, "-%ld\n", before);
                std::fprintf(output, "%ld", n);
                start = n;
            }
        }
        // The last range is still open after the loop and is closed here; without any number
        // nothing is printed.
        if (!first) {
            if (previous == start) std::fputs("\n", output);
            else std::fprintf(output, "-%ld\n", previous);
        }
        return true;
    }
    if (def.lookUp) {
        lookUpRecords();
        return true;
    }
    return false;
}

void ListingRun::lookUpRecords() {
    // The look-ups fill the entry buffer, the data-entry buffer of the database: it is kept.
    const std::string kept = db.packRecord(true);
    // Reads each record into the entry buffer, runs the look-up on it and writes the record back
    // only when the look-up returns 1. Records that cannot be read are skipped.
    auto process = [&](const std::function<int()>& look) {
        for (int r : records) {
            if (db.ReadRec(r, true) != 0) continue;
            if (look() == 1) (void)recordStore().write(r, db.packRecord(true));
        }
    };
    LookUp* named = nullptr;
    bool allOpen = true;
    for (auto& entry : db.lookUps) {
        if (equalsNoCase(entry->name(), def.lookUpFile)) named = entry.get();
        if (!entry->fileOpen()) allOpen = false;
    }
    if (named) {
        // One look-up of the database whose file is not open stops the whole action, even if the
        // named one is open.
        if (allOpen) process([&] { return db.lookUp(false, named->name().c_str(), def.lookUpReplace, true); });
    } else {
        std::string path = def.lookUpFile;
        if (path.empty()) return;
        // A path that starts with a slash, a backslash or a dot, or has a drive letter as in "C:",
        // is used as it stands; a plain name is taken from the race folder.
        if (!(path[0] == '/' || path[0] == '\\' || path[0] == '.' || (path.size() > 1 && path[1] == ':')))
            path = raceFolder + path;
        std::unique_ptr<LookUp> entry = db.openLookUp(path, def.lookUpReplace);
        if (!entry) return;
        // This run's own entry opens its data file; the entry closes it.
        entry->source->file = platform::openFile(entry->source->dtaPath, "r+b");
        if (entry->fileOpen()) process([&] { return db.lookUpEntry(*entry, false, def.lookUpReplace, true); });
    }
    // Puts the entry buffer back as it was. The early returns above need no such step, as process
    // has not read a record by then.
    db.unpackRecord(kept.data(), true);
}
