/*
 * Turns entrant record images into the upload text of an online service. exportRaceEntrants loads
 * the mode's mapping files, has loadEntrantRows read the live records, and hands both to
 * exportEntrants. There headerName settles once which columns stay and under which names; then
 * each row is written as a delimited line or a JSON object, data columns through dataValue and
 * results columns through resultTexts. exportEntrants works on rows already read, so a caller with
 * its own rows and mappings can use it directly, but must then fill in the options' year itself.
 */
#include "online/uploads/entrant_export.h"

#include "core/dictionary.h"
#include "core/proper_case.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "platform/settings_store.h"
#include "platform/text_encoding.h"
#include "racedb/delimited_export.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

namespace {

using M = ExportMode;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Rules other than 1 to 3 leave the value as it is.
void applyCase(std::string& value, int rule) {
    switch (rule) {
    case 1:
        for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    case 2: value = lowered(std::move(value)); break;
    case 3: proper_case(value); break;
    default: break;
    }
}

// Only Rtrt is written as JSON; a number without a name in ExportMode therefore still gives a
// delimited document.
bool delimited(M mode) { return mode != M::Rtrt; }
bool registrationFirst(M mode) { return mode == M::RunSignUpResults || mode == M::ResultsService; }

// The service's name of a database name, or nullopt when the mapping has none.
std::optional<std::string> mappedName(const Dictionary* mapping, const std::string& name) {
    if (!mapping) return std::nullopt;
    return mapping->getKey(name);
}

// The header name of a column in the mode; nullopt leaves the column out of the upload.
std::optional<std::string> headerName(const EntrantColumn& column, M mode, const ExportMappings& maps) {
    std::string name = column.name;
    // For a name of blanks only, the search gives npos, and npos + 1 wraps to 0, so the whole name
    // is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    // A results column is never left out or prefixed: without a mapping entry it keeps its own
    // name.
    if (column.results) {
        if (registrationFirst(mode))
            if (auto key = mappedName(maps.headers, name)) return *key;
        return name;
    }
    // In RunSignUpResults an unmapped "Shirt" becomes "#|Shirt", while registration_id and
    // event_id pass unprefixed in any case; in Rtrt an unmapped column is dropped. The other modes
    // keep the name.
    std::optional<std::string> key;
    if (mode == M::RunSignUpResults) key = mappedName(maps.headers, name);
    else if (mode == M::MappedResults || mode == M::RunSignUpRegistrations || mode == M::ResultsService ||
             mode == M::Rtrt)
        key = mappedName(maps.fields, name);
    if (key) name = *key;
    else if (mode == M::Rtrt) return std::nullopt;
    else if (mode == M::RunSignUpResults && !platform::equalsNoCase(name, "registration_id") && !platform::equalsNoCase(name, "event_id"))
        name = "#|" + name;
    // Lowering comes after the mapping, so mapped names are lowered too and the lookup still sees
    // the name as the form spells it.
    if (mode == M::RunSignUpRegistrations) name = lowered(std::move(name));
    return name;
}

ResultTexts resultTexts(const EntrantColumn& column, int record) {
    return exportResultTexts(column.times, record, column.startEvent, column.percent, column.timeFormat,
                             column.paceDistance, column.rateDistance);
}

}  // namespace

std::optional<std::string> dataValue(const EntrantColumn& column, const std::string& image, const ExportOptions& o) {
    const FieldSlice& f = column.field;
    std::string value = f.textOf(image);
    // The rule is the column's own, not the one in its slice; formColumns leaves it at 0, so its
    // columns keep their case unless the caller sets one.
    applyCase(value, column.caseRule);
    if (f.isDate) {
        value = exportedDate(value, o.currentYear2, o.isoDates);
        if (value.empty()) return std::nullopt;
    }
    return value;
}

std::string trimmedValue(std::string_view text) {
    // Only the space character is cut; tabs stay. "  Ann Lee " has start 2 and end 8, so 7
    // characters are kept.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(start, end - start + 1));
}

