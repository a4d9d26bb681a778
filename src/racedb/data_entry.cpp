/*
 * Turns command ids into handler calls and composes the status line of the entry window. command()
 * filters an id by workstation and by the record shown, stores it in lastCommand_, empties
 * message_ and dispatches through the response table. setUp() belongs after construction, once the
 * view has its controls, because it loads a record and has the view show it and read it back. The
 * handlers share enter_.currentRecord, which is negative for a new entrant, and message_, which
 * statusText() puts at the end of the line. With workstation_ set, the counts come from it instead
 * of dbState().
 */
#include "racedb/data_entry.h"

#include "core/fixed_text.h"
#include "core/race_state.h"
#include "core/help.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/alt_keys.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/search_area.h"
#include "racedb/race_windows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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

}  // namespace

std::string mailtoLink(const std::string& stored) {
    std::string address = stored;
    trimRight(address);
    if (address.find('@') == std::string::npos) return {};
    static const char* const kHex = "0123456789ABCDEF";
    std::string link = "mailto:";
    // The unsigned type keeps bytes above 127 from going negative, which isalnum does not accept
    // and which would spoil the shift below.
    for (unsigned char c : address) {
        if (std::isalnum(c) || std::strchr("-._~@+", c)) {
            link += static_cast<char>(c);
        } else {
            // The high half of the byte comes first: a space is 0x20, so kHex[2] and kHex[0] give
            // "%20".
            link += '%';
            link += kHex[c >> 4];
            link += kHex[c & 15];
        }
    }
    return link;
}

// The reference leads to one static value, so a caller can both read and set it, and every entry
// window sees the same switch. It starts off and is not stored here.
bool& DataEntry::enterToSearch() {
    static bool on = false;
    return on;
}

// The view is held by reference and must outlive this object. The workstation part is built on
// enter_, so enter_ has to stay declared before workstation_ in the class: members are destroyed
// in reverse order.
DataEntry::DataEntry(RecordEngine& database, DataEntryView& view, int startRecord, const EntryProfile* workstation)
    : enter_(database), view_(view), startRecord_(startRecord) {
    enter_.currentRecord = startRecord;
    if (workstation) workstation_ = std::make_unique<WorkstationEntry>(enter_, *workstation);
    loadAltKeys(database);
}

// Counterpart of loadAltKeys in the constructor.
DataEntry::~DataEntry() { clearAltKeys(); }

// The table is built on the first call and then reused. Both instant-print letters lead to one
// handler, which tells them apart by lastCommand_.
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

// True means the person has been told and command() must stop there; false lets the command go on.
bool DataEntry::refusedOnWorkstation(int id) {
    switch (id) {
    case CM_DELETE: warningBox("Can not delete a record from a Quoravel client.\nUse Browse to delete."); return true;
    case CM_CLEAR_FIELD_ALL: warningBox("Can not clear a record from a Quoravel client"); return true;
    case CM_UPDATE_ALL: infoBox("Updating ALL entries can only be done from server."); return true;
    default: return false;
    }
}

// The order of the checks matters: an id outside the table is turned away first, then the
// workstation's limits apply, and just a command that passes them replaces lastCommand_ and the
// old message. The record-zero limit holds only without a workstation.
bool DataEntry::command(int id) {
    if (!answers(id)) return false;
    if (workstation_) {
        // These are reported as not answered, with no box shown, unlike the ones
        // refusedOnWorkstation explains to the person.
        if (id == CM_UNDELETE || id == CM_ARM_DELETE || id == CM_ARM_CLEAR || id == CM_SAVE_AND_BACKUP) return false;
        if (refusedOnWorkstation(id)) return true;
        // The server has no backward search: Alt+F3 searches as F3 does.
        if (id == CM_SEARCH_BACK) id = CM_SEARCH;
    } else if (enter_.currentRecord == 0 && !worksOnRecordZero(id)) {
        return true;
    }
    // Set after the backward search has been exchanged and before the handler runs, since
    // CmInstantPrintLetter works out its letter from this value.
    lastCommand_ = id;
    // The status line keeps a command's message until the next command.
    message_.clear();
    return respond(id);
}

void DataEntry::setUp() {
    RecordEngine& db = database();
    db.clearEntry();
    db.clearRecord();
    // Record 0 is a real start record, so the test is for zero or more; a negative start shows the
    // defaults instead.
    if (startRecord_ >= 0) db.ReadRec(startRecord_);
    else db.copyDefaultsToRecord();
    // The record goes out to the controls and straight back into the entry buffer, so the entry
    // starts out holding what the screen shows. Reading the controls first would pick up their
    // earlier contents.
    view_.showRecord();
    view_.readControls();
    if (!workstation_) entryIndexBuilt();
    statusChanged();
}

// The counts are asked before the redraw because statusText() uses the stored ones. The result is
// dropped, so the line is drawn again whatever the request gave.
void DataEntry::statusChanged() {
    if (workstation_) (void)workstation_->refreshCounts();
    view_.statusChanged();
}

