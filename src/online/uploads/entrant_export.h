#pragma once
// The entrant documents of the online services, written from record images: the delimited
// export through output columns, with the column names of a service's field mapping, and
// RTRT's JSON array of one object per entrant. One writer for every mode:
//   0 (and any other number)  plain delimited, column names as they are;
//   4  delimited, names through "RunSignUp_fields_mapping.ini";
//   5  RunSignUp registrations: as 4, names in lower case;
//   6  RunSignUp results: "registration_id" first; data names through
//      "RunSignUp_header_mapping.ini", unmapped ones as "#|" + name;
//   7  the results service: "registration_id" first; results names through the header
//      mapping, data names through the field mapping;
//   10 RTRT registrations: a JSON array; keys through "RTRT_fields_mapping.ini", unmapped
//      columns left out.
// Columns copy what they need of their field, so a document can be built on a worker while
// the race's form may go away. Texts are taken as Windows-1252 and written as UTF-8 in JSON.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Dictionary;
struct FieldDef;

enum class ExportMode : int {
    Plain = 0,
    MappedResults = 4,
    RunSignUpRegistrations = 5,
    RunSignUpResults = 6,
    ResultsService = 7,
    Rtrt = 10,
    Xact = 11,  // written by xactUploadDocument (xact_registrations_upload.h)
};

// The part of a data field a column reads from a record image.
struct FieldSlice {
    std::string name;
    int offset = 0;
    int length = 0;
    bool isDate = false;
    int caseRule = 0;  // 0 none, 1 upper, 2 lower, 3 proper case

    static FieldSlice of(const FieldDef& field);
    // The field's text in the record image, blanks around it cut; empty beyond the image.
    std::string textOf(const std::string& image) const;
};

// The text with the blanks around it cut.
std::string trimmedValue(std::string_view text);

// One output column: a data column (field set) or a results column (results set).
struct EntrantColumn {
    std::string name;
    bool hasField = false;
    FieldSlice field;
    int caseRule = 0;

    bool results = false;
    std::vector<int> times;  // hundredths by record number; empty: no times
    bool place = false;
    bool startEvent = false;
    bool percent = false;  // thousandths of a percent
    int timeFormat = 0;
    double paceDistance = 0;
    std::string paceHeader;
    double rateDistance = 0;
    std::string rateHeader;
};

// One record to write: its position in the caller's list (places count positions), its
// image and its online registration id.
struct EntrantRow {
    int position = 0;
    int record = 0;
    std::string image;
    std::string registrationId;
};

struct ExportOptions {
    char delimiter = ',';
    bool header = true;
    bool isoDates = false;
    ExportMode mode = ExportMode::Plain;
    int placeBase = 0;      // places given out by earlier calls of the same upload
    int currentYear2 = 0;   // this year's last two digits
};

// The mappings a mode reads (empty ones when their files are missing).
struct ExportMappings {
    const Dictionary* fields = nullptr;
    const Dictionary* headers = nullptr;
};

// The data field behind the label (trailing blanks and case ignored); null for none.
FieldDef* dataFieldNamed(const FieldDef* form, std::string_view label);

// The data columns of a form, one per data field in form order, named by its label.
std::vector<EntrantColumn> formColumns(const FieldDef* form);

// A data column's value of a record: trimmed, case-converted, dates re-read; nullopt for a
// date that does not read.
std::optional<std::string> dataValue(const EntrantColumn& column, const std::string& image, const ExportOptions& o);

// The document of the rows.
std::string exportEntrants(std::vector<EntrantColumn> columns, const std::vector<EntrantRow>& rows,
                           const ExportOptions& options, const ExportMappings& mappings);

// The live records of the list (record 0 never; at most the record count of entries), read
// from the race's records with their registration ids; all live records from 1 when the list
// is null. False when the records cannot be read.
[[nodiscard]] bool loadEntrantRows(const std::vector<int>* records, std::vector<EntrantRow>& rows);

// The document of the open race's records in the mode, with the mode's mapping files of the
// race folder; options' year is filled here (dates follow the race's DATE FORMAT).
[[nodiscard]] bool exportRaceEntrants(const std::vector<EntrantColumn>& columns, const std::vector<int>* records,
                                      ExportOptions options, std::string& document);
