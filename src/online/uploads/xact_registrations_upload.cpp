/*
 * Builds the Xact upload document from race records, sends it and writes the ids the service
 * returns back into those records. The document holds "fieldinfo", "entrantdata" and "indices":
 * the cells of a row follow the order of fieldinfo, and indices gives the record number of each
 * row. Only the first two are sent; indices stays here to match the reply to records by position.
 * An upload can come from a file, from ready text, or from a single record queued as a background
 * job.
 */
#include "online/uploads/xact_registrations_upload.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/text_files.h"
#include "online/uploads/entrant_sync_upload.h"
#include "online/downloads/field_mapping.h"
#include "online/clients/xact_client.h"
#include "online/downloads/xact_download.h"
#include "online/clients/xact_replies.h"
#include "online/uploads/xact_times_upload.h"
#include "platform/settings_store.h"
#include "racedb/delimited_export.h"
#include "racedb/field_def.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "platform/text_encoding.h"

#include <memory>
#include <mutex>

namespace {

// Selects the field mapping file. Building the document and writing ids back must use the same
// one, or a service name could mean different fields in each.
constexpr int kXactRegSystem = 13;

Json::Value parsedJson(const std::string& text, bool& ok) {
    Json::Value value;
    ok = parseJson(text, value);
    return value;
}

// A file that is missing, empty or not valid JSON gives a null value, so callers need no error
// path of their own.
Json::Value raceJson(const char* name) {
    const std::string path = raceFiles().openForReading(name);
    if (path.empty()) return {};
    bool ok = false;
    Json::Value value = parsedJson(readWholeFile(path).value_or(""), ok);
    return ok ? value : Json::Value();
}

// The data field mapped to the Xact name, else the field of that name.
const FieldDef* mappedField(const FieldDef* form, const Dictionary* fields, const char* name) {
    // Without a mapping entry the result is null; externalIdField looks up the plain names itself.
    const std::optional<std::string> label = fields ? fields->get(name) : std::nullopt;
    return label ? dataFieldNamed(form, trimmedValue(*label)) : nullptr;
}

// Mapped fields win over fields that merely bear the name. Among mapped ones "external_id" comes
// first, among plain ones "entry_external_id".
const FieldDef* externalIdField(const FieldDef* form, const Dictionary* fields) {
    for (const char* name : {"external_id", "entry_external_id"})
        if (const FieldDef* f = mappedField(form, fields, name)) return f;
    for (const char* name : {"entry_external_id", "external_id"})
        if (const FieldDef* f = dataFieldNamed(form, name)) return f;
    return nullptr;
}

// A column holds its own copy of the field, so the two are matched by their place in the record,
// not by pointer. A null field matches nothing.
bool sameField(const EntrantColumn& column, const FieldDef* field) {
    return field && column.hasField && column.field.offset == field->offset && column.field.length == field->length;
}

// Swaps a race's subevent value for the service's id: with {"mapping_id": 3, "id": 71} in the
// list, "3" becomes "71", whether mapping_id is a number or a string. A value without a match is
// sent unchanged.
std::string subeventId(const Json::Value& subevents, const std::string& value) {
    if (!subevents.isArray()) return value;
    for (const Json::Value& s : subevents) {
        if (!s.isObject() || !s.isMember("mapping_id") || !s.isMember("id")) continue;
        const Json::Value& m = s["mapping_id"];
        const std::optional<long long> number = jsonNumber<long long>(m);
        const std::string mapping = m.isString() ? m.asString() : number ? std::to_string(*number) : "";
        const std::optional<long long> id = jsonNumber<long long>(s["id"]);
        if (mapping == value && id) return std::to_string(*id);
    }
    return value;
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

}  // namespace

// Works in two passes: the columns are first reduced to the kept items, then each row writes
// exactly one cell per kept item. That keeps cells and fieldinfo aligned, so an absent value must
// still append something. On false the document is empty.
bool xactUploadDocument(const FieldDef* form, const std::vector<EntrantColumn>& columns,
                        const std::vector<EntrantRow>& rows, const ExportOptions& options,
                        const XactUploadLayout& layout, std::string& document) {
    document.clear();
    const FieldDef* external = externalIdField(form, layout.fields);
    if (!external) {
        infoBox("To upload registrations, you must have\na field called entry_external_id or a\n"
                "field mapped to that name. The field must\nbe a search field and it must be included\n"
                "in the fields to be uploaded.");
        return false;
    }
    const FieldDef* subevent = mappedField(form, layout.fields, "subevent_name");
    // This only warns; the document is still built.
    if (subevent && !subevent->isSearchField())
        infoBox("The field %s must be a search field", subevent->name ? subevent->name : "");

    // The items that stay, with their types: a data column the mapping names, under the
    // service's name; a results column's place, time, pace and rate under their headers.
    enum class Item { Data, Place, Time, Pace, Rate };
    struct Kept {
        size_t column;
        Item item;
        int type;
    };
    Json::Value fieldInfo(Json::arrayValue);
    std::vector<Kept> kept;
    auto keep = [&](size_t column, Item item, const std::string& name, const std::string& key) {
        // The type is looked up under the name sent, then under the mapping key. That matters for
        // "subevent_id", whose header may be listed as "subevent_name". An unknown header gets
        // type 0.
        int at = findColumnIndex(layout.headers, name);
        if (at < 0 && !key.empty()) at = findColumnIndex(layout.headers, key);
        const int type = at >= 0 && static_cast<size_t>(at) < layout.dataTypes.size() ? layout.dataTypes[at] : 0;
        Json::Value info;
        info["name"] = platform::win1252ToUtf8(name);
        info["datatype"] = type;
        fieldInfo.append(info);
        kept.push_back({column, item, type});
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        const EntrantColumn& c = columns[i];
        // One results column can give up to four items, in a fixed order: with a place and a pace
        // distance but no rate distance it gives place, time and pace.
        if (c.results) {
            if (c.place) keep(i, Item::Place, "place", "");
            keep(i, Item::Time, trimmedValue(c.name), "");
            if (c.paceDistance != 0) keep(i, Item::Pace, c.paceHeader.empty() ? "pace" : c.paceHeader, "");
            if (c.rateDistance != 0) keep(i, Item::Rate, c.rateHeader.empty() ? "rate" : c.rateHeader, "");
            continue;
        }
        if (!c.hasField || !layout.fields) continue;
        // The mapping runs from service name to race field name, so this is the reverse lookup. A
        // column the mapping does not name is left out.
        std::optional<std::string> key = layout.fields->getKey(trimmedValue(c.name));
        if (!key) continue;
        keep(i, Item::Data, platform::equalsNoCase(*key, "subevent_name") ? "subevent_id" : *key, *key);
    }

    Json::Value data(Json::arrayValue);
    Json::Value indices(Json::arrayValue);
    for (const EntrantRow& row : rows) {
        indices.append(row.record);
        Json::Value cells(Json::arrayValue);
        for (const Kept& k : kept) {
            const EntrantColumn& c = columns[k.column];
            if (k.item != Item::Data) {
                const ResultTexts texts = exportResultTexts(c.times, row.record, c.startEvent, c.percent,
                                                            c.timeFormat, c.paceDistance, c.rateDistance);
                switch (k.item) {
                // Positions count from 0: position 4 gives "5" with a base of 0 and "105" with a
                // base of 100.
                case Item::Place: cells.append(std::to_string(row.position + options.placeBase + 1)); break;
                case Item::Time: cells.append(texts.time); break;
                case Item::Pace: cells.append(texts.pace); break;
                default: cells.append(texts.rate); break;
                }
                continue;
            }
            std::optional<std::string> value = dataValue(c, row.image, options);
            // An absent value, or an empty external id, goes as null and not as an empty string;
            // the cell itself stays, to keep the row aligned.
            if (!value || (value->empty() && sameField(c, external))) {
                cells.append(Json::Value());
                continue;
            }
            if (sameField(c, subevent)) *value = subeventId(layout.subevents, *value);
            // An empty value of type 5 goes as the number 0; the other values go as UTF-8 text.
            if (k.type == 5 && value->empty()) cells.append(0);
            else cells.append(platform::win1252ToUtf8(*value));
        }
        data.append(cells);
    }
    Json::Value out;
    out["fieldinfo"] = fieldInfo;
    out["entrantdata"] = data;
    out["indices"] = indices;
    document = compact(out);
    return true;
}

bool raceXactUploadDocument(const FieldDef* form, const std::vector<EntrantColumn>& columns,
                            const std::vector<int>& records, bool isoDates, int placeBase, std::string& document) {
    const Dictionary fields(raceFiles().openForReading(fieldMappingFileName(kXactRegSystem)));
    XactUploadLayout layout;
    // The layout only points to this local dictionary, so it must not be kept beyond this call.
    layout.fields = &fields;
    layout.headers = xactHeaderList(raceJson(kXactHeadersFile));
    layout.dataTypes = xactDataTypeList(raceJson(kXactDataTypesFile));
    const std::shared_ptr<XactClient> client = xactClient();
    // The event selected in a live client comes first; the race's event file serves when there is
    // no client.
    layout.subevents = client ? client->selectedEvent()["subevents"] : raceJson(kXactEventFile)["subevents"];
    ExportOptions options;
    options.isoDates = isoDates;
    options.mode = ExportMode::Xact;
    options.placeBase = placeBase;
    options.currentYear2 = currentTwoDigitYear();
    std::vector<EntrantRow> rows;
    if (!loadEntrantRows(&records, rows)) return false;
    return xactUploadDocument(form, columns, rows, options, layout, document);
}

// Pairs the reply with the records by position, up to the shorter list. Indices [12, 15, 18] with
// the ids "A7", "" and 90 give 12 with "A7" and 18 with "90": an empty id is skipped. An entry
// whose id is neither text nor a whole number ends the pairing, and the pairs before it are kept.
std::vector<XactReturnedId> xactReturnedIds(const Json::Value& indices, const Json::Value& reply) {
    std::vector<XactReturnedId> out;
    const Json::Value& ids = reply.isObject() ? reply["external_ids"] : Json::Value::nullSingleton();
    if (!indices.isArray() || !ids.isArray()) return out;
    for (Json::ArrayIndex i = 0; i < ids.size() && i < indices.size(); ++i) {
        const Json::Value& id = ids[i].isObject() ? ids[i]["external_id"] : Json::Value::nullSingleton();
        const std::optional<long long> number = jsonNumber<long long>(id);
        const std::optional<int> index = jsonNumber<int>(indices[i]);
        if (!index || !(id.isString() || number)) break;
        std::string value = id.isString() ? id.asString() : std::to_string(*number);
        if (value.empty()) continue;
        out.push_back({*index, std::move(value)});
    }
    return out;
}

int uploadXactRegistrations(FieldDef* form, const std::string& path, int count) {
    DebugLog("uploadXactRegistrations: %d entrants", count);
    if (count <= 0) return -1;
    return upsertXactDocument(form, readWholeFile(path).value_or(""));
}

// The document is built now, on the calling thread, so the job sends the record as it was at this
// moment. The job keeps the bare form pointer, which must stay valid until it has run. True means
// queued, not accepted by the service.
bool queueXactEntrant(FieldDef* form, int record) {
    if (!form || record <= 0) return false;
    std::string text;
    if (!raceXactUploadDocument(form, formColumns(form), {record}, true, 0, text) || text.empty()) return false;
    DebugLog("queueXactEntrant: record %d", record);
    queueEntrantJob([form, text = std::move(text)] { (void)upsertXactDocument(form, text); });
    return true;
}

int upsertXactDocument(FieldDef* form, const std::string& text) {
    // No document was written (its box already told why).
    if (text.empty()) return -1;
    std::shared_ptr<XactClient> client = uploadingXactClient();
    if (!client) return -1;
    client->readVersion();
    bool ok = false;
    const Json::Value document = parsedJson(text, ok);
    if (!ok || !document.isObject()) {
        infoBox("Non JSON response received from server: %s", document.toStyledString().c_str());
        return -1;
    }
    Json::Value reply;
    if (!client->upsertEntrants(document["fieldinfo"], document["entrantdata"], reply)) return -1;

    int written = 0;
    // Ids are written back only when the mapping has an entry for "external_id"; otherwise the
    // result is 0 even though the upload succeeded.
    const Dictionary fields(raceFiles().openForReading(fieldMappingFileName(kXactRegSystem)));
    const FieldDef* field = mappedField(form, &fields, "external_id");
    if (field) {
        for (const XactReturnedId& id : xactReturnedIds(document["indices"], reply)) {
            // Into the record as it is now: one patch, so nobody writes it between the read and the write.
            if (id.record <= 0 || field->offset < 0 || field->offset + field->length + 2 > recordStore().recordLength())
                break;
            // The patch must fill the field exactly: with a length of 6, "A7" gets four spaces and
            // "12345678" is cut to "123456". A shorter text would leave the end of an older id
            // standing.
            std::string value = id.externalId.substr(0, static_cast<size_t>(field->length));
            value.resize(static_cast<size_t>(field->length), ' ');
            if (recordStore().patch(id.record, {{field->offset, value}}) != RecordStatus::Ok) {
                DebugLog("uploadXactRegistrations: the external id of record %d was not written", id.record);
                break;
            }
            ++written;
        }
    }
    const Json::Value statistics = reply.isObject() ? reply["statistics"] : Json::Value();
    infoBox("%s", statistics.toStyledString().c_str());
    return written;
}
