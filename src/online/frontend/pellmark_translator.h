#pragma once
// Pellmark's teams as rows of the race database. Every value of a team and of each member has
// a flattened name (teamName, participant-2.firstName, participant-1.swag-1.swagId...); the
// race's team mapping file "Pellmark_fields_mapping_teams.ini" maps each name to a database
// field ("name=field" lines; an empty field: not imported). The field map is built once for
// the largest team shape of the download, asking about every name the file does not know;
// then each team with members becomes one row of texts in data-field order.

#include "core/time_formats.h"
#include "online/downloads/field_mapping.h"
#include "online/frontend/pellmark_team_model.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

struct FieldDef;

inline constexpr const char* kPellmarkTeamMappingFile = "Pellmark_fields_mapping_teams.ini";
inline constexpr int kPellmarkNoField = -109001;
inline constexpr int kPellmarkCancelledBefore = -109002;
inline constexpr int kPellmarkCancelledNow = -109003;

// Where a database field is: its place among the data fields and its value type.
struct FieldPlacement {
    int position = 0;
    int type = 2;  // 0 date, 1 time, 2 plain text
};

using PellmarkFieldMap = std::map<std::string, FieldPlacement>;
using PellmarkMembers = std::map<uint32_t, std::deque<const Participant*>>;
using PellmarkTeams = std::map<uint32_t, Team>;
using PellmarkRow = std::vector<std::string>;

// A YYYY-MM-DD text as a date of the race's date format; any other length is no date.
struct PellmarkDateStorage : IDateStorage {
    PellmarkDateStorage() { format = 0; }
    void parse(const std::string& text, int dateFormat);
};

class Pellmark2QuoravelTranslator {
public:
    // The form of the open race, the mapping file's path, the question for an unknown name
    // and the race's date format (dates written to date fields).
    Pellmark2QuoravelTranslator(FieldDef* form, std::string mappingPath, FieldQuestion ask, int dateFormat);

    // The field map for teams of up to maxMembers members, each with up to the given numbers
    // of swag items, questions and contacts; empty when the user cancelled. Saves the file
    // when a name was added (not after a cancel).
    PellmarkFieldMap buildFieldMap(unsigned maxMembers, unsigned maxSwag, unsigned maxQuestions, unsigned maxContacts);
    // One row per team with members, in ascending teamId.
    std::vector<PellmarkRow> translate(const PellmarkFieldMap& fieldMap, const PellmarkMembers& membersByTeam,
                                       const PellmarkTeams& teams) const;

    // Resolves one name (memberNumber 0: a team-level name) into the field map: 0,
    // kPellmarkNoField, kPellmarkCancelledBefore or kPellmarkCancelledNow.
    int convertPellmarkFieldToQuoravelField(PellmarkFieldMap& fieldMap, unsigned memberNumber,
                                            const std::string& name);
    // 0 with the placement of the data field of that name, or kPellmarkNoField.
    int findField(const std::string& fieldName, FieldPlacement& placement) const;
    void storeValue(const PellmarkFieldMap& fieldMap, const std::string& fullName, const std::string& value,
                    PellmarkRow& row) const;
    static std::string genderText(int code);
    int countDataFields() const;
    void loadMapping();
    void saveMapping() const;

private:
    FieldDef* form_;
    std::string mappingPath_;
    FieldQuestion ask_;
    int dateFormat_;
    std::map<std::string, std::string> mapping_;
    bool aborted_ = false;
    bool ignoreAll_ = false;
    bool changed_ = false;
};
