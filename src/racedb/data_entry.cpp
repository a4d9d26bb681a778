#include "racedb/data_entry.h"

#include "core/app_globals.h"
#include "core/race_state.h"
#include "core/fixed_text.h"
#include "core/help.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "core/race_paths.h"
#include "platform/file_access.h"
#include "racedb/alt_keys.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/entry_rules.h"
#include "racedb/entry_screen.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "racedb/race_windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kHelpTopic = 1050;
// The online platforms whose ids the status line names.
constexpr int kPlatformCtLiveLabel = 4;
constexpr int kPlatformRunSignUpLabel = 10;
constexpr int kPlatformOwnResultsLabel = 17;

// The commands that work while the unregistered runner is shown.
bool worksOnRecordZero(int id) {
    switch (id) {
    case DataEntry::CM_HELP:
    case DataEntry::CM_UPDATE:
    case DataEntry::CM_NEW_RECORD:
    case DataEntry::CM_SAVE:
    case DataEntry::CM_ARM_CLEAR:
    case DataEntry::CM_ESCAPE:
    case DataEntry::CM_FIRST_FIELD:
    case DataEntry::CM_REPORTS: return true;
    default: return false;
    }
}

std::string fieldName(const FieldDef* field) { return field && field->name ? field->name : ""; }

// The first search area of the race's main database.
SearchArea* firstArea(RecordEngine& db) {
    FieldDef* first = db.mainSearchField();
    return first && isDataField(first) ? first->searchArea : nullptr;
}

}  // namespace

std::string mailtoLink(const std::string& stored) {
    std::string address = stored;
    trimRight(address);
    if (address.find('@') == std::string::npos) return {};
    static const char* const kHex = "0123456789ABCDEF";
    std::string link = "mailto:";
    for (unsigned char c : address) {
        if (std::isalnum(c) || std::strchr("-._~@+", c)) {
            link += static_cast<char>(c);
        } else {
            link += '%';
            link += kHex[c >> 4];
            link += kHex[c & 15];
        }
    }
    return link;
}


bool& DataEntry::enterToSearch() {
    static bool on = false;
    return on;
}

DataEntry::DataEntry(RecordEngine& database, DataEntryView& view, int startRecord, const EntryProfile* workstation)
    : enter_(database), view_(view), startRecord_(startRecord) {
    enter_.currentRecord = startRecord;
    if (workstation) workstation_ = std::make_unique<WorkstationEntry>(enter_, *workstation);
    loadAltKeys(database);
}

DataEntry::~DataEntry() { clearAltKeys(); }

const CommandTarget::Table& DataEntry::responseTable() const {
    static const Table table{
        on(CM_HELP, &DataEntry::CmHelp),
        on(CM_DELETE, &DataEntry::CmDelete),
        on(CM_SEARCH, &DataEntry::CmSearch),
        on(CM_SEARCH_BACK, &DataEntry::CmSearchBack),
        on(CM_UPDATE, &DataEntry::CmUpdate),
        on(CM_CLEAR_FIELD_ALL, &DataEntry::CmClearFieldAll),
        on(CM_BROWSE, &DataEntry::CmBrowse),
        on(CM_DUPLICATE, &DataEntry::CmDuplicate),
        on(CM_NEXT_NUMBER, &DataEntry::CmNextNumber),
        on(CM_NEW_RECORD, &DataEntry::CmNewRecord),
        on(CM_SAVE, &DataEntry::CmSave),
        on(CM_SAVE_AND_BACKUP, &DataEntry::CmSaveAndBackup),
        on(CM_ARM_DELETE, &DataEntry::CmArmDelete),
        on(CM_ARM_CLEAR, &DataEntry::CmArmClear),
        on(CM_TOGGLE_F9_CLEARS, &DataEntry::CmToggleF9Clears),
        on(CM_SAVE_DEFAULTS, &DataEntry::CmSaveDefaults),
        on(CM_UPDATE_ALL, &DataEntry::CmUpdateAll),
        on(CM_UNDELETE, &DataEntry::CmUndelete),
        on(CM_ESCAPE, &DataEntry::CmEscape),
        on(CM_FIRST_FIELD, &DataEntry::focusFirstField),
        on(CM_FIRST_RECORD, &DataEntry::CmFirstRecord),
        on(CM_LAST_RECORD, &DataEntry::CmLastRecord),
        on(CM_NEXT_RECORD, &DataEntry::CmNextRecord),
        on(CM_PREV_RECORD, &DataEntry::CmPrevRecord),
        on(CM_INSTANT_PRINT, &DataEntry::CmInstantPrint),
        on(CM_INSTANT_PRINT_A, &DataEntry::CmInstantPrintLetter),
        on(CM_INSTANT_PRINT_B, &DataEntry::CmInstantPrintLetter),
        on(CM_SEARCH_HINT, &DataEntry::CmSearchHint),
        on(CM_REPORTS, &DataEntry::CmReports),
    };
    return table;
}

