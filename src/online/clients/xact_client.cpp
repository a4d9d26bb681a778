/*
 * Carries out the Xact service's JSON-RPC calls: sign-in and logout, event listings, entrant
 * downloads and uploads, and times. signIn puts the session id in accessKey_, and sessionParams
 * copies it into the parameters of the later requests. Those go through callShown, which reports a
 * failure and marks the client logged out, to call, which does the exchange; signIn and logout use
 * call directly. The event id and version mark sent with some requests come from selectEvent or
 * loadEvent and from readVersion or setVersionMark, so these must run first.
 */
#include "online/clients/xact_client.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/text_files.h"
#include "online/clients/online_config_files.h"
#include "online/downloads/participant_json.h"
#include "online/clients/service_keys.h"
#include "online/clients/xact_replies.h"
#include "racedb/race_files.h"

#include <cstdio>
#include <mutex>

namespace {

// Guards only the shared pointer, not the client it points to; the client has its own locks.
std::mutex sharedMutex;
// One flag per thread, so a quiet sync does not silence the boxes of a command running on another
// thread.
thread_local bool quietThread = false;

// A box, or a trace line on a quiet thread.
void tell(const std::string& text) {
    if (quietThread) DebugLog("XactClient: %s", text.c_str());
    else infoBox("%s", text.c_str());
}
std::shared_ptr<XactClient> shared;


}  // namespace

XactClient::XactClient(ServiceSettings settings) : ServiceClient(OnlineService::Xact, std::move(settings)) {
    // Read once, here. A changed configuration takes effect only in a client made after
    // dropXactClient.
    endpoint_ = configuredEndpoint();
}

std::string XactClient::configuredEndpoint() {
    // The leading :: is needed: without it the name would find this member, which takes no
    // arguments.
    return ::configuredEndpoint(kXactConfigFile, loadServiceSettings(OnlineService::Xact, false).baseUrl);
}

OnlineStatus XactClient::call(const std::string& method, const Json::Value& params, Json::Value& result,
                              std::string& error) {
    // Held from the counting of the id until the reply is sorted, so a second thread waits for the
    // whole exchange. The mutex is not recursive: nothing called from here may come back to call.
    std::lock_guard calling(callMutex_);
    Json::Value envelope(Json::objectValue);
    envelope["jsonrpc"] = "2.0";
    envelope["id"] = ++requestId_;
    envelope["method"] = method;
    envelope["params"] = params;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers.push_back("Content-Type: application/json; charset=UTF-8");
    request.body = compactXactJson(envelope);
    // The body holds the session id, or the password of a sign-in.
    request.carriesSecret = true;
    platform::HttpReply reply;
    // Both outputs are emptied before sending, so a failed call leaves no result or error of an
    // earlier one.
    result = Json::Value();
    error.clear();
    const OnlineStatus sent = send(request, reply, QV_HERE);
    // Refused goes on to the reading of the body, since a reply with a failing HTTP code may still
    // hold a JSON-RPC error that says more than the code.
    if (sent != OnlineStatus::Ok && sent != OnlineStatus::Refused) {
        error = "SendRequestStrings problem";
        return sent;
    }
    const XactReply read = readXactReply(reply.body);
    switch (read.kind) {
    case XactReply::Kind::Result:
        // A well-formed body without an error does not outweigh a failing HTTP code: with code 500
        // the caller gets Refused and "HTTP 500", and the result stays null.
        if (sent != OnlineStatus::Ok) {
            error = "HTTP " + std::to_string(reply.code);
            return OnlineStatus::Refused;
        }
        result = read.result;
        return OnlineStatus::Ok;
    case XactReply::Kind::Error: error = read.error; return OnlineStatus::Refused;
    case XactReply::Kind::NotJson: break;
    }
    DebugLog("XactClient::call: %s: a reply that is not JSON (HTTP %ld)", method.c_str(), reply.code);
    // Only the first 300 bytes are told, as the body may be a whole web page.
    tell("Non JSON response received from server: " + reply.body.substr(0, 300));
    error = "invalid, non JSON, response received from server";
    return OnlineStatus::BadReply;
}

bool XactClient::callShown(const char* method, const char* what, const Json::Value& params, Json::Value& result) {
    std::string error;
    if (call(method, params, result, error) == OnlineStatus::Ok) return true;
    tell(std::string(what) + ": " + error);
    // Any failure counts, a lost connection as well as a refusal. Only the flag changes;
    // accessKey_ keeps the old session id.
    loggedIn_ = false;
    return false;
}

Json::Value XactClient::sessionParams() const {
    Json::Value params(Json::objectValue);
    // The lock ends with this method, so mutex_ is not held while call waits for the network.
    std::lock_guard lock(mutex_);
    params["session_id"] = accessKey_;
    return params;
}

