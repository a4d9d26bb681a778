/*
 * Loads the race's update rules and applies them to entries. loadEntryRules parses the .INI file
 * into blocks and installs them as the rules in force. Enter::process takes one snapshot of those
 * rules, works out the ages and runs the blocks over an engine's entry values. UpdateAllEntries
 * does this for the stored live records, and process_ini runs the blocks of another file over
 * them; both use a work engine, so the entry window's buffers are not touched. Date errors travel
 * as thrown C strings up to a caller that shows them.
 */
#include "racedb/entry_rules.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/event_log.h"
#include "core/fixed_text.h"
#include "core/function_name.h"
#include "core/include_loader.h"
#include "core/text_variables.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "core/proper_case.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/field_values.h"
#include "racedb/race_files.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/update_rules.h"
#include "racedb/work_database.h"
#include "racedb/race_windows.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The settings use 0 for a field the race does not have. That becomes null here, so callers need
// to test only the pointer.
FieldDef* fieldOf(RecordEngine& database, int entryNumber) {
    return entryNumber > 0 ? database.getField(entryNumber) : nullptr;
}

std::string entryValue(const FieldDef* field) {
    if (!field || !field->entryText) return {};
    // The length limit is needed because a value that fills its field may have no terminator.
    return std::string(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
}

int numberOf(const FieldDef* field) { return std::atoi(entryValue(field).c_str()); }

// Writes a number as a field's entry text, right-justified in a right-justified field.
void writeNumber(FieldDef* field, int value) {
    std::string text = std::to_string(value);
    if (field->rightJustified()) rightJustify(text, static_cast<size_t>(field->length));
    copyToField(field->entryText, text, field->length);
}

// The entry number of the data field behind the label of that name, 0 when none.
int fieldNumberNamed(RecordEngine& database, const char* name) {
    FieldDef* label = database.findField(name);
    return label && isDataField(label->next) ? label->next->entryNumber : 0;
}

// Run before each load, so that a setting whose line has gone from the rules file does not keep
// its old value.
void resetRuleSettings() {
    Settings.raceName.clear();
    Settings.raceDate.clear();
    Settings.raceTime.clear();
    Settings.raceCity.clear();
    Settings.raceStateProvince.clear();
    Settings.raceCountry.clear();
    Settings.raceTimeZone.clear();
    Settings.raceCategory.clear();
    Settings.racePackedDate = Settings.raceJulianDay = Settings.raceYear = 0;
    Settings.dateOfBirthField = Settings.ageField = Settings.monthField = Settings.dayField = Settings.yearField = 0;
    Settings.modifiedField = Settings.usatAgeField = Settings.smsPrefixField = 0;
    Settings.enterFontColor = Settings.resultsFontColor = 6;
    Settings.enterBgColor = Settings.resultsBgColor = 1;
    entryRuleSettings().rulesFileTime = 0;
    entryRuleSettings().unregisteredNumber.reset();
}

}  // namespace


// Keeps the blocks already loaded and parses the file on top of them, whereas reloadEntryRules
// starts from an empty list.
void get_enter_edit() { loadEntryRules(false); }

void reloadEntryRules() {
    DebugLog("Flush UpdateRules: %d", static_cast<int>(eeList()->size()));
    loadEntryRules(true);
}

void loadEntryRules(bool replace) {
    DebugLog("get_enter_edit");
    // Installed while still empty and filled by the parse later, so the early returns below leave
    // no variables from a previous load.
    auto variables = std::make_shared<Dictionary>();
    setCustomVariables(variables);
    resetRuleSettings();
    RecordEngine* main = dbState().mainDatabase;
    if (!main) {
        // Without a main engine there are no fields for the rules to refer to, but the values just
        // reset are still published for the threads that apply rules.
        publishRuleValues();
        return;
    }
    Settings.monthField = fieldNumberNamed(*main, "MM");
    Settings.dayField = fieldNumberNamed(*main, "DD");
    Settings.yearField = fieldNumberNamed(*main, "YY");
    Settings.ageField = fieldNumberNamed(*main, "AGE");

    std::string path = raceFiles().openForReading(raceName + ".INI");
    if (path.empty()) {
        // A missing rules file is not an error. On a reload the old blocks have to go; otherwise
        // they stay and only the values are published.
        if (replace) setEEList(nullptr);
        else publishRuleValues();
        return;
    }
    entryRuleSettings().rulesFileTime = getFileTime(path);
    DebugLog("Load entries.ini");
    LineListBuilder lines;
    if (!loadTextWithIncludes(lines, path)) {
        if (replace) setEEList(nullptr);
        return;
    }
    DebugLog("entries.ini loaded");
    entryRuleSettings().editResultsMode = -1;

    DebugLog("Start UpdateRules processing");
    RuleParse parse{*main, *variables};
    // The parse fills a new list and never the one in force, because other threads may be running
    // its blocks. setEEList puts the new list in place once the parse has ended.
    auto blocks = replace ? std::make_shared<EEBlockList>() : std::make_shared<EEBlockList>(*eeList());
    std::unique_ptr<UpdateRuleException> error = parseRuleBlocks(lines.head.get(), parse, *blocks);
    setEEList(std::move(blocks));
    setCustomVariables(variables);
    // Shown only after the list is installed, so a parse error does not hold back the blocks in
    // it.
    if (error) error->showIni();
    DebugLog("Free the rules file lines");
    // The blocks live on after the lines are freed, so a parsed block must not point into them.
    lines.head.reset();
    DebugLog("Done processing entries.ini");

    if (!Settings.raceName.empty()) {
        std::string caption = raceFolder + raceName + " --- ";
        // With the date "5/1" and the name "Spring Run" the caption ends in "5/1 - Spring Run";
        // without a date the name stands alone.
        caption += Settings.raceDate.empty() ? Settings.raceName : Settings.raceDate + " - " + Settings.raceName;
        raceWindows().setCaption(caption);
    }
    DebugLog("Done enter_edit");
}