bool DataEntry::refusedOnWorkstation(int id) {
    switch (id) {
    case CM_DELETE: warningBox("Can not delete a record from a Quoravel client.\nUse Browse to delete."); return true;
    case CM_CLEAR_FIELD_ALL: warningBox("Can not clear a record from a Quoravel client"); return true;
    case CM_UPDATE_ALL: infoBox("Updating ALL entries can only be done from server."); return true;
    default: return false;
    }
}

bool DataEntry::command(int id) {
    if (!answers(id)) return false;
    if (workstation_) {
        if (id == CM_UNDELETE || id == CM_ARM_DELETE || id == CM_ARM_CLEAR || id == CM_SAVE_AND_BACKUP) return false;
        if (refusedOnWorkstation(id)) return true;
        // The server has no backward search: Alt+F3 searches as F3 does.
        if (id == CM_SEARCH_BACK) id = CM_SEARCH;
    } else if (enter_.currentRecord == 0 && !worksOnRecordZero(id)) {
        return true;
    }
    lastCommand_ = id;
    // The status line keeps a command's message until the next command.
    message_.clear();
    return respond(id);
}

void DataEntry::setUp() {
    RecordEngine& db = database();
    db.clearEntry();
    db.clearRecord();
    if (startRecord_ >= 0) db.ReadRec(startRecord_);
    else db.copyDefaultsToRecord();
    view_.showRecord();
    view_.readControls();
    if (!workstation_) entryIndexBuilt();
    statusChanged();
}

void DataEntry::statusChanged() {
    if (workstation_) (void)workstation_->refreshCounts();
    view_.statusChanged();
}

int DataEntry::recordCount() const { return workstation_ ? workstation_->records() : dbState().n_records.load(); }

