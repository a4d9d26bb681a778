/*
 * Takes the screen from one record to another, along the entry index here or in the order the
 * server gives on a workstation. Next and previous first call storeBeforeMove(), which settles the
 * typed changes and can stop the move. moveTo() then reads the target and only after a good read
 * makes it current and redraws. Positions in the index and record numbers are different things:
 * findRecordInIndex turns a number into a position.
 */
#include "racedb/data_entry.h"

#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/entry_screen.h"
#include "racedb/record_engine.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <string>
#include <vector>

// Gives a position in the index, not a record number. If the counts contradict each other, it
// warns and the walk starts from position 0.
int DataEntry::indexPosition(const std::vector<int>& index) const {
    if (dbState().n_competitors > dbState().n_records) {
        warningBox("May Day. More competitors than records");
        return 0;
    }
    return findRecordInIndex(index, enter_.currentRecord);
}

void DataEntry::showRecord(int n) {
    // The counts are refreshed first because recordCount() below checks n against them.
    if (workstation_) (void)workstation_->refreshCounts();
    else if (enter_.currentRecord == 0) return;
    if (n < 0 || n >= recordCount()) return;
    view_.closeSearchList();
    // A nonzero result means the record was not read; currentRecord and the controls then stay as
    // they were.
    if (database().ReadRec(n) != 0) return;
    enter_.currentRecord = n;
    newEntry_ = false;
    view_.showRecord();
    view_.readControls();
    statusChanged();
}

void DataEntry::moveTo(int record) {
    RecordEngine& db = database();
    // The entry being left is copied for dittoing before anything else, so it is kept even when
    // the read below fails.
    db.copyEntryToDitto();
    if (record < 0 || db.ReadRec(record) != 0) return;
    enter_.currentRecord = record;
    view_.showRecord();
    view_.readControls();
    statusChanged();
    view_.syncBrowse(record);
    newEntry_ = false;
}

bool DataEntry::storeBeforeMove() {
    RecordEngine& db = database();
    // Brings the typed text into the entry buffer, on which the change test and the saving below
    // depend.
    view_.readControls();
    view_.closeSearchList();
    if (workstation_) {
        // Without the right to save them the changes are dropped; a shown record is saved first.
        if (!mayType()) return true;
        // A new entrant on a workstation passes this line and gets the same question as one
        // entered here.
        if (enter_.currentRecord >= 0) return save(Enter::kModeUpdate) == Enter::kSaved;
    }
    if (enter_.currentRecord < 0) {
        if (!Settings.checkForRecordChanged || !recordChanged(db.form)) return true;
        // Cancel (and Esc) stays on the entrant as typed.
        const char answer = yesNoCancelBox("Record has changed.  Do you want to save?");
        if (answer == 'C') return false;
        // No moves on without saving; any other answer left at this point must end in a successful
        // save.
        return answer == 'N' || save(Enter::kModeUpdate) == Enter::kSaved;
    }
    // A result of 2 from the look-up keeps the person on the record, as does a true result from
    // prepareRecord.
    if (db.lookUp(false, nullptr, false, false) == 2) return false;
    if (enter_.prepareRecord(enter_.currentRecord, firstSearchArea(), false, true)) return false;
    if (enter_.storeRecord(enter_.currentRecord, enter_.currentRecord, true) < 0)
        warningBox("Problem updating this record.\nAnother user might be using it.");
    return true;
}

// Step 1 asks for the next record and -1 for the previous; step 0 asks for an end of the order,
// chosen by last.
void DataEntry::moveOnServer(int step, bool last) {
    // A move the server could not answer leaves the screen as it was.
    const std::optional<int> record = workstation_->move(enter_.currentRecord, step, last);
    if (record && *record >= 0) moveTo(*record);
}

void DataEntry::CmNextRecord() {
    if (!storeBeforeMove()) return;
    if (workstation_) return moveOnServer(1, false);
    const EntryIndex index = entryIndexBuilt();
    // Besides a missing index this rules out an empty one, which would make the remainder below
    // divide by zero.
    if (!index || index->empty()) return;
    const int n = static_cast<int>(index->size());
    if (enter_.currentRecord < 0) return moveTo((*index)[0]);
    const int start = indexPosition(*index);
    // The walk wraps round and skips records that are not live: with 4 entries and start 3, step 1
    // gives (3 + 1) % 4 = 0. Step n comes back to the start, so a lone live record is shown again.
    for (int step = 1; step <= n; ++step) {
        const int r = (*index)[static_cast<size_t>((start + step) % n)];
        if (dbState().isLive(r)) return moveTo(r);
    }
}

void DataEntry::CmPrevRecord() {
    if (!storeBeforeMove()) return;
    if (workstation_) return moveOnServer(-1, false);
    const EntryIndex index = entryIndexBuilt();
    if (!index || index->empty()) return;
    const int n = static_cast<int>(index->size());
    int start = enter_.currentRecord < 0 ? 0 : indexPosition(*index);
    if (enter_.currentRecord < 0 && !Settings.useRecordNumberInEnterEdit) {
        // Where the records without a bib begin.
        if (SearchArea* area = firstSearchArea()) {
            std::string blanks(10, ' ');
            const int found = srchIndex(area, blanks.data(), 10, n, -1, false, index->data());
            // Starting at the first blank bib makes step 1 land on the entry before it: blanks
            // from position 7 lead to position 6. Otherwise start stays 0 and the walk wraps to
            // the end.
            if (found > 0) start = findRecordInIndex(*index, found);
        }
    }
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, so n is added: start 0, step 1
        // and n 5 give -1, then 4.
        const int r = (*index)[static_cast<size_t>(((start - step) % n + n) % n)];
        if (dbState().isLive(r)) return moveTo(r);
    }
}

void DataEntry::CmFirstRecord() {
    if (workstation_) return moveOnServer(0, false);
    const EntryIndex index = entryIndexBuilt();
    if (index && !index->empty()) moveTo(index->front());
}

void DataEntry::CmLastRecord() {
    if (workstation_) return moveOnServer(0, true);
    const EntryIndex index = entryIndexBuilt();
    if (!index || index->empty()) return;
    int position = static_cast<int>(index->size()) - 1;
    if (!Settings.useRecordNumberInEnterEdit) {
        if (SearchArea* area = firstSearchArea()) {
            std::string blanks(10, ' ');
            const int found =
                srchIndex(area, blanks.data(), 10, static_cast<int>(index->size()), 0, false, index->data());
            // Picks the entry before the blanks, so 10 entries with blanks from position 7 give 6,
            // not 9. When the blanks start at position 0, max keeps the index from becoming -1.
            if (found > 0) position = std::max(0, findRecordInIndex(*index, found) - 1);
        }
    }
    moveTo((*index)[static_cast<size_t>(position)]);
}
