/*
 * Brings a result set's custom fields into line with the "#|<name>" columns of a results file: it
 * lists them, deletes unused ones when pruning, and creates the missing ones in a single POST. The
 * columns are changed in place, so the caller ends up with "custom-field-<id>" for each column
 * whose field was already listed. A refused list or create ends with -1 and a message; a refused
 * delete is passed over.
 */
#include "online/uploads/results_upload_fields.h"

#include "core/debug_log.h"
#include "core/url_encoding.h"
#include "online/uploads/results_upload.h"

#include <json/json.h>

namespace {

constexpr std::string_view kCustomColumn = "#|";

// Compares the whole name after the marker, case included: "#|Shirt" names "Shirt" but not "shirt"
// or "Shirt size".
bool namedByColumn(const std::vector<std::string>& columns, const std::string& name) {
    for (const std::string& c : columns)
        if (c.starts_with(kCustomColumn) && c.substr(kCustomColumn.size()) == name) return true;
    return false;
}

}  // namespace

int syncCustomFields(ServiceClient& client, const ResultSetTarget& target, long long setId,
                     std::vector<std::string>& columns, bool prune, std::string& message) {
    const std::string query = "&race_id=" + target.raceId + "&event_id=" + target.eventId +
                              "&individual_result_set_id=" + std::to_string(setId);
    std::string body, error;
    if (resultSetExchange(client, target, "GET", "custom-fields/", query, "", body, "syncCustomFields") !=
        OnlineStatus::Ok) {
        message = "The custom fields of the result set could not be read.";
        return -1;
    }
    const std::vector<CustomField> fields = parseCustomFields(body, &error);
    // An Ok exchange can still carry a refusal, so the body is checked before anything is deleted
    // or created on the strength of its list.
    if (!parseResultsUploadReply(body).accepted) {
        message = error.empty() ? "The custom fields of the result set could not be read." : error;
        return -1;
    }
    // Must run before the rewrite below, which takes the "#|" marker off listed columns: after it,
    // fields in use would match no column and be deleted.
    if (prune) {
        for (const CustomField& f : fields) {
            if (namedByColumn(columns, f.name)) continue;
            std::string ignored;
            (void)resultSetExchange(client, target, "DELETE", "custom-fields/",
                                    query + "&request_format=json&custom_field_id=" + std::to_string(f.id), "",
                                    ignored, "syncCustomFields");
        }
    }
    Json::Value created(Json::arrayValue);
    for (std::string& column : columns) {
        if (!column.starts_with(kCustomColumn)) continue;
        const std::string name = column.substr(kCustomColumn.size());
        bool listed = false;
        for (const CustomField& f : fields) {
            if (f.name != name) continue;
            column = "custom-field-" + std::to_string(f.id);
            listed = true;
            break;
        }
        // A field still to be created has no id here, so its column keeps "#|<name>"; the positive
        // return value tells the caller that this happened.
        if (listed) continue;
        Json::Value field;
        field["custom_field_id"] = 0;
        field["custom_field_name"] = name;
        field["custom_field_short_name"] = name;
        field["custom_field_data_type"] = "string";
        created.append(field);
    }
    if (created.empty()) return 0;
    Json::Value request;
    request["custom_fields"] = created;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // The query's leading "&" is dropped because the text now starts a form body.
    const std::string form = query.substr(1) + "&request_format=json&request=" +
                             urlEncode(Json::writeString(writer, request) + "\n");
    if (resultSetExchange(client, target, "POST", "custom-fields/", "", form, body, "syncCustomFields") !=
        OnlineStatus::Ok) {
        message = "The custom fields of the result set could not be created.";
        return -1;
    }
    const ResultsUploadReply reply = parseResultsUploadReply(body);
    if (!reply.accepted) {
        message = reply.message.empty() ? "The custom fields of the result set could not be created." : reply.message;
        return -1;
    }
    DebugLog("syncCustomFields: %u fields created", created.size());
    return static_cast<int>(created.size());
}
