#include "racedb/workstation_entry.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "racedb/entry_records.h"
#include "racedb/entry_rules.h"
#include "racedb/entry_screen.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string entryOf(const FieldDef& field) {
    if (!field.entryText) return {};
    return std::string(field.entryText, strnlen(field.entryText, static_cast<size_t>(std::max(field.length, 0))));
}

// True when the entry holds a character that is neither blank nor the template's at its place.
bool hasSignificantText(const FieldDef& field) {
    const std::string text = entryOf(field);
    for (size_t i = 0; i < text.size(); ++i) {
        const bool templateChar = field.hasTemplate() && i < field.templateText.size() && field.templateText[i] == text[i];
        if (text[i] != ' ' && !templateChar) return true;
    }
    return false;
}

void problemSending() { warningBox("Problem sending data to server"); }

// Asked twice before the unregistered runner's record changes; No is the default.
bool confirmUnregisteredEdit() {
    return yesNoDefaultNoBox("You are about to edit the\n\"Unregistered Runner Number\"\nDo you want to continue?") ==
               'Y' &&
           yesNoDefaultNoBox("Are you SURE you want to change the\n\"Unregistered Runner Number\"?\n") == 'Y';
}

}  // namespace

int findUnregisteredRecord(const std::string& number) {
    std::string text = number;
    trimRight(text);
    text.erase(0, text.find_first_not_of(' '));
    RecordStore::KeyForm form;
    if (text.empty() || recordStore().keyForm(0, form) != RecordStatus::Ok || form.length <= 0) return -1;
    const size_t width = static_cast<size_t>(form.length);
    if (text.size() > width) text.resize(width);
    const std::string key = form.rightJustified ? std::string(width - text.size(), ' ') + text
                                                : text + std::string(width - text.size(), ' ');
    int found = -1;
    return recordStore().findKey(0, key, found) == RecordStatus::Ok ? found : -1;
}

bool WorkstationEntry::refreshCounts() {
    int records = 0, live = 0, assigned = 0;
    if (recordStore().count(records, live) != RecordStatus::Ok) return false;
    records_ = records;
    live_ = live;
    if (recordStore().assignedCount(assigned) != RecordStatus::Ok) return false;
    entries_ = assigned;
    return true;
}

std::optional<int> WorkstationEntry::move(int current, int step, bool last) {
    std::vector<int> index;
    if (recordStore().recordIndex(index) != RecordStatus::Ok) return std::nullopt;
    if (index.empty()) return -1;
    if (step == 0) return last ? index.back() : index.front();
    const auto at = std::find(index.begin(), index.end(), current);
    if (at == index.end()) return step > 0 ? index.front() : index.back();
    const int n = static_cast<int>(index.size());
    const int position = static_cast<int>(at - index.begin());
    return index[static_cast<size_t>(((position + step) % n + n) % n)];
}

std::optional<int> WorkstationEntry::search(const FieldDef& field, const std::string& text, int start) {
    int found = -1;
    switch (recordStore().search(field.entryNumber, text, start, true, found)) {
    case RecordStatus::Ok: return found > 0 ? found : -1;
    case RecordStatus::NotFound:
    case RecordStatus::OutOfRange: return -1;
    default: return std::nullopt;
    }
}

int WorkstationEntry::check(int n) {
    RecordEngine& db = enter_.database();
    refusedField = nullptr;
    if (n >= 0 && n == records_) return 1;
    // The update rules run here as on the server: the server stores what it is sent.
    try {
        Enter::process(db, n, true);
    } catch (const char* error) {
        warningBox("%s", error ? error : "");
        return 1;
    }
    applyCaseRules(db);
    // A digits-only field with another character is told about but still saved.
    auto badDigits = [](FieldDef* f) {
        warningBox("%s. Error in field: %s", "Non-digit char in digit-only field", f->name ? f->name : "");
    };
    if (std::optional<FieldRefusal> refusal = checkFieldValues(db, badDigits)) {
        warningBox("%s. Error in field: %s", refusal->message.c_str(),
                   refusal->field->name ? refusal->field->name : "");
        refusedField = refusal->field;
        return 1;
    }
    for (FieldDef* f = db.form; f; f = f->next) {
        if (!isDataField(f) || !f->isSearchField() || !(f->kind & kKindUnique) || !hasSignificantText(*f)) continue;
        std::optional<int> found = search(*f, entryOf(*f), n);
        if (!found) {
            problemSending();
            return 1;
        }
        if (*found >= 0 && *found != n) {
            warningBox("Field '%s' must be unique.", f->name ? f->name : "");
            refusedField = f;
            return 1;
        }
    }
    return 0;
}

void WorkstationEntry::lookUpOnServer() {
    RecordEngine& db = enter_.database();
    std::string image = db.packRecord(true);
    if (recordStore().lookUp(image) == RecordStatus::Ok && image.size() == static_cast<size_t>(db.recordLength))
        db.unpackRecord(image.data(), true);
    else warningBox("Auto add problem. Need data");
}

int WorkstationEntry::save(int mode) {
    RecordEngine& db = enter_.database();
    screenCleared = false;
    const int n = enter_.currentRecord;
    // The edit right saves any record; the create right alone only a new one.
    if (!profile_.mayEdit && !(n < 0 && profile_.mayCreate)) return Enter::kRefused;
    (void)refreshCounts();
    if (profile_.lookUp) lookUpOnServer();
    if (n < 0 && !profile_.mayCreate) {
        // The right is named in the status bar, as every refusal names it.
        setStatusText("Refused: the role \"%s\" lacks the right Data entry: Create (a new entrant).",
                      profile_.roleName.c_str());
        warningBox("This role is not allowed to create a new record.");
        return Enter::kRefused;
    }
    if (check(n)) return Enter::kRefused;
    FieldDef* bib = db.firstSearchField();
    if (n < 0) {
        DebugLog("Add new bib\"%s\"", bib ? entryOf(*bib).c_str() : "");
        // Appended at the server's end: another workstation's new entrant is never overwritten.
        int record = -1;
        if (recordStore().add(db.packRecord(true), record) != RecordStatus::Ok) {
            DebugLog("Got bad return");
            problemSending();
            return Enter::kRefused;
        }
        enter_.currentRecord = record;
        // The new entrant's online upload goes through RaceParts, as QVServer's save does.
        uploadEntrant(record);
    } else if (recordChanged(db.form)) {
        if (n == profile_.unregisteredRecord && !confirmUnregisteredEdit()) {
            enter_.currentRecord = -1;
            db.copyDefaultsToRecord();
            screenCleared = true;
            return Enter::kRefused;
        }
        if (recordStore().write(n, db.packRecord(true)) != RecordStatus::Ok) {
            problemSending();
            return Enter::kRefused;
        }
        uploadEntrant(n);
    }
    (void)refreshCounts();
    enter_.lastSavedRecord = enter_.currentRecord;
    enter_.lastSavedBib = bib ? std::atoi(entryOf(*bib).c_str()) : 0;
    if (mode == Enter::kModeSave) {
        db.copyEntryToDitto();
        enter_.currentRecord = -1;
        db.copyDefaultsToRecord();
    } else {
        db.copyEntryToRecord();
        db.copyEntryToDitto();
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "Record " + std::to_string(enter_.lastSavedRecord) + " stored on the server");
    return Enter::kSaved;
}
