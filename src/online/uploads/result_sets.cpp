/*
 * Talks to RunSignUp about the individual result sets of one event and turns its JSON replies into
 * plain structures. Requests go through exchange, which checks the ids and the sign-in, adds the
 * session to the URL and hands back the body; the parse functions then read that body and quietly
 * skip entries they cannot use. findOrCreateResultSet ties the parts together: list, look up by
 * name, create if needed, list again, write the mapping. Nothing is held between calls except
 * files in the race folder: the last set list of an event and the header mapping.
 */
#include "online/uploads/result_sets.h"

#include "core/debug_log.h"
#include "core/dictionary.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/url_encoding.h"
#include "online/clients/race_lists.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kMappingFile = "RunSignUp_header_mapping.ini";

// Text that passes can be joined into a URL, form or file name without encoding. Empty text fails,
// and so does anything over 20 characters.
bool isDigits(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Folds unreadable text and JSON that is not an object into a null value, so callers need one
// isNull test. An empty object "{}" is still an object and does not count as null.
Json::Value objectOf(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return Json::Value();
    return root;
}

// An explicit "error": null counts as no error. A null root gives false too, so this alone does
// not show that a reply was readable.
bool hasError(const Json::Value& root) { return root.isObject() && root.isMember("error") && !root["error"].isNull(); }

// The service's error comes either as an object with "error_msg" or as bare text. A null root or
// another shape gives empty text.
std::string errorMessageOf(const Json::Value& root) {
    const Json::Value& error = root["error"];
    if (error.isObject() && error["error_msg"].isString()) return error["error_msg"].asString();
    return error.isString() ? error.asString() : std::string();
}

// endpoint?tmp_key=..&tmp_secret=..<extra>&format=json
std::string sessionPath(const ServiceClient& client, const std::string& endpoint, const std::string& extra) {
    // Key and secret come from one copy of the session, so they belong together. The extra text is
    // appended as it stands: it must be empty or begin with "&", with its values already encoded.
    const ServiceClient::Session session = client.session();
    return endpoint + "?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret) + extra +
           "&format=json";
}

// Race 12, event 34 and set 56 give "&race_id=12&event_id=34&individual_result_set_id=56". The
// leading "&" lets it follow the session part of a URL.
std::string setQuery(const ResultSetTarget& target, long long setId) {
    return "&race_id=" + target.raceId + "&event_id=" + target.eventId +
           "&individual_result_set_id=" + std::to_string(setId);
}

// Sends one request of this family; the reply's body in `body` when it was accepted.
OnlineStatus exchange(ServiceClient& client, const ResultSetTarget& target, const char* method,
                      const std::string& endpoint, const std::string& extra, const std::string& form,
                      std::string& body, const char* caller) {
    // Cleared before any early return, so text from an earlier call cannot pass for this reply;
    // uploadResultsFile takes an empty body to mean that no answer came.
    body.clear();
    // The ids are checked here for every request, because the callers join them unencoded into
    // query and form text. They may build that text first, since nothing is sent before this test
    // passes.
    if (!isDigits(target.raceId) || !isDigits(target.eventId)) {
        DebugLog("%s: no online race or event chosen", caller);
        return OnlineStatus::NotAvailable;
    }
    if (!client.signedIn()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    request.method = method;
    // The URL built below contains the session's key and secret.
    request.carriesSecret = true;
    request.url = client.serviceUrl(sessionPath(client, "race/" + target.raceId + "/results/" + endpoint, extra));
    // Without form text the request has neither body nor content type. The POST that clears a set
    // goes this way, with its parameters in the query.
    if (!form.empty()) {
        request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
        request.body = form;
    }
    platform::HttpReply reply;
    const OnlineStatus sent = client.request(request, reply, caller);
    // Ok speaks for the exchange only: the body may still hold an "error" member, which callers
    // have to look for themselves.
    if (sent == OnlineStatus::Ok) body = std::move(reply.body);
    return sent;
}

// The race folder's copy of the last list ("RunSignUpResultSets.<event>.txt").
void keepListFile(const std::string& eventId, const std::string& reply) {
    if (!isDigits(eventId)) return;
    const std::string name = "RunSignUpResultSets." + eventId + ".txt";
    const std::string path = raceFiles().pathForWriting(name);
    if (path.empty()) return;
    // The file is written from the parsed reply, so an unreadable one leaves the earlier copy as
    // it was.
    const Json::Value root = objectOf(reply);
    if (!root.isNull() && !(writeJson(path, root) && raceFiles().save(name)))
        DebugLog("keepListFile: cannot write the result-set list of event %s", eventId.c_str());
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles inner quotes:
// Turn "A" becomes "Turn ""A""".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Opens the file-local exchange to the results upload, so its requests get the same id and sign-in
// checks.
OnlineStatus resultSetExchange(ServiceClient& client, const ResultSetTarget& target, const char* method,
                               const std::string& endpoint, const std::string& extra, const std::string& form,
                               std::string& body, const char* caller) {
    return exchange(client, target, method, endpoint, extra, form, body, caller);
}

// The name must stay the same as the one keepListFile writes, because the results upload removes
// the kept list through this path.
std::string resultSetListFile(const std::string& eventId) {
    if (!isDigits(eventId)) return {};
    return raceFiles().pathForWriting("RunSignUpResultSets." + eventId + ".txt");
}

std::vector<ResultSetEntry> parseResultSetList(std::string_view reply) {
    std::vector<ResultSetEntry> out;
    const Json::Value root = objectOf(reply);
    if (!root.isObject() || !root["individual_results_sets"].isArray()) return out;
    for (const Json::Value& set : root["individual_results_sets"]) {
        // The object test comes first because jsoncpp does not allow a member lookup by name on a
        // number or text. Once an id is found, the entry is known to be an object, and the name
        // can be looked up next.
        const std::optional<long long> id =
            set.isObject() ? jsonNumber<long long>(set["individual_result_set_id"]) : std::nullopt;
        if (!id || !set["individual_result_set_name"].isString()) continue;
        ResultSetEntry entry{*id, set["individual_result_set_name"].asString(), {}};
        // Header values that are numbers or booleans are taken as text; nested objects and arrays
        // are left out.
        const Json::Value& headers = set["results_headers"];
        if (headers.isObject())
            for (const std::string& key : headers.getMemberNames())
                if (headers[key].isConvertibleTo(Json::stringValue)) entry.headers[key] = headers[key].asString();
        out.push_back(std::move(entry));
    }
    return out;
}

// A split with missing members is kept with its defaults, even without a name; resultSplitsCsv is
// where unnamed splits drop out.
std::vector<ResultSplit> parseResultSplits(std::string_view reply) {
    std::vector<ResultSplit> out;
    const Json::Value root = objectOf(reply);
    if (!root.isObject() || !root["result_set_splits"].isArray()) return out;
    for (const Json::Value& item : root["result_set_splits"]) {
        if (!item.isObject()) continue;
        ResultSplit split;
        if (item["split_name"].isString()) split.name = item["split_name"].asString();
        const Json::Value& distance = item["split_distance"];
        // The distance is accepted as a number or as text, so 3.1 and "3.1" give the same value.
        // Text that does not start with a number gives 0, which stands for no distance.
        if (const std::optional<double> d = jsonNumber<double>(distance)) split.distance = static_cast<float>(*d);
        else if (distance.isString()) split.distance = std::strtof(distance.asCString(), nullptr);
        const Json::Value& units = item["split_distance_units"];
        // Only the first character is kept, whatever it is; resultSplitsCsv writes it out only
        // when it is 'K' or 'M'.
        if (units.isString() && !units.asString().empty()) split.units = units.asString()[0];
        out.push_back(std::move(split));
    }
    return out;
}

// The error text is written only when the reply carries an error, so a caller that reuses its
// string must clear it first. A null pointer is allowed.
std::vector<CustomField> parseCustomFields(std::string_view reply, std::string* error) {
    std::vector<CustomField> out;
    const Json::Value root = objectOf(reply);
    if (hasError(root)) {
        if (error) *error = errorMessageOf(root);
        return out;
    }
    if (!root.isObject() || !root["custom_fields"].isArray()) return out;
    for (const Json::Value& field : root["custom_fields"]) {
        const std::optional<long long> id = field.isObject() ? jsonNumber<long long>(field["custom_field_id"]) : std::nullopt;
        if (id && field["custom_field_name"].isString()) out.push_back({*id, field["custom_field_name"].asString()});
    }
    return out;
}

long long parseCreatedResultSetId(std::string_view reply) {
    const Json::Value root = objectOf(reply);
    if (!root.isObject() || hasError(root)) return 0;
    // A missing or negative id becomes 0, which leaves callers a single value to test for failure.
    return std::max<long long>(jsonNumber<long long>(root["individual_result_set_id"]).value_or(0), 0);
}

// A split "Half" of 13.1 with unit 'M' gives the line Half,13.1,M, and "Start" without distance or
// unit gives Start,, so the column count stays at three.
std::string resultSplitsCsv(const std::vector<ResultSplit>& splits) {
    std::string out = "split_name,split_distance,split_distance_units\r\n";
    for (const ResultSplit& split : splits) {
        if (split.name.empty()) continue;
        out += csvField(split.name) + ",";
        if (split.distance != 0) {
            char number[32];
            // %g rounds to six significant digits, which hides the float's error: 13.1f is about
            // 13.1000004 as a double but is written as 13.1.
            std::snprintf(number, sizeof number, "%g", static_cast<double>(split.distance));
            out += number;
        }
        out += ",";
        if (split.units == 'K' || split.units == 'M') out += split.units;
        out += "\r\n";
    }
    return out;
}

OnlineStatus listResultSets(ServiceClient& client, const ResultSetTarget& target, std::vector<ResultSetEntry>& sets) {
    sets.clear();
    std::string body;
    const OnlineStatus sent = exchange(client, target, "GET", "get-result-sets/",
                                       "&race_id=" + target.raceId + "&event_id=" + target.eventId, "", body,
                                       "listResultSets");
    if (sent != OnlineStatus::Ok) return sent;
    // Tested before the list is kept, so a reply that is not a JSON object does not reach the race
    // folder.
    if (objectOf(body).isNull()) return OnlineStatus::BadReply;
    keepListFile(target.eventId, body);
    sets = parseResultSetList(body);
    return OnlineStatus::Ok;
}

OnlineStatus createResultSet(ServiceClient& client, const ResultSetTarget& target, const std::string& name,
                             long long& id) {
    id = 0;
    // The set's JSON with its name as plain JSON text (the service keeps what it is sent, so an
    // encoded name would never be found by name again); the request value is encoded once,
    // for the form.
    Json::Value set(Json::objectValue);
    set["individual_result_set_name"] = name;
    set["public_results"] = "T";
    const std::string document = compactJsonText(set);
    const std::string form = "race_id=" + target.raceId + "&event_id=" + target.eventId +
                             "&request_format=json&request=" + urlEncode(document);
    std::string body;
    const OnlineStatus sent = exchange(client, target, "POST", "new-result-set", "", form, body, "createResultSet");
    if (sent != OnlineStatus::Ok) return sent;
    // The id decides whether the set was made: an error reply and a reply without a positive id
    // both end as Refused, with the id left at 0.
    id = parseCreatedResultSetId(body);
    if (id == 0) {
        const Json::Value root = objectOf(body);
        DebugLog("createResultSet: the service refused the set: %s", errorMessageOf(root).c_str());
        return OnlineStatus::Refused;
    }
    return OnlineStatus::Ok;
}

OnlineStatus deleteResultSet(ServiceClient& client, const ResultSetTarget& target, long long setId) {
    // resultSetIdOf gives 0 for an unknown name, so such an id is stopped here before it becomes a
    // request.
    if (setId <= 0) return OnlineStatus::NotAvailable;
    const std::string form = "event_id=" + target.eventId + "&individual_result_set_id=" + std::to_string(setId);
    std::string body;
    const OnlineStatus sent = exchange(client, target, "POST", "delete-result-set/", "", form, body, "deleteResultSet");
    if (sent != OnlineStatus::Ok) return sent;
    return hasError(objectOf(body)) ? OnlineStatus::Refused : OnlineStatus::Ok;
}

OnlineStatus clearResultSet(ServiceClient& client, const ResultSetTarget& target, long long setId) {
    if (setId <= 0) return OnlineStatus::NotAvailable;
    std::string body;
    const OnlineStatus sent =
        exchange(client, target, "POST", "clear-results/", setQuery(target, setId), "", body, "clearResultSet");
    if (sent != OnlineStatus::Ok) return sent;
    return hasError(objectOf(body)) ? OnlineStatus::Refused : OnlineStatus::Ok;
}

OnlineStatus readResultSetSplits(ServiceClient& client, const ResultSetTarget& target, long long setId,
                                 std::vector<ResultSplit>& splits) {
    splits.clear();
    std::string body;
    const OnlineStatus sent = exchange(client, target, "GET", "result-set-splits/", setQuery(target, setId), "", body,
                                       "readResultSetSplits");
    if (sent != OnlineStatus::Ok) return sent;
    const Json::Value root = objectOf(body);
    // Has to come before hasError, which is false for a null root: an unreadable reply would
    // otherwise look like a set without splits.
    if (root.isNull()) return OnlineStatus::BadReply;
    if (hasError(root)) return OnlineStatus::Refused;
    splits = parseResultSplits(body);
    return OnlineStatus::Ok;
}

OnlineStatus postResultSetSplits(ServiceClient& client, const ResultSetTarget& target, long long setId,
                                 const std::vector<ResultSplit>& splits) {
    if (setId <= 0) return OnlineStatus::NotAvailable;
    // The first character is dropped because here the text opens the form body, where no "&" is
    // needed before race_id.
    const std::string form = setQuery(target, setId).substr(1) + "&request_format=csv&request=" +
                             urlEncode(resultSplitsCsv(splits));
    std::string body;
    const OnlineStatus sent =
        exchange(client, target, "POST", "result-set-splits/", "", form, body, "postResultSetSplits");
    if (sent != OnlineStatus::Ok) return sent;
    return hasError(objectOf(body)) ? OnlineStatus::Refused : OnlineStatus::Ok;
}

std::vector<std::string> resultSetCategories(const std::vector<ResultSetEntry>& sets) {
    std::vector<std::string> out;
    for (const ResultSetEntry& set : sets)
        if (std::find(out.begin(), out.end(), set.name) == out.end()) out.push_back(set.name);
    return out;
}

// Only the first exact "Overall" is held back, so 10K, Overall, Overall gives 10K, Overall. The
// comparison is case-sensitive.
std::vector<ResultSetEntry> surplusResultSets(const std::vector<ResultSetEntry>& sets) {
    std::vector<ResultSetEntry> out;
    bool overallKept = false;
    for (const ResultSetEntry& set : sets) {
        if (!overallKept && set.name == "Overall") {
            overallKept = true;
            continue;
        }
        out.push_back(set);
    }
    return out;
}

long long resultSetIdOf(const std::vector<ResultSetEntry>& sets, const std::string& name) {
    for (const ResultSetEntry& set : sets)
        if (set.name == name) return set.id;
    return 0;
}

void writeResultSetMapping(const ResultSetEntry& set) {
    const std::string path = raceFiles().pathForWriting(kMappingFile);
    if (path.empty()) return;
    std::error_code ignored;
    // The old mapping goes first so that headers of another set cannot linger. This overload does
    // not throw, and a file that is not there is no error.
    std::filesystem::remove(path, ignored);
    Dictionary mapping(path);
    for (const auto& [key, value] : set.headers) (void)mapping.add(key, value);
    if ((mapping.save() || !raceFiles().save(kMappingFile)) && !set.headers.empty()) DebugLog("writeResultSetMapping: cannot write %s", kMappingFile);
}

OnlineStatus findOrCreateResultSet(ServiceClient& client, const ResultSetTarget& target, const std::string& name,
                                   long long& id) {
    id = 0;
    std::vector<ResultSetEntry> sets;
    OnlineStatus status = listResultSets(client, target, sets);
    if (status != OnlineStatus::Ok) return status;
    id = resultSetIdOf(sets, name);
    if (id == 0) {
        status = createResultSet(client, target, name, id);
        if (status != OnlineStatus::Ok) return status;
        // The creation reply yields only an id, while the mapping needs the set's headers, so the
        // list is fetched again.
        status = listResultSets(client, target, sets);
        if (status != OnlineStatus::Ok) return status;
    }
    // Matched by id and not by name, since several sets may share a name.
    for (const ResultSetEntry& set : sets)
        if (set.id == id) writeResultSetMapping(set);
    return OnlineStatus::Ok;
}
