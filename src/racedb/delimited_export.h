#pragma once
// Writing the race's main database out as delimited text: a header line of the field labels
// and one line per live record.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct FieldDef;
class RecordEngine;

// One column of a delimited export: a data field, headed by its label, or a results column:
// a place (when asked), the time of each record, and pace and rate columns when their
// distances are not 0.
struct ExportColumn {
    std::string header;
    FieldDef* field = nullptr;

    const std::vector<int>* times = nullptr;  // hundredths by record number; null: no results
    bool place = false, startEvent = false, percent = false;
    int timeFormat = 0;
    double paceDistance = 0, rateDistance = 0;
    std::string paceHeader, rateHeader;
};

// A results column's texts of a record: the time (percent values in thousandths written with
// two decimals), the pace per pace distance and the rate; all empty for no time.
struct ResultTexts {
    std::string time, pace, rate;
};
ResultTexts exportResultTexts(const std::vector<int>& times, int record, bool startEvent, bool percent, int timeFormat,
                              double paceDistance, double rateDistance);

// The column list of a whole-database export: one column per data field in form order,
// headed by its label.
std::vector<ExportColumn> databaseColumns(const FieldDef* form);

// Writes the live records from record 1 on through the columns: values trimmed at both ends,
// date fields in the race's date format (empty when they do not read as a date), a value or
// header that holds the delimiter or a double quote in double quotes with its double quotes
// doubled; each line ends with CR LF.
void writeDelimitedRecords(RecordEngine& database, const std::vector<ExportColumn>& columns, FILE* file, char delimiter,
                           bool header);
// The same for the listed records, in list order; with isoDates, date fields are written
// "YYYY-MM-DD".
void writeDelimitedList(RecordEngine& database, const std::vector<ExportColumn>& columns, FILE* file, char delimiter,
                        bool header, const std::vector<int>& records, bool isoDates = false);

// Appends one value or header: one that holds the delimiter, a double quote or a line break
// in double quotes with its double quotes doubled (RFC 4180), any other as it is.
void appendDelimitedItem(std::string& line, std::string_view text, char delimiter);
// A date read by the race's date format and written by it again ("YYYY-MM-DD" with iso;
// years below 100 in the century up to this year); empty when it does not read as three
// numbers.
std::string exportedDate(const std::string& value, int currentYear2, bool iso);
// The last two digits of this year (local time).
int currentTwoDigitYear();

// The File/Export command with the chosen destination: "Problem opening database" when the
// data file cannot be opened, the warning "Problem opening destination : " and the name when
// the destination cannot be created.
void exportDatabaseCsv(const std::string& destination);
