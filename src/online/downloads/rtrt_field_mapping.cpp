/*
 * Reads the profile field names from an RTRT reply and gives each a line in the mapping file. For
 * each field an existing entry wins, then a database field of the same name, then an earlier
 * "ignore all" answer, and last the chooser. The file is written once, after the last field.
 */
#include "online/downloads/rtrt_field_mapping.h"

#include "core/debug_log.h"
#include "core/dictionary.h"
#include "racedb/delimited_import.h"
#include "racedb/field_def.h"
#include "racedb/race_windows.h"

std::optional<std::vector<std::string>> rtrtProfileFields(const Json::Value& reply) {
    if (!reply.isObject() || !reply.isMember("info") || reply["info"].isNull()) return std::nullopt;
    const Json::Value& info = reply["info"];
    std::vector<std::string> fields;
    // An "info" without a usable list gives an empty list, not nullopt.
    if (!info.isObject() || !info["fields"].isString()) return fields;
    const std::string text = info["fields"].asString();
    size_t start = 0;
    // The equal case covers a trailing comma: "a," leaves start at 2, the text's size, and the
    // empty rest is dropped.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!field.empty()) fields.push_back(field);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

RtrtMapping mapRtrtFields(const std::vector<std::string>& fields, FieldDef* form, const std::string& path) {
    if (path.empty()) return RtrtMapping::Failed;
    Dictionary mapping(path);
    bool ignoreAll = false;
    for (const std::string& field : fields) {
        int index = 0;
        if (mapping.getNext(field, index)) continue;
        // The name stored is that of the entry after the one found.
        if (const FieldDef* label = form ? findFieldInList(form, field) : nullptr; label && label->next) {
            mapping.add(field, label->next->name ? label->next->name : field.c_str());
            continue;
        }
        if (ignoreAll) {
            mapping.add(field, "");
            continue;
        }
        const ImportFieldChoice choice = raceWindows().chooseImportField(field, form);
        switch (choice.kind) {
        case ImportFieldChoice::Kind::Field:
            if (choice.field && choice.field->name) mapping.add(field, choice.field->name);
            break;
        case ImportFieldChoice::Kind::Ignore: mapping.add(field, ""); break;
        case ImportFieldChoice::Kind::IgnoreAll:
            mapping.add(field, "");
            ignoreAll = true;
            break;
        // Leaves before save(), so earlier answers are dropped too.
        case ImportFieldChoice::Kind::Cancel: return RtrtMapping::Cancelled;
        }
    }
    // save() returns true on failure.
    if (mapping.save()) {
        DebugLog("mapRtrtFields: %s could not be written", kRtrtFieldMappingFile);
        return RtrtMapping::Failed;
    }
    return RtrtMapping::Saved;
}