OnlineStatus XactClient::signIn(const std::string& login, const std::string& password, bool quiet,
                                const std::atomic<bool>* cancelled) {
    const std::string token = serviceKey("Xact application token");
    if (token.empty()) {
        reportMissingKey("Xact application token");
        return OnlineStatus::KeyMissing;
    }
    Json::Value params(Json::objectValue);
    // An explicit null, as there is no session yet.
    params["session_id"] = Json::Value();
    params["app_token"] = token;
    params["username"] = login;
    params["password"] = password;
    Json::Value result;
    std::string error;
    const OnlineStatus status = call("session.login", params, result, error);
    // A sign-in stopped while it waited keeps and tells nothing.
    if (cancelled && *cancelled) {
        DebugLog("XactClient::signIn: the sign-in was cancelled");
        return OnlineStatus::Cancelled;
    }
    if (status != OnlineStatus::Ok || !result.isString() || result.asString().empty()) {
        tell("Error logging in: " + (error.empty() ? std::string("no session") : error));
        loggedIn_ = false;
        // A call that went well but brought no usable session text is BadReply, told as "no
        // session". Every failed call, a network failure included, becomes SignInRefused.
        return status == OnlineStatus::Ok ? OnlineStatus::BadReply : OnlineStatus::SignInRefused;
    }
    {
        // The id and its time change under one lock, so a reader holding mutex_ sees a matching
        // pair.
        std::lock_guard lock(mutex_);
        accessKey_ = result.asString();
        loginTime_ = std::chrono::system_clock::now();
    }
    loggedIn_ = true;
    DebugLog("XactClient::signIn: signed in");
    if (!quiet) infoBox("Logged into Xact as %s.", login.c_str());
    return OnlineStatus::Ok;
}

void XactClient::logout() {
    Json::Value result;
    std::string error;
    if (call("session.logout", sessionParams(), result, error) != OnlineStatus::Ok) {
        infoBox("Error logging out: %s", error.c_str());
    } else {
        // The result's type is not fixed, so each kind is judged by whether it holds something:
        // true, 1 or "ok" count as success, while false, 0, "" and null give "Logout problem!".
        const bool ok = result.isBool()     ? result.asBool()
                        : result.isNumeric() ? jsonNumber<double>(result).value_or(0) != 0
                        : result.isString()  ? !result.asString().empty()
                                             : (result.isArray() || result.isObject()) && !result.empty();
        infoBox(ok ? "Logout successful" : "Logout problem!");
    }
    // Reached after a failed call too, so the session id is forgotten here whatever the service
    // answered.
    loggedIn_ = false;
    std::lock_guard lock(mutex_);
    accessKey_.clear();
}

// Takes the parameters by value because it adds one of its own. A successful reply that is not an
// array also gives an empty array, but without a message and without logging out.
Json::Value XactClient::listing(const char* method, const char* what, Json::Value params) {
    params["list_deleted"] = false;
    Json::Value result;
    if (!callShown(method, what, params, result) || !result.isArray()) return Json::Value(Json::arrayValue);
    return result;
}

Json::Value XactClient::metaEvents() {
    Json::Value params = sessionParams();
    params["filter"] = "";
    // One request for 30 rows from the start; no further page is asked for.
    params["max_rows"] = 30;
    params["offset"] = 0;
    return listing("metaevent.listing", "Error getting listing", params);
}

Json::Value XactClient::events(long long metaEventId) {
    Json::Value params = sessionParams();
    params["metaevent_id"] = static_cast<Json::Int64>(metaEventId);
    params["filter"] = "";
    params["max_rows"] = 30;
    params["offset"] = 0;
    return listing("event.listing", "Error in event.listing", params);
}

Json::Value XactClient::subevents() {
    Json::Value params = sessionParams();
    // Zero is sent when no event with a readable id has been selected or loaded.
    params["event_id"] = static_cast<Json::Int64>(eventId_);
    return listing("subevent.listing", "Error in subevent.listing", params);
}

Json::Value XactClient::waves(long long subeventId) {
    Json::Value params = sessionParams();
    params["subevent_id"] = static_cast<Json::Int64>(subeventId);
    return listing("wave.listing", "Error in wave.listing", params);
}

Json::Value XactClient::categories(long long subeventId) {
    Json::Value params = sessionParams();
    params["subevent_id"] = static_cast<Json::Int64>(subeventId);
    return listing("category.listing", "Error in category.listing", params);
}

Json::Value XactClient::splits(long long subeventId) {
    Json::Value params = sessionParams();
    params["subevent_id"] = static_cast<Json::Int64>(subeventId);
    return listing("split.listing", "Error in split.listing", params);
}

Json::Value XactClient::prepareRetrieve() {
    Json::Value params = sessionParams();
    params["event_id"] = static_cast<Json::Int64>(eventId_);
    params["version_id"] = version_;
    Json::Value result;
    // The null returned here is what readXactPrepare rejects, as it is not an object.
    if (!callShown("entrant.prepare_retrieve", "Error in entrant.prepare_retrieve", params, result)) return {};
    return result;
}