namespace {

// The values come from the rules in force, not from Settings: other threads apply rules
// while the UI thread loads them.
void checkDates(RecordEngine& database, bool strict, const RuleValues& v) {
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || !f->entryText) continue;
        // The date of birth field is checked even when it is not marked as a date. The test for 0
        // keeps an unset setting from matching a field whose entry number is 0.
        if (!f->isDate && (v.dateOfBirthField == 0 || f->entryNumber != v.dateOfBirthField)) continue;
        // A throw is not caught here: it ends the walk and leaves through compute_age or
        // Enter::process, so prepareRecord can refuse the record.
        parseDate(f->entryText, v.dateFormat, f->length, strict);
    }
}

void computeAge(RecordEngine& database, bool strict, const RuleValues& v) {
    // Comes first, so a date that is refused stops the work before an age is written.
    checkDates(database, strict, v);
    FieldDef* dateOfBirth = fieldOf(database, v.dateOfBirthField);

    FieldDef* age = fieldOf(database, v.ageField);
    if (!v.raceDate.empty() && age && age->entryText) {
        // A birth date of 0 means unknown, and the age field then keeps what it holds.
        PackedDate birth = 0;
        if (dateOfBirth) {
            std::string text = entryValue(dateOfBirth);
            try {
                // Parses a copy, so the entry text cannot be altered here. The parse is strict
                // whatever the caller asked for, and a date that fails only leaves the age as it
                // is.
                birth = parseDate(text.data(), v.dateFormat, 0, true);
            } catch (const char*) {
                birth = 0;
            }
        } else {
            FieldDef* year = fieldOf(database, v.yearField);
            FieldDef* month = fieldOf(database, v.monthField);
            FieldDef* day = fieldOf(database, v.dayField);
            if (year && month && day) {
                int m = numberOf(month);
                int d = numberOf(day);
                int first = m == 0 ? -1 : numberOf(year) * 12 + m - 1;
                // Counts every month as 31 days, with month and day starting from 0. For 17 May
                // 1990, first is 1990 * 12 + 5 - 1 = 23884 and the result is 23884 * 31 + 16 =
                // 740420. A day of 0 leaves the date unknown.
                birth = d == 0 ? 0 : first * 31 + d - 1;
            }
        }
        if (birth != 0) writeNumber(age, packedDateYears(v.racePackedDate - birth));
    }

    FieldDef* usat = fieldOf(database, v.usatAgeField);
    if (v.raceYear != 0 && usat && usat->entryText) {
        int birthYear = 0;
        if (!dateOfBirth) {
            FieldDef* year = fieldOf(database, v.yearField);
            // A blank year has to be skipped: it would read as 0, fall below 100 and be expanded
            // into a real year.
            if (year && !isBlankText(entryValue(year))) {
                birthYear = numberOf(year);
                if (birthYear < 100) birthYear = fullYearPastOrPresent(birthYear, currentLocalYear());
            }
        } else {
            birthYear = dateYear(entryValue(dateOfBirth), v.dateFormat);
        }
        // Uses the years alone, whatever the month and day: a race in 2024 and a birth in 1990
        // give 34 even before the birthday. A birth year of 0 or less leaves the field alone.
        if (birthYear > 0) writeNumber(usat, v.raceYear - birthYear);
    }
}

}  // namespace

// The snapshot is a temporary that lives until the end of the full expression, so the values stay
// valid during the call.
void check_dates(RecordEngine& database, bool strict) { checkDates(database, strict, *rulesInForce().values); }

void compute_age(RecordEngine& database, bool strict) { computeAge(database, strict, *rulesInForce().values); }

bool Enter::process(RecordEngine& database, int record, bool strict) {
    // One snapshot serves both the ages and the blocks, so a reload on another thread cannot mix
    // old values with new rules halfway through a record.
    const RulesInForce rules = rulesInForce();
    // The ages are written before the blocks run, so rules that read an age field see the new
    // value.
    computeAge(database, strict, *rules.values);
    RuleRecord target(database, record);
    bool result = false;
    for (const auto& block : *rules.blocks) {
        if (!block) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "nullptr detected while processing UpdateRules. Skip the current entry");
            continue;
        }
        result = block->apply(target);
    }
    return result;
}

