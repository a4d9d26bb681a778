/*
 * Posts a custom results report to the race's online service and remembers the results page that
 * the reply names. The entry points check service, sign-in, race and document before anything is
 * sent, then fix the address and body framing in one request object that is used for every post of
 * that report. A large single-segment report goes as a header followed by row chunks, others in
 * one request. A reply can refuse a report even when the request succeeded, so its body is read
 * each time. The remembered page is shared state behind a mutex.
 */
#include "online/uploads/custom_report.h"

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_files.h"
#include "core/json_text.h"
#include "core/url_encoding.h"
#include "online/clients/race_lists.h"

#include "online/downloads/participant_json.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kMethod = "postCustomReport";

// The cast to unsigned char matters because isdigit is undefined for negative char values. Empty
// text and more than 20 digits are refused.
bool digitsOnly(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string compactLine(const Json::Value& value) { return compactJsonText(value) + "\n"; }

// Where one report request goes and how its body is framed.
struct ReportRequest {
    // Held by reference, so the client must outlive the request object.
    ServiceClient& client;
    std::string raceId;
    bool pellmark;
    std::string path;        // below the service address, with its query
    std::string formPrefix;  // "&race_id=..&year=..&request=" (not for Pellmark)

    platform::HttpRequest make(const Json::Value& document) const {
        platform::HttpRequest request;
        request.method = "POST";
        // Set for both framings, since each carries the session key: in a header for the bearer
        // form, in the address for the other.
        request.carriesSecret = true;
        request.url = client.serviceUrl(path);
        if (pellmark) {
            request.headers = {"Authorization: Bearer " + client.session().key, "Content-Type: application/json"};
            request.body = compactLine(document);
        } else {
            request.headers = {"Content-Type: application/x-www-form-urlencoded"};
            // The document is a form value here, so it is URL-encoded together with its closing
            // newline; the prefix arrives already encoded.
            request.body = formPrefix + urlEncode(compactLine(document));
        }
        return request;
    }

    // Sends the document; Ok when the service took it, else `message` tells why. The page an
    // accepted reply names is kept for "View custom results online".
    OnlineStatus send(const Json::Value& document, std::string& message) const {
        platform::HttpRequest request = make(document);
        platform::HttpReply reply;
        const OnlineStatus sent = client.request(request, reply, kMethod);
        if (sent != OnlineStatus::Ok) {
            // The service's own words are preferred; the general sentence is used when the body
            // holds no readable error.
            message = customReportReplyError(reply.body);
            if (message.empty()) message = "The custom results could not be sent to the service.";
            return sent;
        }
        // The request went through, but the body may still hold an error, and that counts as a
        // refusal.
        message = customReportReplyError(reply.body);
        if (!message.empty()) return OnlineStatus::Refused;
        keepCustomResultsPage(client.service(), raceId, document, reply.body);
        return OnlineStatus::Ok;
    }
};

Json::Value documentOf(const Json::Value& metadata, Json::Value segment) {
    Json::Value document(Json::objectValue);
    document["metadata"] = metadata;
    document["segments"] = Json::Value(Json::arrayValue);
    document["segments"].append(std::move(segment));
    return document;
}

// The slice [start, end) of a segment's list; null in each place the list does not fill.
Json::Value slice(const Json::Value& list, Json::ArrayIndex start, Json::ArrayIndex end) {
    // The result has exactly end - start places, so the id lists stay aligned with their rows. A
    // list of three items sliced from 2 to 5 gives its third item and two nulls, and a missing
    // list gives nulls throughout.
    Json::Value out(Json::arrayValue);
    for (Json::ArrayIndex i = start; i < end; ++i) out.append(list.isArray() && i < list.size() ? list[i] : Json::Value());
    return out;
}

void pause(std::chrono::milliseconds wait) {
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

// The header request, then the rows in chunks of 500, each sent only after the last was taken.
CustomReportOutcome postInChunks(const ReportRequest& target, const Json::Value& metadata, const Json::Value& segment,
                                 const CustomReportPauses& pauses) {
    CustomReportOutcome out;
    // The header holds every member of the segment except the three per-row lists, which follow in
    // the chunks.
    Json::Value header(Json::objectValue);
    for (const std::string& name : segment.getMemberNames())
        if (name != "rows" && name != "row_registration_ids" && name != "row_unique_ids") header[name] = segment[name];
    out.status = target.send(documentOf(metadata, header), out.message);
    if (out.status != OnlineStatus::Ok) return out;
    ++out.requests;
    Json::Value chunkMetadata = metadata;
    // The header went out with the caller's metadata unchanged. The chunks are marked as updates
    // that do not clear, so that they add to the report and do not ask for the rows before them to
    // be removed.
    chunkMetadata["update"] = true;
    chunkMetadata["clear_results"] = false;
    const Json::Value& rows = segment["rows"];
    const Json::ArrayIndex count = rows.size();
    // With 500 rows a chunk, 1200 rows go as 0-500, 500-1000 and 1000-1200, which makes four
    // requests with the header.
    for (Json::ArrayIndex start = 0; start < count; start += kCustomReportChunkRows) {
        const Json::ArrayIndex end = std::min<Json::ArrayIndex>(start + kCustomReportChunkRows, count);
        Json::Value chunk(Json::objectValue);
        chunk["rows"] = slice(rows, start, end);
        chunk["row_registration_ids"] = slice(segment["row_registration_ids"], start, end);
        chunk["row_unique_ids"] = slice(segment["row_unique_ids"], start, end);
        out.status = target.send(documentOf(chunkMetadata, chunk), out.message);
        if (out.status != OnlineStatus::Ok) return out;
        ++out.requests;
        // Set only after the chunk was accepted, so after a failure it still tells how many rows
        // the service took.
        out.rowsSent = static_cast<int>(end);
        DebugLog("%s: uploading %u", kMethod, end);
        pause(pauses.afterChunk);
    }
    pause(pauses.atEnd);
    return out;
}

// Guards the kept page; readers get a copy, so no reference to it leaves the lock.
std::mutex pageMutex;
CustomResultsPage keptPage;

}  // namespace

CustomResultsPage lastCustomResultsPage() {
    std::lock_guard lock(pageMutex);
    return keptPage;
}

void forgetCustomResultsPage() {
    std::lock_guard lock(pageMutex);
    keptPage = {};
}

// The kept page changes only when the reply names a usable one; an unreadable reply or one without
// an id leaves the earlier page in place. Parsing is done before the lock is taken.
void keepCustomResultsPage(OnlineService service, const std::string& raceId, const Json::Value& document,
                           std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return;
    if (service == OnlineService::MyLaps) {
        const Json::Value& results = root["results"];
        if (!results.isArray() || results.empty() || !results[0].isObject()) return;
        const Json::Value& id = results[0]["result_id"];
        // The result id may come as text or as a number; both are kept as text.
        std::string text = id.isString() ? id.asString() : std::string();
        if (const auto n = jsonInteger(id)) text = std::to_string(*n);
        if (text.empty()) return;
        // Stays 0 when the document's metadata has no integer event id.
        long long eventId = 0;
        if (document.isObject() && document["metadata"].isObject())
            if (const auto n = jsonInteger(document["metadata"]["event_id"])) eventId = *n;
        std::lock_guard lock(pageMutex);
        keptPage = CustomResultsPage{raceId, 0, text, eventId};
        return;
    }
    const std::optional<long long> page = jsonInteger(root["race_custom_results_page_id"]);
    if (!page || *page <= 0) return;
    std::lock_guard lock(pageMutex);
    keptPage = CustomResultsPage{raceId, *page, "", 0};
}

// An empty result means that no error was found, which includes replies that are not a JSON
// object. An error object gives its error_msg, then its message, then a general sentence, but an
// empty object counts as no error. With error true and message "Closed" the result is "Closed";
// with error false it is empty.
std::string customReportReplyError(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return {};
    const Json::Value& error = root["error"];
    if (error.isObject()) {
        if (error["error_msg"].isString()) return error["error_msg"].asString();
        if (error["message"].isString()) return error["message"].asString();
        return error.empty() ? std::string() : "The service refused the custom results.";
    }
    if (error.isString()) return error.asString();
    if (error.isBool() && error.asBool())
        return root["message"].isString() ? root["message"].asString() : "The service refused the custom results.";
    return {};
}

// Takes the first four characters of the metadata's datetime, so "2031-05-04 09:00" gives "2031".
// They are not checked to be digits; missing or shorter text gives an empty year.
std::string customReportYear(const Json::Value& document) {
    if (!document.isObject() || !document["metadata"].isObject()) return {};
    const Json::Value& stamp = document["metadata"]["datetime"];
    if (!stamp.isString()) return {};
    const std::string text = stamp.asString();
    return text.size() >= 4 ? text.substr(0, 4) : std::string();
}

CustomReportOutcome postCustomReport(ServiceClient& client, const std::string& raceId, const std::string& file,
                                     const CustomReportPauses& pauses) {
    // The result of reading is judged by the called function, which refuses anything but a JSON
    // object.
    return postCustomReportDocument(client, raceId, readJson(file), file, pauses);
}

CustomReportOutcome postCustomReportDocument(ServiceClient& client, const std::string& raceId,
                                             const Json::Value& document, const std::string& file,
                                             const CustomReportPauses& pauses) {
    logWrite(5, QV_HERE, __LINE__,
             "Start of postCustomReport() race id " + raceId + " filename " + file);
    CustomReportOutcome out;
    const OnlineService service = client.service();
    const bool pellmark = service == OnlineService::Pellmark;
    if (!(onlineServiceInfo(service).uploads & kUploadsCustomResults)) {
        out.message = "This online service takes no custom results.";
        return out;
    }
    if (!client.signedIn()) {
        out.status = OnlineStatus::NotSignedIn;
        out.message = "Before sending a report to the web\nyou must first sign in.";
        return out;
    }
    // Outside the bearer form the race id goes into the path and body unencoded, so it must be
    // digits only; the bearer form accepts other text and encodes it below.
    if (raceId.empty() || (!pellmark && !digitsOnly(raceId))) {
        out.message = "You must select an event first";
        return out;
    }
    if (!document.isObject()) {
        // Never sent as "null": the service would take it for an empty report.
        out.message = "The custom results report \"" + file + "\" could not be read; nothing was sent.";
        logWrite(1, QV_HERE, __LINE__, out.message);
        return out;
    }
    const std::string year = customReportYear(document);
    const ServiceClient::Session session = client.session();
    ReportRequest target{client, raceId, pellmark, "", ""};
    if (pellmark) {
        target.path = "v1/events/" + percentEncode(raceId) + "/results/quoravel?";
    } else {
        target.path = "race/" + raceId + "/custom-results/?tmp_key=" + urlEncode(session.key) +
                      "&tmp_secret=" + urlEncode(session.secret) + "&format=json";
        target.formPrefix = "&race_id=" + raceId + "&year=" + urlEncode(year) + "&request=";
    }
    const Json::Value& metadata = document["metadata"];
    const Json::Value& segments = document["segments"];
    // Chunking needs exactly one segment and more rows than one chunk holds: 500 rows still go
    // whole, 501 go as a header and two chunks. Everything else is sent as it stands.
    if (!pellmark && service != OnlineService::MyLaps && metadata.isObject() && segments.isArray() &&
        segments.size() == 1 && segments[0].isObject() && segments[0]["rows"].isArray() &&
        segments[0]["rows"].size() > static_cast<Json::ArrayIndex>(kCustomReportChunkRows)) {
        out = postInChunks(target, metadata, segments[0], pauses);
    } else {
        out.status = target.send(document, out.message);
        if (out.status == OnlineStatus::Ok) out.requests = 1;
        // This pause also follows a failed request, while postInChunks returns from a failure
        // without waiting.
        pause(pauses.atEnd);
    }
    if (out.status != OnlineStatus::Ok) {
        logWrite(1, QV_HERE, __LINE__, "POST failed. Error message " + out.message);
        return out;
    }
    logWrite(3, QV_HERE, __LINE__,
             "Completed the processing of '" + file + "' for race " + raceId);
    return out;
}