std::string DataEntry::statusText() const {
    if (workstation_) {
        // The server's counts as last asked: the painting sends no request.
        const unsigned e = static_cast<unsigned>(std::max(0, workstation_->entries()));
        const unsigned n = static_cast<unsigned>(std::max(0, workstation_->live() - 1));
        char text[512];
        if (enter_.currentRecord < 0)
            std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u  %s", e, n, message_.c_str());
        else
            std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u Curr Rec: %5u  %s", e, n,
                          static_cast<unsigned>(enter_.currentRecord), message_.c_str());
        return text;
    }
    const int records = std::max(0, dbState().n_records.load());
    int entries = 0;
    if (dbState().searchAreas) {
        entries = countKeyedRecords();
        if (SearchArea* area = dbState().searchAreas; entries > 0 && area->capacity() > 0) {
            const char* key = area->key(0);
            if (dbState().isLive(0) && std::any_of(key, key + area->searchLength, [](char c) { return c != ' '; }))
                --entries;
        }
    }
    const unsigned e = static_cast<unsigned>(entries), n = static_cast<unsigned>(records);
    const int r = enter_.currentRecord;
    char text[512];
    if (r < 0) {
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u  %s", e, n, message_.c_str());
        return text;
    }
    // The record's online registration id and modification stamp, when the race keeps them.
    auto held = [r](const RecordTextHolder* holder) {
        return holder && r < holder->size() ? holder->get(r) : std::string();
    };
    const std::string id = held(dbState().registrationIdHolder);
    const std::string stamp = held(dbState().modifiedHolder);
    const int platform = raceState().registrationPlatform;
    const char* label = platform == kPlatformCtLiveLabel ? "entry_id:"
                        : platform == kPlatformRunSignUpLabel || platform == kPlatformOwnResultsLabel
                            ? "registration_id:"
                            : "";
    const unsigned current = static_cast<unsigned>(r);
    if (!id.empty() && stamp.empty())
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u Curr Rec: %5u  %s %s  %s", e, n, current, label,
                      id.c_str(), message_.c_str());
    else if (id.empty() && !stamp.empty())
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u Curr Rec: %5u  TS: %s  %s", e, n, current,
                      stamp.c_str(), message_.c_str());
    else if (!id.empty())
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u Curr Rec: %5u  %s %s   TS: %s  %s", e, n, current,
                      label, id.c_str(), stamp.c_str(), message_.c_str());
    else
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u Curr Rec: %5u  %s", e, n, current,
                      message_.c_str());
    return text;
}

FieldDef* DataEntry::firstEnterableField() {
    for (FieldDef* f = database().form; f; f = f->next)
        if (isDataField(f) && !f->isProtected()) return f;
    return nullptr;
}

int DataEntry::indexPosition(const std::vector<int>& index) const {
    if (dbState().n_competitors > dbState().n_records) {
        warningBox("May Day. More competitors than records");
        return 0;
    }
    return findRecordInIndex(index, enter_.currentRecord);
}

void DataEntry::showRecord(int n) {
    if (workstation_) (void)workstation_->refreshCounts();
    else if (enter_.currentRecord == 0) return;
    if (n < 0 || n >= recordCount()) return;
    view_.closeSearchList();
    if (database().ReadRec(n) != 0) return;
    enter_.currentRecord = n;
    newEntry_ = false;
    view_.showRecord();
    view_.readControls();
    statusChanged();
}

void DataEntry::moveTo(int record) {
    RecordEngine& db = database();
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
    view_.readControls();
    view_.closeSearchList();
    if (workstation_) {
        // Without the edit right the changes are dropped; a shown record is saved first.
        if (!workstation_->profile().mayEdit) return true;
        if (enter_.currentRecord >= 0) return save(Enter::kModeUpdate) == Enter::kSaved;
    }
    if (enter_.currentRecord < 0) {
        if (!Settings.checkForRecordChanged || !recordChanged(db.form)) return true;
        // Cancel (and Esc) stays on the entrant as typed.
        const char answer = yesNoCancelBox("Record has changed.  Do you want to save?");
        if (answer == 'C') return false;
        return answer == 'N' || save(Enter::kModeUpdate) == Enter::kSaved;
    }
    if (db.lookUp(false, nullptr, false, false) == 2) return false;
    if (enter_.prepareRecord(enter_.currentRecord, firstArea(db), false, true)) return false;
    if (enter_.storeRecord(enter_.currentRecord, enter_.currentRecord, true) < 0)
        warningBox("Problem updating this record.\nAnother user might be using it.");
    return true;
}

void DataEntry::moveOnServer(int step, bool last) {
    // A move the server could not answer leaves the screen as it was.
    const std::optional<int> record = workstation_->move(enter_.currentRecord, step, last);
    if (record && *record >= 0) moveTo(*record);
}

