#pragma once
// The field mapping of a registration download: which database field takes each online field
// (a JSON key or a CSV column). The mapping file of the service lies in the race folder, one
// "online name=field label" line per entry; an empty label means the online field is not
// imported. A name that is neither a field label nor in the file is asked once (OK with a
// field, Ignore, Ignore all remaining fields, Cancel) and the answer is kept in the file.

#include "core/dictionary.h"
#include "racedb/delimited_import.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct FieldDef;

// The mapping status of a download (kept across the lookups of one page).
enum class MappingStatus { Carry = 0, IgnoreAll = 1, Cancelled = 2, NotImported = 3 };

// Asks which field takes an online name; on the window thread in the program.
using FieldQuestion = std::function<ImportFieldChoice(const std::string& onlineName)>;

// The mapping file of a RegSystem code; "" for a code without one.
const char* fieldMappingFileName(int regSystem);
// The field-mapping file of the open race's online system (its platform number): ChronoTrack
// Live's, RTRT's, MyLaps', Lightbox's, else RunSignUp's, in the race folder. The fields it
// names are marked at race open, so a change to them in data entry stamps the entrant as
// modified for "Upload Registrations > New and Modified".
std::string onlineSystemMappingPath(int onlineSystem);

// The downloaded text as the data field stores it: dates read by the service's date form and
// written in the Settings' date format, right-justified fields cut from the left, case rules
// applied. Empty for an empty text.
std::string formatFieldValue(const FieldDef& field, std::string_view text, int regSystem);

class FieldMapping {
public:
    // The form's fields; the mapping read from path; the question for unmapped names.
    FieldMapping(FieldDef* form, const std::string& path, int regSystem, FieldQuestion ask);

    // The data field that takes the online name, or null (not imported, ignored, cancelled).
    // `required` is the name the download cannot do without ("" for none): ignoring it is
    // refused with a box and asked again next time.
    FieldDef* find(const std::string& name, const std::string& required = {});
    // Stores the value of the online name into the record image. An empty value never
    // blanks what the image holds.
    void store(const std::string& name, std::string_view value, std::string& image);

    MappingStatus status() const { return status_; }
    bool cancelled() const { return status_ == MappingStatus::Cancelled; }
    // Writes the file when anything was added or removed since it was read or last written;
    // false when it cannot be written.
    [[nodiscard]] bool save();

    // A run of pages keeps the decisions so far at the end of each page, and writes what it
    // kept once, when it ends however it ends (KeptMappingSave): the decisions of a page that
    // ends the run early are not written.
    void keepDecisions();
    [[nodiscard]] bool saveKept();

private:
    FieldDef* lookUp(const std::string& name, const std::string& required, bool& settled);
    void addEntry(const std::string& name, const std::string& label);
    void removeEntry(const std::string& name);

    FieldDef* form_;
    Dictionary dictionary_;
    int regSystem_;
    FieldQuestion ask_;
    MappingStatus status_ = MappingStatus::Carry;
    // Names already settled this run, by their lower-case text (null: not imported).
    std::unordered_map<std::string, FieldDef*> settled_;
    // Entries added or removed, and how many of them the kept decisions hold.
    int changes_ = 0;
    int keptChanges_ = 0;
    std::optional<Dictionary> kept_;
};

// Writes the mapping's kept decisions when the run that holds it ends (a failure is logged
// with the caller's name).
class KeptMappingSave {
public:
    KeptMappingSave(FieldMapping& mapping, const char* caller) : mapping_(mapping), caller_(caller) {}
    ~KeptMappingSave();
    KeptMappingSave(const KeptMappingSave&) = delete;
    KeptMappingSave& operator=(const KeptMappingSave&) = delete;

private:
    FieldMapping& mapping_;
    const char* caller_;
};