// Upper bound for record numbers: showRecord(int) accepts 0 up to one less than this.
int DataEntry::recordCount() const { return workstation_ ? workstation_->records() : dbState().n_records.load(); }

std::string DataEntry::statusText() const {
    if (workstation_) {
        // The server's counts as last asked: the painting sends no request.
        const unsigned e = static_cast<unsigned>(std::max(0, workstation_->entries()));
        // One is taken off the live count, and max stops it at zero: with live() at 0 the
        // difference is -1, which the cast alone would turn into a huge unsigned number.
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
        // Record 0 is taken out of the entries when it was counted: it must be live and have a key
        // in the first area that is not all blanks. With 120 keyed records including such a record
        // 0, the line shows 119. The capacity test comes before key(0) is read.
        if (SearchArea* area = dbState().searchAreas; entries > 0 && area->capacity() > 0) {
            const char* key = area->key(0);
            if (dbState().isLive(0) && std::any_of(key, key + area->searchLength, [](char c) { return c != ' '; }))
                --entries;
        }
    }
    const unsigned e = static_cast<unsigned>(entries), n = static_cast<unsigned>(records);
    const int r = enter_.currentRecord;
    // snprintf cuts the line at 511 characters, and as the message stands last, it is the first
    // part to be shortened.
    char text[512];
    if (r < 0) {
        std::snprintf(text, sizeof text, "Entries: %5u  Records: %5u  %s", e, n, message_.c_str());
        return text;
    }
    // The record's online registration id and modification stamp, when the race keeps them.
    auto held = [r](const RecordTextHolder* holder) {
        // A holder that is absent or shorter than the record number gives an empty text, which
        // selects one of the shorter layouts below.
        return holder && r < holder->size() ? holder->get(r) : std::string();
    };
    const std::string id = held(dbState().registrationIdHolder);
    const std::string stamp = held(dbState().modifiedHolder);
    const int platform = raceState().registrationPlatform;
    // On other platforms the label is empty, yet a held id is still printed.
    const char* label = platform == kPlatformCtLiveLabel ? "entry_id:"
                        : platform == kPlatformRunSignUpLabel || platform == kPlatformOwnResultsLabel
                            ? "registration_id:"
                            : "";
    const unsigned current = static_cast<unsigned>(r);
    // The layout depends on which of the two texts is present. Id 88 on platform 10 without a
    // stamp gives "registration_id: 88" after the record number. The third branch tests only the
    // id, because an id without a stamp was already taken by the first.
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

// Null when there is no main search field, when it is not a data field or when it has no area, so
// callers test the result before searching.
SearchArea* DataEntry::firstSearchArea() {
    FieldDef* first = database().mainSearchField();
    return first && isDataField(first) ? first->searchArea : nullptr;
}

// Follows the form's linked list in order; null when no data field is open to typing.
FieldDef* DataEntry::firstEnterableField() {
    for (FieldDef* f = database().form; f; f = f->next)
        if (isDataField(f) && !f->isProtected()) return f;
    return nullptr;
}

// An open pick list takes the key first and the window stays; only with no list open does Escape
// try to close, and leaveForClose() can still prevent it.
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

// With neither switch on, the empty text wipes the earlier notice from the status bar.
void DataEntry::showArmed() {
    view_.repaint();
    view_.armedText(deleteArmed_ && clearArmed_ ? "Delete & Clear armed"
                    : deleteArmed_              ? "Delete armed"
                    : clearArmed_               ? "Clear armed"
                                                : "");
}

// A toggle: a second press disarms. Without the setting the key does nothing, so the switch cannot
// change unseen.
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

// Saving comes first and must succeed, so the print is not started for a refused entry. The record
// number is read after the save, not before it, so it is the number current at that point.
void DataEntry::instantPrint(const std::string& templateName) {
    if (save(Enter::kModeUpdate) != Enter::kSaved) return;
    raceWindows().instantPrint(templateName, 0, enter_.currentRecord);
}

void DataEntry::CmInstantPrint() { instantPrint("INSTPRNT"); }

// The letter is the distance from the first print command: 26002 - 26001 = 1 gives 'B' and the
// template "INSTPRNT.B". The ids must therefore stay consecutive, and the handler must be reached
// through command(), which sets lastCommand_.
void DataEntry::CmInstantPrintLetter() {
    const char letter = static_cast<char>('A' + (lastCommand_ - CM_INSTANT_PRINT_A));
    instantPrint(std::string("INSTPRNT.") + letter);
}

void DataEntry::CmHelp() { showHelpTopic(kHelpTopic); }
void DataEntry::CmSearchHint() { infoBox("To search, enter first few letters in field and press F3"); }
void DataEntry::CmReports() { view_.clientCommand(CM_REPORTS); }
void DataEntry::CmBrowse() { view_.browse(enter_.currentRecord); }
