/*
 * Posts report files to Pellmark one request at a time and turns its refusals into text for the
 * user. The pairing step comes first: it yields one results race per file, and the posting step
 * refuses lists of different lengths before anything is sent. Posting then goes through the files
 * in order, and a failure ends the run while the files already taken stay counted.
 */
#include "online/uploads/pellmark_report_files.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_text.h"

#include <fstream>
#include <iterator>

namespace {

// The whole file's bytes; false when it cannot be read.
bool readBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is not an error here, so an empty file succeeds with no bytes;
    // only a failed read gives false.
    return !in.bad();
}

}  // namespace

std::string pellmarkReplyMessage(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return {};
    // "message" is tried before "error", each as a string or as an object with its own message.
    // For example, {"error":{"message":"Race closed"}} gives "Race closed".
    for (const char* name : {"message", "error"}) {
        const Json::Value& value = root[name];
        if (value.isString()) return value.asString();
        if (value.isObject() && value["message"].isString()) return value["message"].asString();
    }
    const Json::Value& errors = root["errors"];
    if (errors.isArray() && !errors.empty()) {
        const Json::Value& first = errors[0];
        if (first.isString()) return first.asString();
        if (first.isObject() && first["message"].isString()) return first["message"].asString();
    }
    return {};
}

bool pairPellmarkSubEvents(size_t files, const std::vector<int>& ids, int lastId, std::vector<int>& paired,
                           std::string& message) {
    paired.clear();
    if (ids.empty()) {
        // With 3 files, no ids and a lastId of 7, the result is 7, 7, 7.
        paired.assign(files, lastId);
        return true;
    }
    if (ids.size() == files) {
        paired = ids;
        return true;
    }
    // The output list was cleared at the start, so on this path the caller gets an empty list
    // along with the reason.
    message = "The listing wrote " + std::to_string(files) + " report files but names " + std::to_string(ids.size()) +
              " Pellmark results races; nothing was sent.";
    logWrite(1, QV_HERE, __LINE__, message);
    return false;
}

PellmarkFilesOutcome postPellmarkFiles(ServiceClient& client, const std::string& eventId, PellmarkFileKind kind,
                                       const std::vector<std::string>& files, const std::vector<int>& subEventIds) {
    constexpr const char* kMethod = "postPellmarkFiles";
    PellmarkFilesOutcome out;
    if (files.size() != subEventIds.size()) {
        out.message = "The report files and their Pellmark results races do not pair up; nothing was sent.";
        logWrite(1, kMethod, __LINE__, out.message);
        return out;
    }
    // For any other service the default outcome goes back: NotAvailable, with no message to show.
    if (client.service() != OnlineService::Pellmark) return out;
    if (!client.signedIn()) {
        out.status = OnlineStatus::NotSignedIn;
        out.message = "Before sending a report to the web\nyou must first sign in.";
        return out;
    }
    if (eventId.empty()) {
        out.message = "You must select an event first";
        return out;
    }
    const bool pdf = kind == PellmarkFileKind::Pdf;
    for (size_t i = 0; i < files.size(); ++i) {
        platform::HttpRequest request;
        if (!readBytes(files[i], request.body)) {
            out.message = "Failed to open " + files[i] + "; it was not sent.";
            logWrite(0, kMethod, __LINE__, out.message);
            return out;
        }
        // A text file ends at its first NUL byte; a PDF goes whole.
        if (!pdf) request.body.erase(std::min(request.body.find('\0'), request.body.size()));
        request.method = "POST";
        // Set because the Authorization header below holds the session key.
        request.carriesSecret = true;
        // The event id is free text and is percent-encoded to stay one path segment; the sub-event
        // is an int and needs no encoding.
        request.url = client.serviceUrl("v1/events/" + percentEncode(eventId) + "/results/races/" +
                                        std::to_string(subEventIds[i]) + (pdf ? "/files/pdf" : "/files/text"));
        request.headers = {"Authorization: Bearer " + client.session().key,
                           pdf ? "Content-Type: application/pdf" : "Content-Type: text/plain"};
        platform::HttpReply reply;
        out.status = client.request(request, reply, kMethod);
        if (out.status != OnlineStatus::Ok) {
            // The text is empty when the reply is not a JSON object or names no reason, and then
            // the message names the file instead.
            out.message = pellmarkReplyMessage(reply.body);
            if (out.message.empty()) out.message = "Pellmark did not take " + files[i] + ".";
            logWrite(1, kMethod, __LINE__, out.message);
            return out;
        }
        ++out.filesSent;
    }
    // An empty file list also ends here, as Ok with nothing sent.
    out.status = OnlineStatus::Ok;
    return out;
}
