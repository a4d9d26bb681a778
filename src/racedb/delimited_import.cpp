/*
 * Loads a delimited text file into the main database. The header is turned into a vector of field
 * pointers, one per column, with null for a column that is skipped. Each later line is split, its
 * values are converted and laid into a blank record buffer at their fields' offsets, and the
 * buffer goes to writeRecord before the next line is read. Once the lines are done, the search
 * areas are retired and the field offsets, record data and standard fields are set up again, in
 * that order, before raceParts is told.
 */
#include "racedb/delimited_import.h"

#include "core/app_globals.h"
#include "core/dates.h"
#include "core/fixed_text.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "core/delimited_line.h"
#include "core/proper_case.h"
#include "platform/file_access.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/race_parts.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "racedb/record_search.h"
#include "racedb/record_write.h"
#include "racedb/search_area.h"
#include "racedb/race_windows.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>


namespace {

constexpr const char* kDelimiterPrompt =
    "Not a comma-delimited file\nEnter delimiter\nFor tab-delimited, enter word \"tab\"";

void lowerCase(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void upperCase(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Blank-padded to the length, or right-justified for a right-justified field.
std::string fitted(const FieldDef& field, std::string value) {
    if (field.rightJustified()) rightJustify(value, static_cast<size_t>(field.length));
    else padBlanks(value, static_cast<size_t>(field.length));
    return value;
}

// An empty line also gives true, so blank lines and rows of bare delimiters never become records.
bool onlyBlanksAndDelimiters(const std::string& line, char delimiter) {
    return std::all_of(line.begin(), line.end(), [delimiter](char c) { return c == ' ' || c == delimiter; });
}

// Reads the header, asking for the delimiter and for unknown columns; false when cancelled.
bool readHeader(FILE* file, RecordEngine& database, size_t lineSize, char& delimiter, std::vector<FieldDef*>& columns) {
    std::string header;
    if (!readLine(header, lineSize, file)) return false;
    delimiter = ',';
    if (header.find(',') == std::string::npos) {
        // A header with no comma anywhere leads to the question. "tab" in either case means the
        // tab character, an empty answer keeps the comma, and from other answers just the first
        // character counts.
        std::optional<std::string> answer = ui::uiHost().inputLine(kProductCaption, kDelimiterPrompt, ",", 4);
        if (!answer) return false;
        if (strcasecmp(answer->c_str(), "tab") == 0) delimiter = '\t';
        else if (!answer->empty()) delimiter = (*answer)[0];
    }
    // Once set, the remaining columns are skipped without a lookup, even those whose names are in
    // the form.
    bool ignoreRest = false;
    for (LineListPtr names = split_delimited_line(header, delimiter); LineList* n = names.get();
         names = std::move(names->next)) {
        FieldDef* field = nullptr;
        if (!ignoreRest) {
            if (FieldDef* label = database.findField(n->text)) {
                // The header text matches a label; the field that takes the values is the one
                // after it in the form's list.
                field = label->next;
            } else if (n->text.find_first_not_of(' ') != std::string::npos) {
                ImportFieldChoice choice = raceWindows().chooseImportField(n->text, database.form);
                // Cancelling here ends the import before a record has been touched.
                if (choice.kind == ImportFieldChoice::Kind::Cancel) return false;
                if (choice.kind == ImportFieldChoice::Kind::IgnoreAll) ignoreRest = true;
                if (choice.kind == ImportFieldChoice::Kind::Field && isDataField(choice.field)) field = choice.field;
            }
        }
        // Skipped columns are pushed as null too, because import_delimited pairs columns and
        // values by position.
        columns.push_back(field);
    }
    return true;
}

}  // namespace

namespace {

// Dates written as a/b/c take two-digit parts, or the race's date format for a date field
// with a four-digit year.
void normaliseDate(const FieldDef& field, std::string& value) {
    // A field not marked as a date still counts as one when its template holds exactly two
    // slashes.
    bool dateLike = field.isDate || std::count(field.templateText.begin(), field.templateText.end(), '/') == 2;
    int a, b, c;
    if (!dateLike || std::sscanf(value.c_str(), "%d/%d/%d", &a, &b, &c) != 3) return;
    char text[64];
    // A small last part means a two-digit year or a year-first date: "3/5/24" becomes "03/05/24",
    // and "2024/3/5" becomes "2024/03/05".
    if (c < 100) {
        std::snprintf(text, sizeof text, a < 100 ? "%02d/%02d/%02d" : "%04d/%02d/%02d", a, b, c);
        value = text;
    } else if (!field.isDate) {
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", a, b, c);
        value = text;
    } else {
        // The parts go to formatDate as year, month, day. With a day-first setting 5/3/2024 is
        // passed as 2024, 3, 5, otherwise as 2024, 5, 3.
        bool dayFirst = Settings.dateFormat == 2 || Settings.dateFormat == 6;
        std::string formatted;
        if (dayFirst) formatDate(formatted, c, b, a);
        else formatDate(formatted, c, a, b);
        // When no formatted text comes back, the typed date stays.
        if (!formatted.empty()) value = formatted;
    }
    // The rewritten date can be shorter than the field, and import_delimited copies the field's
    // full length from it.
    value = fitted(field, value);
}

}  // namespace

std::string importedFieldValue(const FieldDef& field, const std::string& value) {
    std::string text = fitted(field, value.substr(0, static_cast<size_t>(std::max(field.length, 0))));
    int type = field.characterType();
    if (type == kTypeLettersUpper || type == kTypeUpper) upperCase(text);
    // The case rules run after the upper-casing, so a lower or proper rule wins over an upper-case
    // character type.
    if (field.caseRule == kCaseLower) lowerCase(text);
    if (field.caseRule == kCaseProper) proper_case(text);
    normaliseDate(field, text);
    return text;
}

void importDelimitedFile(const std::string& path, bool replace) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) {
        warningBox("Problem opening file: %s", path.c_str());
        return;
    }
    // import_delimited closes the file on each of its return paths, so it must not be closed here.
    import_delimited(file, replace);
}