void DataEntry::CmNextRecord() {
    if (!storeBeforeMove()) return;
    if (workstation_) return moveOnServer(1, false);
    const EntryIndex index = entryIndexBuilt();
    if (!index || index->empty()) return;
    const int n = static_cast<int>(index->size());
    if (enter_.currentRecord < 0) return moveTo((*index)[0]);
    const int start = indexPosition(*index);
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
        if (SearchArea* area = firstArea(database())) {
            std::string blanks(10, ' ');
            const int found = srchIndex(area, blanks.data(), 10, n, -1, false, index->data());
            if (found > 0) start = findRecordInIndex(*index, found);
        }
    }
    for (int step = 1; step <= n; ++step) {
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
        if (SearchArea* area = firstArea(database())) {
            std::string blanks(10, ' ');
            const int found =
                srchIndex(area, blanks.data(), 10, static_cast<int>(index->size()), 0, false, index->data());
            if (found > 0) position = std::max(0, findRecordInIndex(*index, found) - 1);
        }
    }
    moveTo((*index)[static_cast<size_t>(position)]);
}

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
        SearchArea* area = field->searchArea ? field->searchArea : add_search_field(field, db);
        if (!area) return;
        std::string trimmed = text;
        trimRight(trimmed);
        int length =
            trimmed.empty() ? area->searchLength : std::min(static_cast<int>(trimmed.size()), area->searchLength);
        text.resize(std::max(text.size(), static_cast<size_t>(area->searchLength)), ' ');
        const int records = dbState().n_records;
        int found = 0;
        bool wrapped = false;
        if (forward) {
            const EntryIndex index = entryIndexBuilt();
            const int count = index ? static_cast<int>(index->size()) : 0;
            const int position =
                enter_.currentRecord > 0 && index ? findRecordInIndex(*index, enter_.currentRecord) : -1;
            found = count > 0 ? srchIndex(area, text.data(), length, count, position, true, index->data()) : 0;
            if (found > 0 && index) wrapped = findRecordInIndex(*index, found) <= position;
        } else {
            const int start = enter_.currentRecord > 0 ? enter_.currentRecord : records;
            found = records > 0 ? srchBackward(area, text.data(), length, records, start, true) : 0;
            wrapped = found >= start;
        }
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
        view_.setFieldText(*field, {view_.fieldText(*field).text, shown.caret});
        searchInProgress_ = false;
        statusChanged();
    } catch (...) {
        warningBox("Problem searching.  Closing database");
        CmEscape();
    }
}

void DataEntry::searchOnServer(FieldDef& field, std::string text, int caret) {
    trimRight(text);
    (void)workstation_->refreshCounts();
    if (workstation_->records() == 0) {
        // An empty database: a new entrant instead.
        enter_.currentRecord = -1;
        (void)newRecord(false);
        return;
    }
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

int DataEntry::save(int mode) {
    RecordEngine& db = database();
    view_.readControls();
    FieldDef* focused = view_.focusedField();
    const int result = workstation_ ? workstation_->save(mode) : enter_.saveRecord(mode);
    if (result != Enter::kSaved) {
        if (workstation_ && workstation_->refusedField) {
            view_.repaint();
            view_.focus(*workstation_->refusedField);
        }
        if (workstation_ && workstation_->screenCleared) {
            view_.showRecord();
            view_.readControls();
            statusChanged();
        }
        return result;
    }
    showSaveStatus(true, "record " + std::to_string(enter_.lastSavedRecord));
    if (mode == Enter::kModeSave) {
        view_.showRecord();
        view_.readControls();
        statusChanged();
        CmNextNumber();
        view_.readControls();
        db.copyEntryToRecord();
        newEntry_ = true;
    } else {
        view_.showRecord();
        statusChanged();
        if (focused) view_.focus(*focused);
    }
    return result;
}

void DataEntry::CmUpdate() { save(Enter::kModeUpdate); }

int DataEntry::saveShown() {
    return save(enter_.currentRecord == 0 && !workstation_ ? Enter::kModeUpdate : Enter::kModeSave);
}

void DataEntry::CmSave() {
    // A role that may not edit gets a fresh screen instead, and is told.
    if (workstation_ && !workstation_->profile().mayEdit) {
        (void)newRecord(false);
        refusedByRole();
        return;
    }
    saveShown();
}

void DataEntry::CmSaveAndBackup() {
    CmSave();
    if (Settings.saveEntriesDir.empty()) return;
    std::string folder = Settings.saveEntriesDir;
    if (folder.back() != '/') folder += '/';
    const char* formats[] = {"%s%s.dta", "%s%s.frm", "%s%s.val.xml", "%s%s.def.xml"};
    for (int i = 0; i < 4; ++i) {
        char source[1024], target[1024];
        std::snprintf(source, sizeof source, formats[i], raceFolder.c_str(), raceName.c_str());
        std::snprintf(target, sizeof target, formats[i], folder.c_str(), raceName.c_str());
        std::error_code error;
        // The data file is named in upper case by the race's own files.
        std::string from = source;
        if (i == 0 && !std::filesystem::exists(from)) from = raceFilePath("DTA");
        if (i == 1 && !std::filesystem::exists(from)) from = raceFilePath("FRM");
        std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing, error);
        if (error && i < 2) warningBox("Can't make backup: %s", target);
    }
}