void applyCaseRules(RecordEngine& database) {
    for (FieldDef* f = database.form; f; f = f->next) {
        if (!isDataField(f) || !f->entryText) continue;
        char* text = f->entryText;
        const size_t length = static_cast<size_t>(f->length);
        switch (f->caseRule) {
        case kCaseUpper:
            // The cast to unsigned char is required: toupper is undefined for negative values,
            // which accented letters can have where char is signed.
            for (size_t i = 0; i < length && text[i]; ++i)
                text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
            break;
        case kCaseLower:
            for (size_t i = 0; i < length && text[i]; ++i)
                text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            break;
        case kCaseProper: proper_case(text); break;
        default: break;
        }
        // A backslash in the first byte marks a deleted record. Justifying such a text could move
        // the mark away from the first byte.
        if (f->rightJustified() && text[0] != '\\') rightJustify(text, f->length);
    }
}

// True only when the record was written. False covers a failed read, an unchanged record and a
// failed write alike.
bool update_entry(RecordEngine& database, int n, bool strict) {
    if (database.ReadRec(n, true) != 0) return false;
    // Taken before the look-ups, so that a value they fill in counts as a change too.
    const std::string before = database.packRecord(true);
    if (database.lookUp(false, nullptr, false, true) == 2)
        warningBox("Auto add problem. Data missing in record %d.", n);
    Enter::process(database, n, strict);
    applyCaseRules(database);
    // Only a record whose stored form changes is written, so its stamp stays otherwise.
    if (database.packRecord(true) == before) return false;
    // Stamped only after the comparison; an earlier stamp could itself make an unchanged record
    // look changed.
    if (Settings.modifiedField != 0) stamp_modified(database, n, true, 0);
    return database.WriteRec(n) == 0;
}

// Stops at the first record that throws, after showing it.
void Enter::UpdateAllEntries() {
    DebugLog("UpdateAllEntries");
    reloadEntryRules();
    // The standard fields are found again and the work engine is made only after the reload, so
    // both follow the new rules. If no work engine can be made, the rules stay reloaded but no
    // record is rewritten.
    if (RecordEngine* main = dbState().mainDatabase) main->findStandardFields();
    std::unique_ptr<RecordEngine> work = newWorkDatabase();
    if (!work) return;
    for (int n = 1; n < dbState().n_records; ++n) {
        if (!dbState().isLive(n)) continue;
        const char* failure = nullptr;
        std::string text;
        try {
            update_entry(*work, n, false);
        } catch (const char* error) {
            failure = error ? error : "";
        } catch (const std::exception& error) {
            // Copied because the exception, and the text what() points to, may be gone once the
            // handler ends, while the message is used after it.
            text = error.what();
            failure = text.c_str();
        }
        if (failure) {
            logWrite(LOG_FATAL, QV_HERE, __LINE__,
                     "Failed to update entry " + std::to_string(n) + " error: " + failure);
            warningBox("Exception encountered while updating entry %d\nIf the problem persists, please contact %s", n,
                       kSupportContact);
            // Opens the record that failed so the user can correct it. Records updated before it
            // stay written.
            raceWindows().openEntry(n);
            return;
        }
    }
}

// The blocks and variables are local and never installed, so the rules in force stay as they are.
// Only the blocks run here: no age computation, look-up or case rules. Each live record that can
// be read is written back, even if no block changed it, unlike in update_entry. A parse error is
// shown, and the run goes on with the blocks in the list.
void Enter::process_ini(const std::string& path) {
    LineListBuilder lines;
    if (!loadTextWithIncludes(lines, path)) return;
    RecordEngine* main = dbState().mainDatabase;
    std::unique_ptr<RecordEngine> work = newWorkDatabase();
    if (!main || !work) return;
    Dictionary variables;
    RuleParse parse{*main, variables};
    EEBlockList blocks;
    if (std::unique_ptr<UpdateRuleException> error = parseRuleBlocks(lines.head.get(), parse, blocks)) {
        error->fileName = path;
        error->showIni();
    }
    lines.head.reset();
    for (int n = 1; n < dbState().n_records; ++n) {
        if (!dbState().isLive(n) || work->ReadRec(n, true) != 0) continue;
        RuleRecord record(*work, n);
        for (const auto& block : blocks) {
            if (!block) {
                logWrite(LOG_WARNING, QV_HERE, __LINE__,
                         "nullptr detected while processing UpdateRules. Skip the current entry");
                continue;
            }
            block->apply(record);
        }
        // The write brings the keys along, so searches find what was written.
        work->WriteRec(n);
    }
}

void copy_field_values(FieldValueList& destination, const FieldValueList& source) { copyValues(destination, source); }

const char* get_screen_value(const FieldDef* form, const FieldValueList& values, int fieldNumber) {
    int i = 0;
    // The values are stored by position among the data fields, so labels must not advance i. In a
    // form of label, field 7, label, field 9, the value of field 9 is at index 1. Null means the
    // field is not in the form or the list ends before it.
    for (const FieldDef* f = form; f && i < values.size(); f = f->next) {
        if (!isDataField(f)) continue;
        if (f->entryNumber == fieldNumber) return values.text(i);
        ++i;
    }
    return nullptr;
}
