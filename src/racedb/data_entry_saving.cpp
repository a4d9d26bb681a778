/*
 * Carries out the commands of the entry screen that save, delete, restore, clear and renew
 * records. Most follow one path: the controls are read into the form, the local engine or the
 * workstation does the work, and the screen and status line are then redrawn from the result. They
 * share enter_.currentRecord, where a negative number means a new entrant not yet on file, and the
 * flags newEntry_ and searchInProgress_. Whatever replaces the shown record should go through
 * newRecord first, since that is where unsaved typing is asked about.
 */
#include "racedb/data_entry.h"

#include "core/fixed_text.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "platform/file_access.h"
#include "racedb/database_state.h"
#include "racedb/entry_screen.h"
#include "racedb/record_engine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string fieldName(const FieldDef* field) { return field && field->name ? field->name : ""; }

}  // namespace

int DataEntry::save(int mode) {
    RecordEngine& db = database();
    view_.readControls();
    // Taken before the save, so that an update can put the user back in the same field after the
    // redraw.
    FieldDef* focused = view_.focusedField();
    const int result = workstation_ ? workstation_->save(mode) : enter_.saveRecord(mode);
    if (result != Enter::kSaved) {
        // A refusal can name the field at fault. The repaint comes first, so that the focus set on
        // that field is the last thing done to the screen.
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
    // This mode moves on to the next entrant, while an update stays on the record just saved.
    // CmNextNumber changes the screen alone, so the controls are read again and the entry copied
    // to the record. The number filled in then counts as part of the fresh record and not as
    // typing by the user.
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

// Without a workstation, record 0 is saved by update, so the screen stays on it. With a
// workstation, record 0 is saved in the same mode as the others.
int DataEntry::saveShown() {
    return save(enter_.currentRecord == 0 && !workstation_ ? Enter::kModeUpdate : Enter::kModeSave);
}

void DataEntry::CmSave() {
    // A role that may not save what is shown gets a fresh screen instead, and is told.
    if (!mayType()) {
        // Read before newRecord, which can set the current record to -1 and would make an existing
        // entrant look like a new one in the message.
        const bool newEntrant = enter_.currentRecord < 0;
        (void)newRecord(false);
        refusedByRole(newEntrant);
        return;
    }
    saveShown();
}

// Copies the race's files to the backup folder after the save. With no folder set, this is a plain
// save.
void DataEntry::CmSaveAndBackup() {
    CmSave();
    if (Settings.saveEntriesDir.empty()) return;
    std::string folder = Settings.saveEntriesDir;
    if (folder.back() != '/') folder += '/';
    // With the folder "/bak" and the race "spring", the first target is "/bak/spring.dta", as the
    // missing slash has been added above.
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
        // The copy reports through the error code instead of throwing, so one failure does not
        // stop the remaining files. A failed copy of the two XML files passes without a message.
        if (error && i < 2) warningBox("Can't make backup: %s", target);
    }
}

void DataEntry::CmDelete() {
    view_.closeSearchList();
    view_.readControls();
    // Where arming is required, an unarmed delete ends silently. An armed one skips the question
    // below, because arming already took its place.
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
    // If the delete leaves no current record, record and entry both take the defaults, so the
    // redraw below does not show the deleted entrant's text.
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
    // Unsaved typing is settled before the deleted record comes back. If the user cancels or the
    // save fails, nothing is restored.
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
    // Both questions must be answered with yes, the second being asked only after the first. The
    // database is cleared before the field on screen, and the repaint follows either way.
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

// True means that the user has been told and the caller must stop. Without a workstation there are
// no roles, so nothing is refused.
bool DataEntry::refusedNewEntrant() {
    if (!workstation_ || workstation_->profile().mayCreate) return false;
    refusedByRole(true);
    return true;
}

void DataEntry::CmDuplicate() {
    // The duplicate is a new entrant: a role that may not create one is told before it types.
    if (refusedNewEntrant()) return;
    if (save(Enter::kModeUpdate) != Enter::kSaved) return;
    // The shown record has just been saved, so dropping its number leaves its text on screen as a
    // new entrant. The next save then does not aim at the original. With newEntry_ off, typing in
    // the copy does not open the list of matching records.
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
    // The number is padded with blanks to the search field's length, at most 15: after bib 41 and
    // with length 5 the text is "42" and three blanks. A longer number is not cut here.
    const size_t width = static_cast<size_t>(std::min(bib->length, 15));
    if (text.size() < width) text.resize(width, ' ');
    view_.setFieldText(*first, {text, 0});
}

// False tells the caller to stay on the record: the user cancelled, or the save they asked for
// failed. True does not promise a cleared screen, since it is also returned when the settings or
// the role leave the screen as it is.
bool DataEntry::newRecord(bool closing) {
    if (workstation_) {
        // A workstation clears only for a role that may create, closing or not.
        if (!workstation_->profile().mayCreate || !Settings.f9ClearsFields) return true;
    }
    if (!Settings.f9ClearsFields && !closing) return true;
    RecordEngine& db = database();
    view_.closeSearchList();
    view_.readControls();
    if (!searchInProgress_ && Settings.checkForRecordChanged && recordChanged(db.form)) {
        // Cancel (and Esc) goes back to the record as typed.
        const char answer = yesNoCancelBox("Record has changed.  Do you want to save?");
        if (answer == 'C') return false;
        // A save redraws the screen itself, so the clearing below is skipped.
        if (answer == 'Y') return saveShown() == Enter::kSaved;
    }
    // Reached on closing with clearing switched off: the question about changes has been asked,
    // and the screen may stay.
    if (!Settings.f9ClearsFields) return true;
    searchInProgress_ = false;
    // Without a workstation, record 0 stays current when the screen is cleared. Otherwise the
    // screen now belongs to a new entrant.
    if (enter_.currentRecord != 0 || workstation_) enter_.currentRecord = -1;
    db.copyDefaultsToRecord();
    view_.showRecord();
    view_.readControls();
    statusChanged();
    newEntry_ = true;
    return true;
}

void DataEntry::CmNewRecord() {
    // Checked here because newRecord returns true without a word when the role may not create.
    if (refusedNewEntrant()) return;
    (void)newRecord(false);
}
bool DataEntry::leaveForClose() { return newRecord(true); }

std::optional<TypedEntry> DataEntry::typedEntry() {
    view_.closeSearchList();
    return takeTypedEntry(database().form, view_, enter_.currentRecord);
}

std::vector<std::string> DataEntry::putBackTyped(const TypedEntry& typed) {
    std::vector<std::string> unplaced = putBackTypedEntry(database().form, view_, typed);
    message_ = "Typed before the link was lost: F12 saves it";
    statusChanged();
    return unplaced;
}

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
            // The length is bounded by the field, as the text may fill it with no terminating
            // zero.
            std::string value(f->entryText, strnlen(f->entryText, static_cast<size_t>(f->length)));
            trimRight(value);
            const size_t start = value.find_first_not_of(' ');
            // Blank fields write no line, so a line's position in the file does not tell which
            // field it came from.
            if (start == std::string::npos) continue;
            std::fprintf(file, "%s\r\n", value.substr(start).c_str());
        }
        std::fclose(file);
    }
    db.writeDefaults();
    db.copyEntryToDefaults();
    // Makes the next newRecord skip its question about changes, so the defaults just typed are not
    // offered for saving as an entrant.
    searchInProgress_ = true;
    newEntry_ = true;
}

void DataEntry::CmUpdateAll() {
    if (yesNoDefaultNoBox("You are about to update fields for ALL entries.\nDo you want to continue.") != 'Y') {
        view_.repaint();
        return;
    }
    // The shown record is saved first, so that the pass over the entries works on what was typed.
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
    // After an unfinished pass the shown record is read again, so that the screen matches the
    // file.
    if (!done && enter_.currentRecord >= 0) {
        database().ReadRec(enter_.currentRecord);
        view_.showRecord();
    }
    view_.repaint();
}