void DataEntry::CmDelete() {
    view_.closeSearchList();
    view_.readControls();
    if (Settings.mustArmToDelete && !deleteArmed_) return;
    if (!deleteArmed_ && yesNoDefaultNoBox("Do you really want to delete this record?") != 'Y') return;
    RecordEngine& db = database();
    if (enter_.currentRecord < 0 || dbState().n_competitors <= 0) {
        enter_.deleteRecord();
        if (FieldDef* first = firstEnterableField()) view_.focus(*first);
        return;
    }
    if (!dbState().isLive(enter_.currentRecord)) return;
    enter_.deleteRecord();
    if (enter_.currentRecord < 0) {
        db.copyDefaultsToRecord();
        db.copyDefaultsToEntry();
    }
    view_.showRecord();
    statusChanged();
    newEntry_ = false;
}

void DataEntry::CmUndelete() {
    if (enter_.lastDeleted.record <= 0) return;
    if (!newRecord(false)) return;
    if (!enter_.undeleteRecord()) return;
    view_.showRecord();
    view_.readControls();
    statusChanged();
    newEntry_ = false;
}

void DataEntry::CmClearFieldAll() {
    if (Settings.mustArmToDelete && !clearArmed_) return;
    FieldDef* field = view_.focusedField();
    if (!field) return;
    const std::string name = fieldName(field);
    if (yesNoDefaultNoBox("You are about to clear this field %s for every entry.\nDo you want to continue.",
                          name.c_str()) == 'Y' &&
        yesNoDefaultNoBox(
            "Just checking one more time\nto see if you really want to clear field %s for every entry.\n in the "
            "database.  Do you?",
            name.c_str()) == 'Y') {
        database().clearFieldInAllRecords(field->entryNumber);
        view_.setFieldText(*field, {});
    }
    view_.repaint();
}

void DataEntry::CmDuplicate() {
    if (save(Enter::kModeUpdate) != Enter::kSaved) return;
    enter_.currentRecord = -1;
    message_ = "Duplicate record created.  Edit - then F12 to Add. ";
    statusChanged();
    if (FieldDef* first = firstEnterableField()) view_.focus(*first);
    newEntry_ = false;
}

void DataEntry::CmNextNumber() {
    view_.closeSearchList();
    if (enter_.lastSavedBib == 0 || !Settings.autoIncrementBibs) return;
    FieldDef* bib = database().firstSearchField();
    FieldDef* first = firstEnterableField();
    if (!bib || !first) return;
    std::string text = std::to_string(enter_.lastSavedBib + 1);
    const size_t width = static_cast<size_t>(std::min(bib->length, 15));
    if (text.size() < width) text.resize(width, ' ');
    view_.setFieldText(*first, {text, 0});
}