void import_delimited(FILE* file, bool replace) {
    DatabaseState& db = dbState();
    RecordEngine* database = db.mainDatabase;
    // The last two bytes of a record are CR LF, so a length of 2 or less leaves no room for data.
    if (!database || database->recordLength <= 2) {
        std::fclose(file);
        return;
    }
    const int recordLength = database->recordLength;
    const size_t lineSize = static_cast<size_t>(10 * recordLength);
    char delimiter = ',';
    std::vector<FieldDef*> columns;
    if (!readHeader(file, *database, lineSize, delimiter, columns)) {
        std::fclose(file);
        return;
    }
    FieldDef* bibField = nullptr;
    {
        // The bib field is the data field tied to the area db.searchAreas points at; if several
        // are, the last in the form wins. With no search areas it stays null, and every line then
        // goes to a free slot, even with replace on.
        DatabaseState::ReadLock lock = db.readLock();
        for (FieldDef* f = database->form; f && db.searchAreas; f = f->next)
            if (isDataField(f) && f->searchArea == db.searchAreas) bibField = f;
    }

    std::string line;
    std::vector<char> record(static_cast<size_t>(recordLength));
    while (readCsvLine(line, lineSize, file)) {
        if (onlyBlanksAndDelimiters(line, delimiter)) continue;
        // Leading blanks are dropped unless the blank is the delimiter, when each one marks a
        // column. The min turns "not found" into the line's length, which substr accepts.
        size_t start = delimiter == ' ' ? 0 : std::min(line.find_first_not_of(' '), line.size());
        LineListPtr values = split_delimited_line(std::string_view(line).substr(start), delimiter);

        // The buffer is reused, so it is blanked for each line; otherwise a short line would
        // inherit values from the one before.
        std::memset(record.data(), ' ', record.size());
        record[record.size() - 2] = '\r';
        record[record.size() - 1] = '\n';
        int target = -1;
        const LineList* value = values.get();
        // Ends at the shorter of the two lists: surplus values are dropped, and missing ones leave
        // the buffer as it is.
        for (size_t c = 0; c < columns.size() && value; ++c, value = value->next.get()) {
            FieldDef* field = columns[c];
            if (!field) continue;
            if (replace && field == bibField && !value->text.empty()) {
                // The key is cut and justified to the search length, to have the same shape as the
                // keys it is compared with.
                std::string key = value->text.substr(0, static_cast<size_t>(field->searchLength));
                if (field->rightJustified()) rightJustify(key, static_cast<size_t>(field->searchLength));
                int found = srch(field->searchArea, key.c_str(), field->searchLength, db.n_records, 0, true);
                // The line becomes a replacement only if the bib is found and its record can be
                // read; otherwise target stays -1 and the line takes a free slot.
                if (found >= 0 && database->ReadRec(found) == 0) {
                    target = found;
                    database->packRecord(record.data());
                }
            }
            std::string text = importedFieldValue(*field, value->text);
            // Keeps a field from running into the closing CR LF. In a 102-byte record a field at
            // offset 95 fits with length 5 (95 + 5 = 100) but is left out with length 6.
            if (field->offset + field->length <= recordLength - 2)
                std::memcpy(record.data() + field->offset, text.data(), static_cast<size_t>(field->length));
        }
        // A line that replaces a record may follow one that wrote it: each line is written
        // (and keyed) before the next is looked up.
        RecordWrite write{target < 0 ? kFirstFreeRecord : target, std::string(record.data(), record.size())};
        write.stamp = Settings.modifiedField != 0;
        // A failed write ends the import, but records already written stay, and the rebuilding
        // below still runs for them.
        if (writeRecord(write) != RecordStatus::Ok) break;
    }
    std::fclose(file);

    {
        // The inner block releases the write lock before the reloading calls below start.
        DatabaseState::WriteLock lock = db.writeLock();
        db.retireSearchAreas();
    }
    setFieldOffsets(database, nullptr);
    loadDTA();
    database->findStandardFields();
    raceParts().importFinished();
}
