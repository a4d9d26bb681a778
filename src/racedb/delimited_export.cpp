/*
 * Turns race records into delimited lines, for the whole database or for a given list of records.
 * The whole-database path collects the live record numbers first and passes them to the list
 * writer, which reads each record into the engine's buffers and takes the field texts from there.
 * The columns' fields must therefore belong to the same engine that does the reading. Result
 * columns bypass the fields and take their texts from a vector of times indexed by record number.
 */
#include "racedb/delimited_export.h"

#include "core/dates.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "racedb/data_file.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

std::string trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(start, end - start + 1));
}

}  // namespace

// Quoting depends on the delimiter in use: a comma inside a value is quoted in a comma file but
// left plain in a tab file. The value 5" pipe is written as "5"" pipe".
void appendDelimitedItem(std::string& line, std::string_view text, char delimiter) {
    if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

int currentTwoDigitYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 2025 is held as 125 and gives 25.
    return local.tm_year % 100;
}

std::string exportedDate(const std::string& value, int currentYear2, bool iso) {
    int format = Settings.dateFormat;
    int a = 0, b = 0, c = 0;
    const char* pattern = format == 4 ? "%d-%d-%d" : "%d/%d/%d";
    // Format 4 is read with dashes, the others with slashes. A format outside 1 to 7 gives an
    // empty text, just like a value without three numbers.
    if (format < 1 || format > 7 || std::sscanf(value.c_str(), pattern, &a, &b, &c) != 3) return {};
    int year, month, day;
    switch (format) {
    case 2:
    case 6: day = a, month = b, year = c; break;
    case 3:
    case 4:
    case 7: year = a, month = b, day = c; break;
    default: month = a, day = b, year = c; break;
    }
    // With 25 as the current year, 25 becomes 2025 and 26 becomes 1926. Years of 100 or more are
    // kept as read.
    if (year < 100) year += year > currentYear2 ? 1900 : 2000;
    if (iso) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        return text;
    }
    std::string out;
    formatDate(out, year, month, day);
    return out;
}

std::vector<ExportColumn> databaseColumns(const FieldDef* form) {
    std::vector<ExportColumn> columns;
    for (const FieldDef* f = form; f; f = f->next)
        if (isDataField(f)) {
            ExportColumn column;
            column.header = f->name ? f->name : "";
            // The column type holds a non-const pointer, but the export code here only reads
            // through it.
            column.field = const_cast<FieldDef*>(f);
            columns.push_back(std::move(column));
        }
    return columns;
}

void writeDelimitedRecords(RecordEngine& database, const std::vector<ExportColumn>& columns, FILE* file, char delimiter,
                           bool header) {
    std::vector<int> records;
    // Starts at 1 because record 0 is the bandit's. isLive takes and releases the state lock on
    // each call, so the lock is not held while the records are read and written.
    for (int n = 1; n < dbState().n_records; ++n)
        if (dbState().isLive(n)) records.push_back(n);
    writeDelimitedList(database, columns, file, delimiter, header, records);
}

ResultTexts exportResultTexts(const std::vector<int>& times, int record, bool startEvent, bool percent, int timeFormat,
                              double paceDistance, double rateDistance) {
    ResultTexts out;
    if (times.empty()) return out;
    // A record number outside the vector counts as having no time, so a times vector shorter than
    // the database is accepted.
    int t = record >= 0 && record < static_cast<int>(times.size()) ? times[static_cast<size_t>(record)] : kNoTime;
    if (t == kNoTime) return out;
    // A start event's value is lowered by one before any text is made, so a stored 1 is shown as
    // zero and gets no rate.
    if (startEvent) t -= 1;
    char text[48];
    if (percent) {
        std::snprintf(text, sizeof text, "%.2f", t / 1000.0);
        out.time = text;
    } else {
        out.time = trimmed(format_time(t, timeFormat));
    }
    // Pace is the time divided by the distance, cut to whole hundredths: 120000 (20 minutes) over
    // 5 gives 24000, or 4 minutes.
    if (paceDistance != 0) out.pace = trimmed(format_time(static_cast<int>(t / paceDistance), 1));
    // A zero (or negative) time has no rate.
    if (rateDistance != 0 && t > 0) {
        // An hour has 360000 hundredths, so this is distance per hour: 10 in 120000 hundredths
        // gives 30.0.
        std::snprintf(text, sizeof text, "%.1f", rateDistance * 360000.0 / t);
        out.rate = text;
    }
    return out;
}