bool DataEntry::newRecord(bool closing) {
    if (workstation_) {
        // A workstation clears only for a role that may edit and create, closing or not.
        const EntryProfile& profile = workstation_->profile();
        if (!profile.mayEdit || !profile.mayCreate || !Settings.f9ClearsFields) return true;
    }
    if (!Settings.f9ClearsFields && !closing) return true;
    RecordEngine& db = database();
    view_.closeSearchList();
    view_.readControls();
    if (!searchInProgress_ && Settings.checkForRecordChanged && recordChanged(db.form)) {
        // Cancel (and Esc) goes back to the record as typed.
        const char answer = yesNoCancelBox("Record has changed.  Do you want to save?");
        if (answer == 'C') return false;
        if (answer == 'Y') return saveShown() == Enter::kSaved;
    }
    if (!Settings.f9ClearsFields) return true;
    searchInProgress_ = false;
    if (enter_.currentRecord != 0 || workstation_) enter_.currentRecord = -1;
    db.copyDefaultsToRecord();
    view_.showRecord();
    view_.readControls();
    statusChanged();
    newEntry_ = true;
    return true;
}

void DataEntry::CmNewRecord() { (void)newRecord(false); }

bool DataEntry::leaveForClose() { return newRecord(true); }

std::optional<TypedEntry> DataEntry::typedEntry() {
    view_.closeSearchList();
    return takeTypedEntry(database().form, view_, enter_.currentRecord);
}

std::vector<std::string> DataEntry::putBackTyped(const TypedEntry& typed) {
    std::vector<std::string> unplaced = putBackTypedEntry(database().form, view_, typed);
    message_ = "Typed before the link was lost: F10 saves it";
    statusChanged();
    return unplaced;
}

void DataEntry::CmEscape() {
    if (view_.searchListOpen()) {
        applySearchPick(-1);
        return;
    }
    if (leaveForClose()) view_.close();
}

void DataEntry::focusFirstField() {
    view_.closeSearchList();
    if (FieldDef* first = firstEnterableField()) {
        view_.focus(*first);
        view_.setFieldText(*first, {view_.fieldText(*first).text, 0});
    }
}

