/*
 * Splits a live results document into requests, posts them in order to the chosen race and reports
 * how many rows were accepted. A large single segment becomes a header request followed by row
 * chunks, so the order matters: the chunks are updates to what the header set up. Each reply is
 * parsed before the next request goes out, and the first failure ends the run. Pellmark takes
 * another route, where the whole document is handed to the custom report code. Callers get a row
 * count, or -1 after the user has been told why.
 */
#include "online/uploads/live_results_upload.h"

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "online/uploads/custom_report.h"
#include "online/online_race_choice.h"
#include "online/race_online_clients.h"
#include "platform/http_request.h"

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

// Segments that are not objects are skipped before "rows" is looked up, because JsonCpp raises an
// error for a member lookup on other types. A null segments value gives 0.
int rowsOf(const Json::Value& segments) {
    int rows = 0;
    for (const Json::Value& s : segments)
        if (s.isObject() && s["rows"].isArray()) rows += static_cast<int>(s["rows"].size());
    return rows;
}

// The slice [start, end) of a member array of the segment, or null when it has none.
Json::Value slice(const Json::Value& segment, const char* name, Json::ArrayIndex start, Json::ArrayIndex end) {
    const Json::Value& all = segment[name];
    if (!all.isArray()) return Json::Value();
    Json::Value out(Json::arrayValue);
    // The second bound lets an id array be shorter than the rows: with 600 ids, the slice from 500
    // to 1000 holds 100 entries.
    for (Json::ArrayIndex i = start; i < end && i < all.size(); ++i) out.append(all[i]);
    return out;
}

// These are the members liveResultsRequests cuts into chunks. A further per-row array has to be
// added both here and there, or it would go whole into the header request.
bool isRowMember(const std::string& name) {
    return name == "rows" || name == "row_registration_ids" || name == "row_unique_ids";
}

std::string yearOf(const Json::Value& metadata) {
    const Json::Value& stamp = metadata["datetime"];
    if (!stamp.isString()) return {};
    const std::string text = stamp.asString();
    return text.size() >= 4 ? text.substr(0, 4) : std::string();
}

