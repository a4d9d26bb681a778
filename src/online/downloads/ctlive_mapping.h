#pragma once
// Which database field takes each ChronoTrack Live column: a field of the column's name, else
// the race's mapping files ("CTLive_fields_mapping.ini", or "CTLive_team_fields_mapping.ini"
// for teams; columns named "custom..." through "CTLive_custom_fields_mapping.ini"), where a
// column may have several entries tried in file order and an empty value ignores it. A column
// neither settles is asked: custom columns by their description (an empty one is ignored
// without asking), others by name unless "Ignore all remaining fields" was chosen.

#include "core/dictionary.h"
#include "online/downloads/ctlive_pages.h"
#include "online/downloads/field_mapping.h"

#include <string>
#include <vector>

struct FieldDef;

class CTLiveMapping {
public:
    // teams: the team mapping in place of the fields mapping. Files of the race folder.
    CTLiveMapping(FieldDef* form, bool teams, std::vector<CTLiveColumn> descriptions, FieldQuestion ask);

    // The data field of the column, null when ignored; cancelled() after Cancel.
    FieldDef* resolve(const std::string& column);
    bool cancelled() const { return cancelled_; }
    // The mapping's entry for a key the download needs ("entry_id", "team_id"): its field.
    FieldDef* mappedField(const std::string& key, std::string* value = nullptr) const;
    // Writes the files that changed; false when one cannot be written.
    [[nodiscard]] bool save();

    // The field-column builder: settles every column of the event (the columns' file), asking
    // by "key: description". False after Cancel (nothing saved). answered tells whether any
    // question was answered with a field.
    [[nodiscard]] bool build(const std::vector<CTLiveColumn>& columns, bool& answered);

private:
    FieldDef* dataField(const std::string& label) const;
    static bool isCustom(const std::string& column) { return column.rfind("custom", 0) == 0; }

    FieldDef* form_;
    Dictionary fields_;
    Dictionary custom_;
    std::vector<CTLiveColumn> descriptions_;
    FieldQuestion ask_;
    bool ignoreAll_ = false;
    bool cancelled_ = false;
};
