#include "online/downloads/ctlive_mapping.h"

#include "online/clients/ctlive_client.h"
#include "online/uploads/entrant_export.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"

CTLiveMapping::CTLiveMapping(FieldDef* form, bool teams, std::vector<CTLiveColumn> descriptions, FieldQuestion ask)
    : form_(form),
      fields_(raceFiles().pathForWriting(teams ? kCTLiveTeamMapping : kCTLiveFieldsMapping)),
      custom_(raceFiles().pathForWriting(kCTLiveCustomMapping)),
      descriptions_(std::move(descriptions)),
      ask_(std::move(ask)) {}

FieldDef* CTLiveMapping::dataField(const std::string& label) const { return dataFieldNamed(form_, label); }

FieldDef* CTLiveMapping::mappedField(const std::string& key, std::string* value) const {
    const std::optional<std::string> name = fields_.get(key);
    if (value) *value = name.value_or("");
    return name ? dataField(*name) : nullptr;
}

FieldDef* CTLiveMapping::resolve(const std::string& column) {
    if (FieldDef* direct = dataField(column)) {
        bool named = false;
        int index = 0;
        while (index != -1 && !named) {
            const std::optional<std::string> value = fields_.getNext(column, index);
            if (value && dataField(*value)) named = true;
        }
        if (!named) fields_.add(column, direct->name ? direct->name : column.c_str());
        return direct;
    }
    Dictionary& mapping = isCustom(column) ? custom_ : fields_;
    int index = 0;
    while (index != -1) {
        const std::optional<std::string> value = mapping.getNext(column, index);
        if (!value) break;
        if (value->empty()) return nullptr;
        if (FieldDef* field = dataField(*value)) return field;
    }
    std::string question = column;
    if (isCustom(column)) {
        question.clear();
        for (const CTLiveColumn& c : descriptions_)
            if (c.key == column) question = c.description;
        if (question.empty()) {
            custom_.add(column, "");
            return nullptr;
        }
    } else if (ignoreAll_) {
        fields_.add(column, "");
        return nullptr;
    }
    const ImportFieldChoice choice = ask_ ? ask_(question) : ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
    switch (choice.kind) {
    case ImportFieldChoice::Kind::Field:
        if (!choice.field || !choice.field->name) return nullptr;
        mapping.add(column, choice.field->name);
        return choice.field;
    case ImportFieldChoice::Kind::Ignore: mapping.add(column, ""); return nullptr;
    case ImportFieldChoice::Kind::IgnoreAll:
        mapping.add(column, "");
        ignoreAll_ = true;
        return nullptr;
    case ImportFieldChoice::Kind::Cancel: cancelled_ = true; return nullptr;
    }
    return nullptr;
}

bool CTLiveMapping::save() {
    // Dictionary::save is true only when the file could not be written.
    const bool fieldsFailed = fields_.save();
    const bool customFailed = custom_.save();
    if (!fieldsFailed) (void)raceFiles().save(kCTLiveFieldsMapping);
    if (!customFailed) (void)raceFiles().save(kCTLiveCustomMapping);
    return !fieldsFailed && !customFailed;
}

bool CTLiveMapping::build(const std::vector<CTLiveColumn>& columns, bool& answered) {
    answered = false;
    for (const CTLiveColumn& c : columns) {
        Dictionary& mapping = isCustom(c.key) ? custom_ : fields_;
        if (ignoreAll_) {
            mapping.add(c.key, "");
            continue;
        }
        if (FieldDef* direct = dataField(c.key)) {
            int first = 0;
            if (!fields_.getNext(c.key, first)) fields_.add(c.key, direct->name ? direct->name : c.key.c_str());
            continue;
        }
        bool settled = false;
        int index = 0;
        while (index != -1 && !settled) {
            const std::optional<std::string> value = mapping.getNext(c.key, index);
            if (!value) break;
            settled = value->empty() || dataField(*value);
        }
        if (settled) continue;
        const ImportFieldChoice choice =
            ask_ ? ask_(c.key + ": " + c.description) : ImportFieldChoice{ImportFieldChoice::Kind::Cancel, nullptr};
        switch (choice.kind) {
        case ImportFieldChoice::Kind::Field:
            if (choice.field && choice.field->name) {
                mapping.add(c.key, choice.field->name);
                answered = true;
            }
            break;
        case ImportFieldChoice::Kind::Ignore: mapping.add(c.key, ""); break;
        case ImportFieldChoice::Kind::IgnoreAll: ignoreAll_ = true; break;
        case ImportFieldChoice::Kind::Cancel: cancelled_ = true; return false;
        }
    }
    return true;
}