// postLiveResults uses this to check the race id, which goes into the URL path and the form
// without encoding; an empty id fails too.
bool isDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One POST to the race's custom results with the session; the reply's body when it came.
OnlineStatus postCustomResults(ServiceClient& client, const std::string& raceId, const std::string& form,
                               std::string& body) {
    // Cleared first, so that after a failure the caller does not read the previous request's
    // reply.
    body.clear();
    if (!client.signedIn()) return OnlineStatus::NotSignedIn;
    const ServiceClient::Session session = client.session();
    platform::HttpRequest request;
    request.method = "POST";
    // Set because the URL carries the session's key and secret.
    request.carriesSecret = true;
    request.url = client.serviceUrl("race/" + raceId + "/custom-results/?tmp_key=" + urlEncode(session.key) +
                                    "&tmp_secret=" + urlEncode(session.secret) + "&format=json");
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = form;
    platform::HttpReply reply;
    const OnlineStatus sent = client.request(request, reply, "postLiveResults");
    if (sent == OnlineStatus::Ok) body = std::move(reply.body);
    return sent;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<LiveResultsRequest> liveResultsRequests(std::string_view documentText) {
    std::vector<LiveResultsRequest> out;
    Json::Value root;
    if (!parseJsonString(documentText, root) || !root.isObject()) return out;
    const Json::Value& metadata = root["metadata"];
    const Json::Value& segments = root["segments"];
    if (!metadata.isObject() || !segments.isArray()) return out;
    // Only a lone segment is ever split. Several segments give 0 here and go out as one request
    // whatever their size: three segments of 400 rows make a single request of 1200.
    const int rowCount = segments.size() == 1 && segments[0].isObject() && segments[0]["rows"].isArray()
                             ? static_cast<int>(segments[0]["rows"].size())
                             : 0;
    if (rowCount <= kResultsChunkRows) {
        out.push_back({compact(root), rowsOf(segments)});
        return out;
    }
    const Json::Value& segment = segments[0];
    // The header keeps each member of the segment except the per-row arrays, so the service gets
    // the segment's description once, before its rows.
    Json::Value header(Json::objectValue);
    for (const std::string& name : segment.getMemberNames())
        if (!isRowMember(name)) header[name] = segment[name];
    Json::Value first(Json::objectValue);
    first["metadata"] = metadata;
    first["segments"].append(header);
    // Counted as 0 rows, so accepting the header adds nothing to the total.
    out.push_back({compact(first), 0});
    // The chunks add to the results the header request left.
    Json::Value update = metadata;
    // Both flags replace whatever the document's own metadata says, but only in this copy; the
    // header request has already gone into the list with the metadata unchanged.
    update["update"] = true;
    update["clear_results"] = false;
    // With chunks of 500, 1200 rows give the ranges 0 to 500, 500 to 1000 and 1000 to 1200, so
    // four requests including the header, carrying 0, 500, 500 and 200 rows.
    for (int start = 0; start < rowCount; start += kResultsChunkRows) {
        const int end = std::min(start + kResultsChunkRows, rowCount);
        const auto a = static_cast<Json::ArrayIndex>(start), b = static_cast<Json::ArrayIndex>(end);
        Json::Value chunk(Json::objectValue);
        // The three slices use the same range, which keeps each id beside its row. An array the
        // segment does not have becomes a null member.
        chunk["rows"] = slice(segment, "rows", a, b);
        chunk["row_registration_ids"] = slice(segment, "row_registration_ids", a, b);
        chunk["row_unique_ids"] = slice(segment, "row_unique_ids", a, b);
        Json::Value document(Json::objectValue);
        document["metadata"] = update;
        document["segments"].append(chunk);
        out.push_back({compact(document), end - start});
    }
    return out;
}

LiveResultsOutcome postLiveResults(ServiceClient& client, const std::string& raceId, const std::string& documentPath,
                                   const ResultsUploadPauses& pauses) {
    LiveResultsOutcome out;
    const std::string text = fileText(documentPath);
    std::vector<LiveResultsRequest> requests = liveResultsRequests(text);
    if (requests.empty()) {
        // An unreadable document is never sent.
        out.message = "The live results document \"" + documentPath + "\" could not be read.";
        DebugLog("postLiveResults: no document in %s", documentPath.c_str());
        return out;
    }
    // Parsed a second time only for the year. The text is known to parse and to have a metadata
    // object, since the request list is not empty.
    Json::Value root;
    (void)parseJsonString(text, root);
    const std::string prefix = "&race_id=" + raceId + "&year=" + urlEncode(yearOf(root["metadata"])) + "&request=";
    // The status still has its initial NotAvailable here, so the caller sees a failure without it
    // being set.
    if (!isDecimal(raceId)) {
        out.message = "No online race is chosen.";
        return out;
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        std::string body;
        out.status = postCustomResults(client, raceId, prefix + urlEncode(requests[i].document), body);
        if (out.status != OnlineStatus::Ok) {
            // Chunks accepted earlier are not withdrawn; the message tells the user how many rows
            // had gone through.
            out.message = "The live results upload failed after " + std::to_string(out.rowsAccepted) + " rows.";
            return out;
        }
        const ResultsUploadReply reply = parseResultsUploadReply(body);
        if (!reply.accepted) {
            // The request itself succeeded, so status is Ok at this point and must be overwritten,
            // or the caller would take the refusal for a success. A refusal without a text is
            // reported as BadReply.
            out.status = reply.message.empty() ? OnlineStatus::BadReply : OnlineStatus::Refused;
            out.message = reply.message.empty() ? "The results service did not accept the live results." : reply.message;
            return out;
        }
        out.rowsAccepted += requests[i].rows;
        const bool last = i + 1 == requests.size();
        // A document sent as one request gets only the end pause. A pause of zero skips the sleep.
        const auto pause = last ? pauses.atEnd : pauses.afterChunk;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    DebugLog("postLiveResults: %d rows accepted for race %s", out.rowsAccepted, raceId.c_str());
    out.status = OnlineStatus::Ok;
    return out;
}

// The platform numbers must map to the same services as in sendLiveResults, or this would report
// on a different session from the one the upload uses.
bool liveUploadSignedIn(int platform) {
    const OnlineService service = platform == 8    ? OnlineService::Pellmark
                                  : platform == 10 ? OnlineService::RunSignUp
                                                   : OnlineService::QuoravelResults;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    return client && client->signedIn();
}

namespace {

// Pellmark takes the live document whole as the custom results of its chosen event.
int sendPellmarkLiveResults(const std::string& documentPath, const ResultsUploadPauses& pauses) {
    std::shared_ptr<ServiceClient> client = raceOnlineClient(OnlineService::Pellmark);
    if (!client || !client->signedIn()) {
        infoBox("Before sending a report to the web\nyou must first sign in.");
        return -1;
    }
    const std::vector<OnlineRace> races = readChosenRace(OnlineService::Pellmark);
    if (races.empty() || races.front().id.empty()) {
        infoBox("You must select an event first");
        return -1;
    }
    const Json::Value document = readJson(documentPath);
    // The pauses are passed by position, so the chunk pause must stay first and the end pause
    // second.
    const CustomReportOutcome out = postCustomReportDocument(*client, races.front().id, document, documentPath,
                                                             {pauses.afterChunk, pauses.atEnd});
    if (out.status != OnlineStatus::Ok) {
        infoBox("%s", out.message.c_str());
        return -1;
    }
    // The count comes from the document that was sent, not from the service's reply.
    const int rows = rowsOf(document["segments"]);
    DebugLog("sendPellmarkLiveResults: %d rows accepted for event %s", rows, races.front().id.c_str());
    return rows;
}

}  // namespace

int sendLiveResults(int platform, const std::string& documentPath, const ResultsUploadPauses& pauses) {
    if (platform == 8) return sendPellmarkLiveResults(documentPath, pauses);
    // RunSignUp is platform 10; the results service (17) speaks its requests.
    const OnlineService service = platform == 10 ? OnlineService::RunSignUp : OnlineService::QuoravelResults;
    std::shared_ptr<ServiceClient> client = raceOnlineClient(service);
    if (!client || !client->signedIn()) {
        infoBox("Before sending a report to the web\nyou must first sign in.");
        return -1;
    }
    const std::vector<OnlineRace> races = readChosenRace(service);
    if (races.empty() || races.front().id.empty()) {
        infoBox("You must select an event first");
        return -1;
    }
    const LiveResultsOutcome out = postLiveResults(*client, races.front().id, documentPath, pauses);
    // Any status but Ok becomes -1, also when some chunks were accepted before the failure.
    if (out.status != OnlineStatus::Ok) {
        infoBox("%s", out.message.c_str());
        return -1;
    }
    return out.rowsAccepted;
}