void writeDelimitedList(RecordEngine& database, const std::vector<ExportColumn>& columns, FILE* file, char delimiter,
                        bool header, const std::vector<int>& records, bool isoDates) {
    // Taken once so that the whole export uses the same century limit, even across a change of
    // year.
    const int currentYear2 = currentTwoDigitYear();
    std::string line;
    if (header) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) line += delimiter;
            const ExportColumn& c = columns[i];
            std::string name = c.header;
            // For a blank header the search gives npos, and adding 1 wraps it to 0, so the whole
            // name is erased.
            name.erase(name.find_last_not_of(' ') + 1);
            // The order place, time, pace, rate and the conditions for each must match the row
            // loop below, or headers and values drift apart.
            if (c.times && c.place) line += std::string("place") + delimiter;
            appendDelimitedItem(line, name, delimiter);
            if (c.times && c.paceDistance != 0) {
                line += delimiter;
                appendDelimitedItem(line, c.paceHeader.empty() ? "pace" : c.paceHeader, delimiter);
            }
            if (c.times && c.rateDistance != 0) {
                line += delimiter;
                appendDelimitedItem(line, c.rateHeader.empty() ? "rate" : c.rateHeader, delimiter);
            }
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
    }
    for (size_t position = 0; position < records.size(); ++position) {
        const int n = records[position];
        // A record that cannot be read gets no line but keeps its list position, so the places of
        // later records do not move up.
        if (database.ReadRec(n) != 0) continue;
        line.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i) line += delimiter;
            if (const ExportColumn& c = columns[i]; c.times) {
                // Places count list positions.
                if (c.place) line += std::to_string(position + 1) + delimiter;
                const ResultTexts texts = exportResultTexts(*c.times, n, c.startEvent, c.percent, c.timeFormat,
                                                            c.paceDistance, c.rateDistance);
                appendDelimitedItem(line, texts.time, delimiter);
                if (c.paceDistance != 0) {
                    line += delimiter;
                    appendDelimitedItem(line, texts.pace, delimiter);
                }
                if (c.rateDistance != 0) {
                    line += delimiter;
                    appendDelimitedItem(line, texts.rate, delimiter);
                }
                continue;
            }
            const FieldDef* field = columns[i].field;
            // The delimiter is already written by now, so a column without a field or text leaves
            // an empty item and later columns stay aligned.
            if (!field || !field->text) continue;
            std::string value =
                trimmed(std::string_view(field->text, strnlen(field->text, static_cast<size_t>(field->length))));
            if (field->isDate) value = exportedDate(value, currentYear2, isoDates);
            appendDelimitedItem(line, value, delimiter);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
    }
}

void exportDatabaseCsv(const std::string& destination) {
    RecordEngine* database = dbState().mainDatabase;
    // This stream only tests that the data file can be opened; the records are read through the
    // main database. Testing before the destination is created means a failure here does not
    // truncate an existing file of that name.
    FILE* check = openDatabaseStream();
    if (!check || !database) {
        if (check) std::fclose(check);
        infoBox("Problem opening database");
        return;
    }
    FILE* out = std::fopen(destination.c_str(), "wb");
    if (!out) {
        std::fclose(check);
        warningBox("Problem opening destination : %s", destination.c_str());
        return;
    }
    writeDelimitedRecords(*database, databaseColumns(database->form), out, ',', true);
    std::fclose(out);
    std::fclose(check);
}
