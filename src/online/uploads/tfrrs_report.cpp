/*
 * Wraps a meet document in the session's credentials, posts it to TFRRS and turns the answer into
 * a status and a text to show. postTfrrsReport reads the file and passes it to postTfrrsMeet,
 * which makes its checks before anything is sent. The reply body is then used three times: kept as
 * a file, made readable by tfrrsReplyText and judged by tfrrsReplyAccepted, which can turn an Ok
 * exchange into Refused.
 */
#include "online/uploads/tfrrs_report.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/json_files.h"
#include "core/json_text.h"
#include "core/version.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_credentials.h"
#include "racedb/race_files.h"

#include <fstream>

namespace {

constexpr const char* kReplyFile = "tfrrs_response.txt";

// The escapes backslash-backslash, backslash-n and backslash-t of a styled text resolved.
std::string unescapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Pairs are taken from left to right, so an escaped backslash uses up both its characters:
        // two backslashes and an n give one backslash and an n, not a line break. Other escapes,
        // and a backslash at the very end, stay as they are.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '\\' || next == 'n' || next == 't') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void keepReply(const std::string& reply) {
    const std::string path = raceFiles().pathForWriting(kReplyFile);
    if (path.empty()) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << reply;
    // Closed before the test, since buffered text may fail to reach the disk only at this point;
    // save then finds a finished file.
    out.close();
    if (!out || !raceFiles().save(kReplyFile)) logWrite(1, QV_HERE, __LINE__, std::string("Cannot write ") + kReplyFile);
}

}  // namespace

Json::Value tfrrsSubmission(const std::string& clientKey, const std::string& sessionId, const std::string& version,
                            const Json::Value& meet) {
    Json::Value document(Json::objectValue);
    Json::Value& credentials = document["Credentials"];
    credentials["client_key"] = clientKey;
    credentials["session_id"] = sessionId;
    credentials["vendor"] = tfrrsVendorName;
    credentials["version"] = version;
    document["meet"] = meet;
    return document;
}

std::string tfrrsVersionWord(const std::string& versionText) {
    constexpr std::string_view kPrefix = "Version ";
    if (!versionText.starts_with(kPrefix)) return "8";
    std::string word = versionText.substr(kPrefix.size());
    // "Version 8.1 beta" gives "8.1"; a text without the prefix, or with nothing after it, gives
    // "8".
    word = word.substr(0, word.find_first_of(" \t\r\n"));
    if (word.empty()) return "8";
    return word.substr(0, 19);
}

std::string tfrrsReplyText(std::string_view reply) {
    Json::Value root;
    if (parseJsonString(reply, root) && !root.isNull()) return unescapeText(root.toStyledString());
    std::string out;
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find('\n', start);
        // A last line without a line feed still counts: "a", LF, "b" becomes "a", CR LF, "b", CR
        // LF. An empty reply gives an empty text, which postTfrrsMeet relies on for its own
        // message.
        if (end == std::string_view::npos) end = reply.size();
        std::string_view line = reply.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.append(line);
        out += "\r\n";
        start = end + 1;
    }
    return out;
}

bool tfrrsReplyAccepted(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return false;
    const Json::Value& error = root["error"];
    // A missing "error" reads as null and accepts, as do false and an empty string; a number,
    // array or object there refuses.
    if (error.isNull()) return true;
    if (error.isBool()) return !error.asBool();
    if (error.isString()) return error.asString().empty();
    return false;
}

TfrrsReportOutcome postTfrrsReport(ServiceClient& client, const std::string& meetFile) {
    return postTfrrsMeet(client, readJson(meetFile), meetFile);
}

TfrrsReportOutcome postTfrrsMeet(ServiceClient& client, const Json::Value& meet, const std::string& meetFile) {
    const char* const kMethod = QV_HERE;
    TfrrsReportOutcome out;
    // A client of another service gets the default NotAvailable and no text.
    if (client.service() != OnlineService::Tfrrs) return out;
    if (!client.signedIn()) {
        out.status = OnlineStatus::NotSignedIn;
        out.text = "Before sending a report to the web\nyou must first sign in.";
        return out;
    }
    if (!meet.isObject()) {
        // Never sent as "meet": null.
        out.text = "The meet results \"" + meetFile + "\" could not be read; nothing was sent.";
        logWrite(1, kMethod, __LINE__, out.text);
        return out;
    }
    const ServiceClient::Session session = client.session();
    platform::HttpRequest request;
    request.method = "POST";
    request.carriesSecret = true;
    request.url = client.serviceUrl("submit_xc_results");
    request.headers = {"Content-Type: application/json; charset=UTF-8"};
    request.body =
        compactJsonText(tfrrsSubmission(session.key, session.secret, tfrrsVersionWord(getVersionString()), meet)) +
        "\n";
    platform::HttpReply reply;
    out.status = client.request(request, reply, kMethod);
    // Kept before it is judged, so a refusal can be read later too; each attempt replaces the
    // reply before it.
    keepReply(reply.body);
    out.text = tfrrsReplyText(reply.body);
    if (out.status == OnlineStatus::Ok && !tfrrsReplyAccepted(reply.body)) out.status = OnlineStatus::Refused;
    if (out.status != OnlineStatus::Ok) {
        logWrite(1, kMethod, __LINE__, "The TFRRS submission was not taken");
        if (out.text.empty()) out.text = "The meet results could not be sent to TFRRS.";
    }
    return out;
}
