#pragma once
// Applying the race's update rules to records: loading them at race open and when their file
// changes, the age computation from birth dates, the normalising of date fields, and the
// re-application of the rules to one record, to every record, or from another rules file.
// Each operation works on the record engine it is given and on its entry values; work on the
// whole database uses an engine of its own (work_database.h), never the data-entry
// window's buffers.

#include <functional>
#include <string>

class RecordEngine;
class FieldValueList;
struct FieldDef;

// Loads the race's rules file (<race>.INI) into the rules in force, behind the blocks already
// there (callers that reload flush first), after resetting the entry settings that the rules
// set. Custom variables start empty. A parse error is shown and ends the parsing; the blocks
// read before it stay.
void get_enter_edit();
// Loads the rules file again and puts its rules in force in place of the old ones in one
// step (what flush_eelist and get_enter_edit do, without a moment of no rules between).
void reloadEntryRules();
// get_enter_edit, with replace set: reloadEntryRules.
void loadEntryRules(bool replace);

// Rules, age and date work on the entry values of an engine (Enter::process, entry_records.h,
// applies ages and then every block of the rules). With strict set a bad date throws
// "Error in month" or "Error in day" (const char*).
//
// check_dates, then the AGE and USAT AGE fields from the birth date and the race date.
void compute_age(RecordEngine& database, bool strict);
// Rewrites every date field's complete date in the race's date format.
void check_dates(RecordEngine& database, bool strict);
// Each data field's case rule, then right justification of right-justified fields whose text
// does not begin with a backslash.
void applyCaseRules(RecordEngine& database);

// Reads record n into the engine's entry values, applies LOOK UP, the rules, case and
// justification, and writes the record (stamp, record, keys) only when it changed. True when
// it was written.
bool update_entry(RecordEngine& database, int n, bool strict);

// Copies the texts of one value list into another, value by value while both last.
void copy_field_values(FieldValueList& destination, const FieldValueList& source);
// The text of the field with that entry number in a value list over the form; null when
// the form has no such field.
const char* get_screen_value(const FieldDef* form, const FieldValueList& values, int fieldNumber);

inline constexpr const char* kSupportContact = "your Quoravel support contact.";
