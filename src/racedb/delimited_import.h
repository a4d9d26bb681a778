#pragma once
// Importing entrants from delimited text files into the race's main database: the header
// line names the fields, every further line is one record. With replace on, a line whose bib
// is in the database updates that record; any other line fills the first free slot.

#include <cstdio>
#include <functional>
#include <string>

struct FieldDef;

// The choice for a header text that names no field.
struct ImportFieldChoice {
    enum class Kind { Field, Ignore, IgnoreAll, Cancel } kind = Kind::Ignore;
    FieldDef* field = nullptr;  // the chosen data field, for Kind::Field
};

// After an import has rebuilt the search areas, the open race reloads what depends on the
// records (events and their result arrays, the entry rules); false when no race is loaded.
bool reloadRaceAfterImport();

// A value of a delimited file as the field stores it: cut and blank-padded to its length
// (right-justified fields right-justified), upper-cased for the upper-case character types,
// the field's lower or proper case rule, and a/b/c dates in the field's date form.
std::string importedFieldValue(const FieldDef& field, const std::string& value);

// Opens the chosen file and imports it; the warning "Problem opening file: " and its name
// when it cannot be opened.
void importDelimitedFile(const std::string& path, bool replace);

// Imports every line of an open delimited file into the main database and closes the file.
void import_delimited(FILE* file, bool replace);

// The file filters of the import and export choosers: pairs of description and pattern.
inline constexpr const char* kDelimitedFileFilters[][2] = {
    {"Comma delimited files (*.csv)", "*.csv"}, {"Text files (*.txt)", "*.txt"}, {"All files(*.*)", "*.*"}};
inline constexpr const char* kDelimitedDefaultExtension = "csv";