void DataEntry::applySearchPick(int pick) {
    if ((enter_.currentRecord == 0 && !workstation_) || !view_.searchListOpen()) return;
    RecordEngine& db = database();
    if (pick >= 0 && pick < recordCount()) {
        view_.readControls();
        std::string remembered;
        FieldDef* first = firstEnterableField();
        if (Settings.autoIncrementBibs && first && !isBlankEntry(first))
            remembered.assign(first->entryText, static_cast<size_t>(first->length));
        if (db.ReadRec(pick) == 0) {
            enter_.currentRecord = pick;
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

void DataEntry::showArmed() {
    view_.repaint();
    view_.armedText(deleteArmed_ && clearArmed_ ? "Delete & Clear armed"
                    : deleteArmed_              ? "Delete armed"
                    : clearArmed_               ? "Clear armed"
                                                : "");
}

void DataEntry::CmArmDelete() {
    if (!Settings.mustArmToDelete) return;
    deleteArmed_ = !deleteArmed_;
    showArmed();
}

void DataEntry::CmArmClear() {
    if (!Settings.mustArmToDelete) return;
    clearArmed_ = !clearArmed_;
    showArmed();
}

void DataEntry::CmToggleF9Clears() { Settings.f9ClearsFields = !Settings.f9ClearsFields; }

void DataEntry::CmSaveDefaults() {
    RecordEngine& db = database();
    view_.readControls();
    if (yesNoBox("About to create file of default fields.  Is this okay?") != 'Y') return;
    const std::string path = raceFilePath("DEF");
    FILE* file = platform::openFile(path, "wb");
    if (!file) {
        warningBox("Problem creating file of default fields: %s", path.c_str());
    } else {
        for (FieldDef* f = db.form; f; f = f->next) {
            if (!isDataField(f) || !f->entryText) continue;
            std::string value(f->entryText, strnlen(f->entryText, static_cast<size_t>(f->length)));
            trimRight(value);
            const size_t start = value.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            std::fprintf(file, "%s\r\n", value.substr(start).c_str());
        }
        std::fclose(file);
    }
    db.writeDefaults();
    db.copyEntryToDefaults();
    searchInProgress_ = true;
    newEntry_ = true;
}

void DataEntry::CmUpdateAll() {
    if (yesNoDefaultNoBox("You are about to update fields for ALL entries.\nDo you want to continue.") != 'Y') {
        view_.repaint();
        return;
    }
    if (enter_.currentRecord >= 0) CmUpdate();
    const bool done = enter_.updateAll([this](int record) {
        if (record % 10 == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Updating record number %6d.", record);
            message_ = text;
            statusChanged();
        }
    });
    message_.clear();
    if (!done && enter_.currentRecord >= 0) {
        database().ReadRec(enter_.currentRecord);
        view_.showRecord();
    }
    view_.repaint();
}

void DataEntry::instantPrint(const std::string& templateName) {
    if (save(Enter::kModeUpdate) != Enter::kSaved) return;
    raceWindows().instantPrint(templateName, 0, enter_.currentRecord);
}

void DataEntry::CmInstantPrint() { instantPrint("INSTPRNT"); }

void DataEntry::CmInstantPrintLetter() {
    const char letter = static_cast<char>('A' + (lastCommand_ - CM_INSTANT_PRINT_A));
    instantPrint(std::string("INSTPRNT.") + letter);
}

void DataEntry::CmHelp() { showHelpTopic(kHelpTopic); }

void DataEntry::CmSearchHint() { infoBox("To search, enter first few letters in field and press F3"); }

void DataEntry::CmReports() { view_.clientCommand(CM_REPORTS); }

void DataEntry::CmBrowse() { view_.browse(enter_.currentRecord); }

bool DataEntry::searchable(const FieldDef& field) const {
    // A workstation's fields have no keys here: the server searches its own.
    return workstation_ ? field.isSearchField() : field.searchArea != nullptr;
}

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
    if (recordStore().matchingRecords(field.entryNumber, text, distinct, records) != RecordStatus::Ok) records.clear();
    return records;
}

bool DataEntry::mayType() const { return !workstation_ || workstation_->profile().mayEdit; }

void DataEntry::refusedByRole() {
    const std::string role = workstation_ ? workstation_->profile().roleName : std::string();
    const std::string text = "The role \"" + role + "\" may not change entrants: it lacks the right Data entry: Edit";
    if (message_ == text) return;
    message_ = text;
    setStatusText("%s", text.c_str());
    view_.beep();
    statusChanged();
}

void DataEntry::typeInto(FieldDef& field, unsigned char c) {
    // A workstation's role without the edit right types nothing, and is told.
    if (!mayType()) {
        refusedByRole();
        return;
    }
    FieldText edit = view_.fieldText(field);
    const TypedChar typed = typeChar(field, edit, c);
    if (!typed.accepted) {
        if (typed.message) warningBox("%s", typed.message);
        return;
    }
    if (typed.message) infoBox("%s", typed.message);
    view_.setFieldText(field, edit);
    RecordEngine& db = database();
    if (field.typeAhead && searchable(field)) {
        const int c2 = edit.caret;
        if (c2 > 1 && c2 < field.length) {
            std::string prefix = edit.text.substr(0, static_cast<size_t>(c2));
            const int found = findPrefix(field, prefix);
            if (found > 0) {
                std::vector<char> value(static_cast<size_t>(field.length) + 1, 0);
                db.ReadFieldBuffer(found, &field, value.data());
                std::string shown(value.data());
                trimRight(shown);
                view_.setFieldText(field, {shown, c2});
                if (!(field.flags & kFlagDatabaseSearch)) {
                    const std::vector<int> values = matching(field, prefix, true);
                    if (!values.empty()) view_.showSearchList(field, values, true);
                    else view_.closeSearchList();
                }
            } else {
                view_.setFieldText(field, {prefix, c2});
                view_.closeSearchList();
            }
        }
    }
    if (newEntry_ && (field.flags & kFlagDatabaseSearch) && searchable(field)) {
        const std::string text = view_.fieldText(field).text;
        if (text.size() > 1) {
            const std::vector<int> records = matching(field, text, false);
            if (!records.empty()) view_.showSearchList(field, records, false);
            else view_.closeSearchList();
        }
    }
    if (typed.moveToNext)
        if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
}

void DataEntry::fieldKey(FieldDef& field, FieldKey key) {
    FieldText edit = view_.fieldText(field);
    auto focusAtStart = [this](FieldDef* f) {
        if (!f) return;
        view_.focus(*f);
        view_.setFieldText(*f, {view_.fieldText(*f).text, 0});
    };
    switch (key) {
    case FieldKey::Tab:
        view_.closeSearchList();
        focusAtStart(nextField(&field, false));
        break;
    case FieldKey::BackTab:
        view_.closeSearchList();
        focusAtStart(prevField(&field));
        break;
    case FieldKey::Enter:
        if (enterToSearch() && field.searchArea && field.searchArea == firstArea(database())) {
            command(CM_SEARCH);
        } else if (Settings.enterSameAsTab) {
            fieldKey(field, FieldKey::Tab);
        } else {
            view_.closeSearchList();
            focusAtStart(fieldOnNextRow(&field));
        }
        break;
    case FieldKey::Down:
        view_.closeSearchList();
        edit.caret = skipToInputPos(field, edit.caret);
        focusAtStart(fieldBelow(&field, edit.caret));
        break;
    case FieldKey::Up:
        view_.closeSearchList();
        focusAtStart(fieldAbove(&field, edit.caret));
        break;
    case FieldKey::Left:
        if (edit.caret <= 0) {
            if (FieldDef* prev = prevField(&field)) view_.focus(*prev);
        } else {
            edit.caret = skipBackToInputPos(field, edit.caret - 1);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::Right:
        if (edit.caret > field.length - 2) {
            if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
        } else {
            edit.caret = skipToInputPos(field, edit.caret + 1);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::End:
        caretToEnd(field, edit);
        view_.setFieldText(field, edit);
        break;
    case FieldKey::Backspace:
        if (!mayType()) {
            refusedByRole();
            break;
        }
        backspaceChar(field, edit);
        view_.setFieldText(field, edit);
        break;
    case FieldKey::Delete:
        if (!field.isProtected()) {
            deleteChar(edit);
            view_.setFieldText(field, edit);
        }
        break;
    case FieldKey::Insert:
        fieldInsertMode() = !fieldInsertMode();
        view_.focus(field);
        break;
    case FieldKey::DittoField: {
        RecordEngine& db = database();
        if (const char* value = get_screen_value(db.form, db.dittoBuffer, field.entryNumber)) {
            std::string text(value, strnlen(value, static_cast<size_t>(std::max(field.length, 0))));
            trimRight(text);
            view_.setFieldText(field, {text, 0});
        }
        if (FieldDef* next = nextField(&field, false)) view_.focus(*next);
        break;
    }
    }
}

void DataEntry::altKey(FieldDef& field, char key) {
    const AltKeyMacro* macro = findAltKeyMacro(field, key);
    if (!macro) return;
    const MacroTyping typed = typeMacro(&field, view_.fieldText(field).caret, macro->text,
                                        [this](FieldDef* f) { return view_.fieldText(*f).text; });
    for (const auto& [f, text] : typed.texts) view_.setFieldText(*f, {text, 0});
    if (typed.focus) view_.focus(*typed.focus);
}
