/*
 * Creates or updates the race's event at the Active service and keeps the service's answer in the
 * race folder. The settings become a JSON document, eventRequest sends it and parses the reply,
 * and createActiveWorksEvent decides by the content of that reply. The saved record feeds back
 * twice: its externalId addresses a later update, and its url is the page to open. Functions that
 * read JSON return a null value on failure, so callers test isObject before they use members.
 */
#include "online/active_events.h"

#include "core/dates.h"
#include "core/url_encoding.h"
#include "core/debug_log.h"
#include "core/fixed_text.h"
#include "core/json_files.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "online/race_lists.h"
#include "online/service_keys.h"
#include "racedb/race_files.h"

namespace {

// The empty indentation puts the whole document on one line, closed by a line feed.
std::string compactText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

Json::Value address() {
    Json::Value a(Json::objectValue);
    a["country"] = Settings.raceCountry;
    a["stateProvince"] = Settings.raceStateProvince;
    a["city"] = Settings.raceCity;
    return a;
}

// The time of day is fixed at 08:00 UTC whatever the race's time zone is; the zone travels as a
// separate member.
std::string startDate() { return toIsoDate(Settings.raceDate, Settings.dateFormat) + "T08:00:00Z"; }

// A message that is an object or array is shown as formatted JSON, because asString would throw on
// it.
std::string messageText(const Json::Value& message) {
    return message.isString() ? message.asString() : message.toStyledString();
}

// One request through the Active client; the reply parsed (null when it is no JSON).
Json::Value eventRequest(ServiceClient& client, const char* method, const std::string& path,
                         const Json::Value& document) {
    platform::HttpRequest request;
    request.method = method;
    request.url = client.serviceUrl(path);
    ServiceSession session;
    session.accessKey = client.session().key;
    request.headers = serviceRequestHeaders(OnlineService::ActiveWorks, session);
    // The headers are built from the session's access key, hence the mark on the request.
    request.carriesSecret = true;
    request.body = compactText(document);
    platform::HttpReply reply;
    (void)client.request(request, reply, "createActiveWorksEvent");
    Json::Value parsed;
    // The result of the request call is discarded, so the body alone decides. An error reply with
    // a JSON body therefore still reaches the caller, who needs its "message" member.
    if (!parseJsonString(reply.body, parsed)) return Json::Value();
    return parsed;
}

}  // namespace

Json::Value loadActiveEvent() {
    const std::string path = raceFiles().openForReading(kActiveEventFile);
    if (path.empty()) return Json::Value();
    return readJson(path);
}

bool saveActiveEvent(const Json::Value& event) {
    const std::string path = raceFiles().pathForWriting(kActiveEventFile);
    // The steps depend on each other and stop at the first failure: get the path, write the file
    // there, then have raceFiles save it.
    if (path.empty() || !writeJson(path, event) || !raceFiles().save(kActiveEventFile)) {
        DebugLog("saveActiveEvent: %s could not be written", kActiveEventFile);
        return false;
    }
    return true;
}

Json::Value activeEventDocument(const std::string& applicationId) {
    Json::Value doc(Json::objectValue);
    doc["name"] = Settings.raceName;
    doc["category"] = Settings.raceCategory;
    doc["externalApplicationId"] = applicationId;
    // The id is derived from the race name on a copy, so the setting itself stays unchanged.
    // activeResultsPage applies the same helper to the name it puts into an address.
    std::string externalId = Settings.raceName;
    stripBlanksAndDashes(externalId);
    doc["externalId"] = externalId;
    doc["startDate"] = startDate();
    doc["timeZone"] = Settings.raceTimeZone;
    // This is sent as the string "true", not as a JSON boolean.
    doc["visibility"] = "true";
    doc["address"] = address();
    return doc;
}

// The update leaves out category, externalApplicationId and externalId; the last two go into the
// request's address instead.
Json::Value activeEventUpdateDocument() {
    Json::Value doc(Json::objectValue);
    doc["name"] = Settings.raceName;
    doc["startDate"] = startDate();
    doc["timeZone"] = Settings.raceTimeZone;
    doc["visibility"] = "true";
    doc["address"] = address();
    return doc;
}

bool createActiveWorksEvent(ServiceClient& client) {
    // A client of another service is turned away without a box, unlike the failures below.
    if (client.service() != OnlineService::ActiveWorks) return false;
    if (Settings.raceName.empty()) {
        infoBox("Event name is required");
        return false;
    }
    const std::string applicationId = serviceKey(kActiveApplicationIdKey);
    if (applicationId.empty()) {
        reportMissingKey(kActiveApplicationIdKey);
        return false;
    }
    const std::string path = "result-external-rest-api/events/";
    Json::Value reply = eventRequest(client, "POST", path, activeEventDocument(applicationId));
    // A "message" member in the reply to the POST means that no event was created. Only the exact
    // text "event exists!" leads on to the update; any other is shown and ends the attempt.
    if (reply.isObject() && reply.isMember("message")) {
        const std::string message = messageText(reply["message"]);
        if (message != "event exists!") {
            infoBox("%s", message.c_str());
            return false;
        }
        infoBox("Event exists!");
        // The update needs the id from the record saved earlier; it is not recomputed from the
        // settings. Without that record the service's message is shown and nothing is sent.
        const Json::Value saved = loadActiveEvent();
        if (!saved.isObject() || !saved.isMember("externalId")) {
            infoBox("%s", message.c_str());
            return false;
        }
        const std::string id = messageText(saved["externalId"]);
        // With the id "SpringRun" and the application id "app1" the path becomes
        // "result-external-rest-api/events/SpringRun/?externalApplicationId=app1".
        reply = eventRequest(client, "PUT", path + urlEncode(id) + "/?externalApplicationId=" + urlEncode(applicationId),
                             activeEventUpdateDocument());
    }
    // A reply that is no event record never replaces the saved one.
    if (!reply.isObject()) {
        // A reply that could not be parsed arrives here as null, from the POST or the PUT alike,
        // and the function returns before the save.
        infoBox("An error has occurred while processing your request. Please try again.\nIf the problem persists, "
                "please contact support.");
        return false;
    }
    infoBox("%s", reply.toStyledString().c_str());
    if (!saveActiveEvent(reply)) {
        infoBox("The Active event could not be saved in %s", kActiveEventFile);
        return false;
    }
    return true;
}

std::string activeResultsPage() {
    const Json::Value event = loadActiveEvent();
    // The record is const, so looking up a missing "url" yields null and adds no member.
    if (event.isObject() && event["url"].isString() && !event["url"].asString().empty()) return event["url"].asString();
    // This is a different file from kActiveEventFile: it describes the chosen Active race and
    // supplies only the name for the address.
    const std::string path = raceFiles().openForReading("ActiveWorksRace.txt");
    if (path.empty()) return "";
    const Json::Value race = readJson(path);
    if (!race.isObject() || !race["eventName"].isString()) return "";
    std::string name = race["eventName"].asString();
    stripBlanksAndDashes(name);
    return kActiveEventPages + urlEncode(name);
}
