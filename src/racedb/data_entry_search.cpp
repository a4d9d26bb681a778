/*
 * Finds records by the text of one field and brings them to the screen. The search commands
 * compare with local search keys, or ask the server when a workstation is attached, and both
 * routes end in the same steps: move to the hit, return to the field and put the caret back.
 * findPrefix and matching offer the same choice of local or server search to the code that reacts
 * to typing, and applySearchPick loads what the user picks from the list. searchInProgress_ stays
 * set until a record is found, which lets newRecord clear the screen without asking about the
 * search text.
 */
#include "racedb/data_entry.h"

#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"

#include <algorithm>
#include <string>
#include <vector>

void DataEntry::search(bool forward) {
    view_.closeSearchList();
    searchInProgress_ = true;
    RecordEngine& db = database();
    FieldDef* field = view_.focusedField();
    if (!field) field = firstEnterableField();
    if (!field) return;
    try {
        const FieldText shown = view_.fieldText(*field);
        std::string text = fieldSearchText(*field, shown.text, shown.caret);
        if (workstation_) return searchOnServer(*field, text, shown.caret);
        // A field without a search area is given one on its first search.
        SearchArea* area = field->searchArea ? field->searchArea : add_search_field(field, db);
        if (!area) return;
        std::string trimmed = text;
        trimRight(trimmed);
        int length =
            trimmed.empty() ? area->searchLength : std::min(static_cast<int>(trimmed.size()), area->searchLength);
        // The text is padded to the area's full length, but just the typed part is compared: "SMI"
        // in an area of 20 gives length 3. A blank field compares the whole 20, and so looks for
        // blank values.
        text.resize(std::max(text.size(), static_cast<size_t>(area->searchLength)), ' ');
        const int records = dbState().n_records;
        int found = 0;
        bool wrapped = false;
        if (forward) {
            const EntryIndex index = entryIndexBuilt();
            const int count = index ? static_cast<int>(index->size()) : 0;
            // Forward search walks the index order and not the record numbers, so the current
            // record is first turned into its position there. Position -1 means there is no place
            // to go on from.
            const int position =
                enter_.currentRecord > 0 && index ? findRecordInIndex(*index, enter_.currentRecord) : -1;
            found = count > 0 ? srchIndex(area, text.data(), length, count, position, true, index->data()) : 0;
            // A hit at or before the starting position means the search ran past the end. From
            // position 5, a hit at 3 has wrapped, and so has finding the same record again.
            if (found > 0 && index) wrapped = findRecordInIndex(*index, found) <= position;
        } else {
            // Backward search goes by record number, starting from the record count when no record
            // is current. From record 10, a hit at 40 has wrapped.
            const int start = enter_.currentRecord > 0 ? enter_.currentRecord : records;
            found = records > 0 ? srchBackward(area, text.data(), length, records, start, true) : 0;
            wrapped = found >= start;
        }
        // Record 0 counts as not found here, unlike in the server search, where just a negative
        // number does.
        if (found <= 0) {
            const char answer = yesNoCancelBox("Not found. New search?");
            if (answer == 'C') return;
            enter_.currentRecord = -1;
            (void)newRecord(false);
            if (answer == 'Y') view_.focus(*field);
            return;
        }
        if (wrapped) {
            message_ = "Database Wrapped";
            view_.beep();
        } else {
            message_.clear();
        }
        moveTo(found);
        view_.focus(*field);
        // Showing the found record replaces the field's text, so the new text is kept and the
        // caret returns to where it stood. Searching again then uses the same part of the field.
        view_.setFieldText(*field, {view_.fieldText(*field).text, shown.caret});
        searchInProgress_ = false;
        statusChanged();
    } catch (...) {
        warningBox("Problem searching.  Closing database");
        CmEscape();
    }
}