std::string FieldSlice::textOf(const std::string& image) const {
    // The offset is checked first because substr throws when it starts beyond the end. A length
    // that runs past the end is merely clipped: offset 10 and length 5 in a 12-character image
    // give 2 characters.
    if (offset < 0 || length <= 0 || static_cast<size_t>(offset) >= image.size()) return {};
    return trimmedValue(std::string_view(image).substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
}

FieldSlice FieldSlice::of(const FieldDef& field) {
    FieldSlice slice;
    slice.name = field.name ? field.name : "";
    slice.offset = field.offset;
    slice.length = field.length;
    slice.isDate = field.isDate != 0;
    slice.caseRule = field.caseRule;
    return slice;
}

FieldDef* dataFieldNamed(const FieldDef* form, std::string_view label) {
    FieldDef* found = form ? findFieldInList(const_cast<FieldDef*>(form), label) : nullptr;
    // The list holds a label directly before its data field, so the field is the label's
    // successor; a label followed by something else gives null.
    return found && isDataField(found->next) ? found->next : nullptr;
}

std::vector<EntrantColumn> formColumns(const FieldDef* form) {
    std::vector<EntrantColumn> columns;
    for (const FieldDef* f = form; f; f = f->next) {
        if (!isDataField(f)) continue;
        EntrantColumn column;
        column.field = FieldSlice::of(*f);
        column.name = column.field.name;
        column.hasField = true;
        columns.push_back(std::move(column));
    }
    return columns;
}

std::string exportEntrants(std::vector<EntrantColumn> columns, const std::vector<EntrantRow>& rows,
                           const ExportOptions& o, const ExportMappings& maps) {
    const M mode = o.mode;
    const char d = o.delimiter;
    // Which columns stay, and under which names.
    std::vector<std::string> names(columns.size());
    std::vector<bool> kept(columns.size(), false);
    for (size_t i = 0; i < columns.size(); ++i) {
        // A column marked neither as data nor as results has nothing to write and is dropped in
        // every mode.
        if (!columns[i].results && !columns[i].hasField) continue;
        std::optional<std::string> name = headerName(columns[i], mode, maps);
        if (!name) continue;
        kept[i] = true;
        names[i] = std::move(*name);
    }

    if (!delimited(mode)) {
        // One entrant at a time: the same text as the whole array written at once.
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
        std::vector<std::string> keys(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) keys[i] = platform::win1252ToUtf8(names[i]);
        std::ostringstream out;
        out << '[';
        bool first = true;
        for (const EntrantRow& row : rows) {
            Json::Value entrant(Json::objectValue);
            for (size_t i = 0; i < columns.size(); ++i) {
                if (!kept[i] || columns[i].results) continue;
                std::optional<std::string> value = dataValue(columns[i], row.image, o);
                // A date that does not read still gets its key, with an empty text. Two columns
                // mapped to the same key share one member, and the later column's value stays.
                entrant[keys[i]] = platform::win1252ToUtf8(value.value_or(""));
            }
            if (!first) out << ',';
            first = false;
            writer->write(entrant, &out);
        }
        out << ']';
        return out.str();
    }

    std::string out;
    std::string line;
    bool first = true;
    // One item of the line: a delimiter before every item but the line's first.
    auto item = [&](std::string_view text) {
        // A flag is used rather than a test for an empty line, since an empty first item must
        // still be followed by a delimiter.
        if (!first) line += d;
        first = false;
        appendDelimitedItem(line, text, d);
    };
    if (o.header) {
        line.clear();
        first = true;
        if (registrationFirst(mode)) item("registration_id");
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!kept[i]) continue;
            const EntrantColumn& c = columns[i];
            // The order place, name, pace, rate and its conditions must match the row loop below,
            // or headings and values drift apart.
            if (c.results && c.place) item("place");
            item(names[i]);
            if (c.results && c.paceDistance != 0) item(c.paceHeader.empty() ? "pace" : c.paceHeader);
            if (c.results && c.rateDistance != 0) item(c.rateHeader.empty() ? "rate" : c.rateHeader);
        }
        out += line;
        out += "\r\n";
    }
    for (const EntrantRow& row : rows) {
        line.clear();
        first = true;
        if (registrationFirst(mode)) item(row.registrationId);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!kept[i]) continue;
            const EntrantColumn& c = columns[i];
            if (c.results) {
                // Positions count from 0: position 2 with a placeBase of 100 gives place 103.
                if (c.place) item(std::to_string(row.position + o.placeBase + 1));
                const ResultTexts texts = resultTexts(c, row.record);
                item(texts.time);
                if (c.paceDistance != 0) item(texts.pace);
                if (c.rateDistance != 0) item(texts.rate);
                continue;
            }
            // An unreadable date must still write an empty item; skipping it would shift the row's
            // later columns to the left.
            item(dataValue(c, row.image, o).value_or(""));
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

// The rows are cleared first, but after a false return they may hold the records read before the
// failure.
bool loadEntrantRows(const std::vector<int>* records, std::vector<EntrantRow>& rows) {
    rows.clear();
    RecordStore& store = recordStore();
    int count = 0, live = 0;
    if (store.count(count, live) != RecordStatus::Ok) return false;
    std::vector<uint8_t> flags;
    if (store.liveFlags(flags) != RecordStatus::Ok) return false;
    std::vector<int> all;
    if (!records) {
        // Record numbers run from 1 to count - 1, as the count includes record 0.
        for (int n = 1; n < count; ++n) all.push_back(n);
        records = &all;
    }
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // limit.
    const size_t limit = std::min(records->size(), static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < limit; ++i) {
        const int n = (*records)[i];
        // Skipped entries still use up their position: for the list 4, 9, 2 with record 9 deleted,
        // the rows get positions 0 and 2.
        if (n <= 0 || n >= count || static_cast<size_t>(n) >= flags.size() || !flags[static_cast<size_t>(n)]) continue;
        EntrantRow row;
        row.position = static_cast<int>(i);
        row.record = n;
        // An image that cannot be read fails the whole load, while a missing registration id only
        // leaves that item empty.
        if (store.read(n, row.image) != RecordStatus::Ok) return false;
        if (store.registrationId(n, row.registrationId) != RecordStatus::Ok) row.registrationId.clear();
        rows.push_back(std::move(row));
    }
    return true;
}

bool exportRaceEntrants(const std::vector<EntrantColumn>& columns, const std::vector<int>* records,
                        ExportOptions options, std::string& document) {
    // Overwrites whatever year the caller passed; dataValue needs it to read dates.
    options.currentYear2 = currentTwoDigitYear();
    std::unique_ptr<Dictionary> fields, headers;
    switch (options.mode) {
    case M::MappedResults:
    case M::RunSignUpRegistrations:
    case M::RunSignUpResults:
    case M::ResultsService:
        // Both mappings are opened for all four modes; headerName picks the one that applies to a
        // column.
        fields = std::make_unique<Dictionary>(raceFiles().openForReading("RunSignUp_fields_mapping.ini"));
        headers = std::make_unique<Dictionary>(raceFiles().openForReading("RunSignUp_header_mapping.ini"));
        break;
    case M::Rtrt: fields = std::make_unique<Dictionary>(raceFiles().openForReading("RTRT_fields_mapping.ini")); break;
    default: break;
    }
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(records, rows)) return false;
    // The mappings only borrow the dictionaries, which live until this function returns. When the
    // load fails, the caller's document is left untouched.
    document = exportEntrants(columns, rows, options, ExportMappings{fields.get(), headers.get()});
    return true;
}