bool XactClient::retrieveEntrants(const std::string& token, int rowsPerChunk, int chunkIndex, Json::Value& rows) {
    Json::Value params = sessionParams();
    params["token"] = token;
    params["max_rows"] = rowsPerChunk;
    // Chunks count from 0: with 500 rows per chunk, chunk 3 starts at 1500. The cast comes before
    // the multiplication, so the product is made in 64 bits and large offsets do not overflow an
    // int.
    params["offset"] = static_cast<Json::Int64>(rowsPerChunk) * chunkIndex;
    return callShown("entrant.retrieve", "Error in entrant.retrieve", params, rows);
}

// The caller's two values must belong to the selected event, as the event id and version mark are
// added from the client.
bool XactClient::upsertEntrants(const Json::Value& fieldInfo, const Json::Value& entrantData, Json::Value& reply) {
    Json::Value params = sessionParams();
    params["event_id"] = static_cast<Json::Int64>(eventId_);
    params["version_id"] = version_;
    params["fieldinfo"] = fieldInfo;
    params["entrantdata"] = entrantData;
    return callShown("entrant.upsert", "Error in entrant.upsert", params, reply);
}

bool XactClient::upsertTimes(int timeType, const Json::Value& splitIds, const Json::Value& entrantTimes,
                             const std::string& subeventMapping) {
    Json::Value params = sessionParams();
    params["event_id"] = static_cast<Json::Int64>(eventId_);
    params["time_type"] = timeType;
    params["split_ids"] = splitIds;
    params["entrant_times"] = entrantTimes;
    params["lock_times"] = false;
    params["trigger_alerts"] = false;
    params["use_mapping_ids"] = true;
    params["subevent_mapping"] = subeventMapping;
    Json::Value result;
    return callShown("scoring.upsert_times", "Error in scoring.upsert_times", params, result);
}

// Changes only the memory; saveEvent has to follow for the race folder to keep the choice.
void XactClient::selectEvent(const Json::Value& event, const Json::Value& subevents) {
    selected_ = Json::Value(Json::objectValue);
    selected_["event"] = event;
    selected_["subevents"] = subevents;
    // An event that is not an object, or has no integer id, leaves the event id at 0.
    const std::optional<long long> id = event.isObject() ? jsonInteger(event["id"]) : std::nullopt;
    eventId_ = id.value_or(0);
}

void XactClient::loadEvent() {
    // Reset before reading, so a missing or unreadable file does not leave the event of another
    // race selected.
    selected_ = Json::Value();
    eventId_ = 0;
    const std::string path = raceFiles().openForReading(kXactEventFile);
    if (path.empty()) return;
    Json::Value record;
    const std::optional<std::string> text = readWholeFile(path);
    if (!text || !parseJson(*text, record) || !record.isObject()) return;
    // Copied before the lookup below, because JsonCpp's operator[] on a non-const object adds a
    // null member for a missing key.
    selected_ = record;
    eventId_ = jsonInteger(record["event"].isObject() ? record["event"]["id"] : Json::Value()).value_or(0);
}

// With nothing selected this writes "null", which loadEvent reads back as no event since it is not
// an object.
bool XactClient::saveEvent() const { return writeRaceText(kXactEventFile, compactXactJson(selected_)); }

void XactClient::readVersion() {
    // Zeroed first, so the file created below holds "last_version=0" and a failed read leaves 0.
    version_ = 0;
    const std::string path = raceFiles().openForReading(kXactVersionFile);
    if (path.empty()) {
        if (!saveVersion()) DebugLog("XactClient::readVersion: %s could not be written", kXactVersionFile);
        return;
    }
    const std::string text = readFileToString(path);
    int mark = 0;
    // Text after the number is ignored: "last_version=42\r\n" gives 42. A file that does not match
    // is left as it is.
    if (std::sscanf(text.c_str(), "last_version=%d", &mark) != 1) {
        infoBox("Problem reading file %s", kXactVersionFile);
        return;
    }
    version_ = mark;
}

bool XactClient::saveVersion() const {
    return writeRaceText(kXactVersionFile, "last_version=" + std::to_string(version_) + "\r\n");
}

// The flag is not a count, so scopes must not be nested on a thread: the end of the inner one
// would bring the boxes back. A scope must also end on the thread that began it.
XactQuietScope::XactQuietScope() { quietThread = true; }
XactQuietScope::~XactQuietScope() { quietThread = false; }

std::shared_ptr<XactClient> xactClient() {
    // The pointer is copied under the lock, so the caller's copy keeps the client alive after a
    // drop.
    std::lock_guard lock(sharedMutex);
    return shared;
}

std::shared_ptr<XactClient> makeXactClient() {
    std::lock_guard lock(sharedMutex);
    // The test and the making share one lock, so two threads cannot each make a client.
    if (!shared) shared = std::make_shared<XactClient>(loadServiceSettings(OnlineService::Xact, false));
    return shared;
}

// The next makeXactClient starts afresh: signed out, no event, version mark 0 and request ids from
// 1.
void dropXactClient() {
    std::lock_guard lock(sharedMutex);
    shared.reset();
}