void DataEntry::searchOnServer(FieldDef& field, std::string text, int caret) {
    // The server is given the text without trailing blanks. The counts are refreshed first, since
    // the test for an empty database relies on them.
    trimRight(text);
    (void)workstation_->refreshCounts();
    if (workstation_->records() == 0) {
        // An empty database: a new entrant instead.
        enter_.currentRecord = -1;
        (void)newRecord(false);
        return;
    }
    // Three outcomes are kept apart: no value when the server gave no answer, a negative number
    // when nothing matches, and otherwise the record, which may be 0.
    const std::optional<int> found = workstation_->search(field, text, enter_.currentRecord);
    // The server could not be asked: the screen stays as it is.
    if (!found) return;
    if (*found < 0) {
        const char answer = yesNoCancelBox("Not found. New search?");
        if (answer == 'C') return;
        enter_.currentRecord = -1;
        (void)newRecord(false);
        if (answer == 'Y') view_.focus(field);
        return;
    }
    if (*found < enter_.currentRecord) {
        message_ = "Database Wrapped";
        view_.beep();
    } else {
        message_.clear();
    }
    moveTo(*found);
    view_.focus(field);
    view_.setFieldText(field, {view_.fieldText(field).text, caret});
    searchInProgress_ = false;
    statusChanged();
}

void DataEntry::CmSearch() { search(true); }
void DataEntry::CmSearchBack() { search(false); }

// A pick from 0 up loads that record, -1 goes to the first database search field, and other values
// just close the list.
void DataEntry::applySearchPick(int pick) {
    if ((enter_.currentRecord == 0 && !workstation_) || !view_.searchListOpen()) return;
    RecordEngine& db = database();
    if (pick >= 0 && pick < recordCount()) {
        view_.readControls();
        std::string remembered;
        FieldDef* first = firstEnterableField();
        // The number already typed is remembered, because reading the picked record overwrites the
        // form.
        if (Settings.autoIncrementBibs && first && !isBlankEntry(first))
            remembered.assign(first->entryText, static_cast<size_t>(first->length));
        if (db.ReadRec(pick) == 0) {
            enter_.currentRecord = pick;
            // It is put back only if the record's own first field is blank. Typing 42 and picking
            // an entrant without a number gives them 42, while an entrant who has one keeps it.
            if (first && !remembered.empty() && first->text &&
                std::string(first->text, static_cast<size_t>(first->length)).find_first_not_of(' ') ==
                    std::string::npos)
                copyToField(first->text, remembered, first->length);
            view_.showRecord();
            view_.readControls();
            newEntry_ = false;
            searchInProgress_ = false;
        }
    } else if (pick == -1) {
        for (FieldDef* f = db.form; f; f = f->next)
            if (isDataField(f) && (f->flags & kFlagDatabaseSearch)) {
                view_.focus(*f);
                break;
            }
    }
    statusChanged();
    view_.closeSearchList();
}

bool DataEntry::searchable(const FieldDef& field) const {
    // A workstation's fields have no keys here: the server searches its own.
    return workstation_ ? field.isSearchField() : field.searchArea != nullptr;
}

// Looks from the start of the database for a value beginning with the prefix. The caller takes
// results of 0 and below as no match.
int DataEntry::findPrefix(FieldDef& field, const std::string& prefix) {
    if (!workstation_)
        return srch(field.searchArea, prefix.c_str(), static_cast<int>(prefix.size()), dbState().n_records, 0, false);
    // A search the server could not answer finds nothing.
    int found = -1;
    return recordStore().search(field.entryNumber, prefix, 0, false, found) == RecordStatus::Ok ? found : -1;
}

std::vector<int> DataEntry::matching(FieldDef& field, const std::string& text, bool distinct) {
    const int length = static_cast<int>(text.size());
    if (!workstation_)
        return distinct ? searchDistinctValues(&field, text.c_str(), length)
                        : searchRecords(database().form, &field, text.c_str(), length);
    std::vector<int> records;
    // A failed request gives the same empty list as no match, so the caller closes its list and
    // typing goes on.
    if (recordStore().matchingRecords(field.entryNumber, text, distinct, records) != RecordStatus::Ok) records.clear();
    return records;
}
