#include "online/clients/active_works_events.h"

#include "core/dates.h"
#include "core/debug_log.h"
#include "core/json_files.h"
#include "core/json_text.h"
#include "core/settings.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_keys.h"
#include "racedb/race_files.h"

namespace {

constexpr const char* kEventsPath = "result-external-rest-api/events/";

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

// One request with the stored token; the reply's text in `body`.
OnlineStatus exchange(ServiceClient& client, const char* method, const std::string& path, const Json::Value& document,
                      std::string& body) {
    ServiceSession session;
    session.accessKey = client.session().key;
    platform::HttpRequest request;
    request.method = method;
    request.url = client.serviceUrl(path);
    request.carriesSecret = true;
    request.headers = serviceRequestHeaders(OnlineService::ActiveWorks, session);
    request.body = compact(document);
    platform::HttpReply reply;
    const OnlineStatus sent = client.request(request, reply, "createActiveWorksEvent");
    body = std::move(reply.body);
    return sent;
}

}  // namespace

Json::Value loadActiveEvent() {
    const std::string path = raceFiles().openForReading(kActiveEventFile);
    if (path.empty()) return Json::Value();
    return readJson(path);
}

bool saveActiveEvent(const Json::Value& event) {
    const std::string path = raceFiles().pathForWriting(kActiveEventFile);
    if (path.empty() || !writeJson(path, event) || !raceFiles().save(kActiveEventFile)) {
        DebugLog("saveActiveEvent: %s could not be written", kActiveEventFile);
        return false;
    }
    return true;
}

ActiveEventSettings activeEventSettingsOfRace() {
    ActiveEventSettings race{Settings.raceName,    Settings.raceCategory,      "",
                             Settings.raceTimeZone, Settings.raceCountry,      Settings.raceStateProvince,
                             Settings.raceCity,     serviceKey(kActiveApplicationIdKey)};
    const std::string iso = Settings.raceDate.empty() ? "" : toIsoDate(Settings.raceDate, Settings.dateFormat);
    if (!iso.empty() && iso != "0000-00-00") race.isoDate = iso;
    return race;
}

std::string activeExternalId(std::string_view raceName) {
    std::string id;
    for (char c : raceName)
        if (c != ' ' && c != '-') id += c;
    return id;
}

Json::Value activeEventDocument(const ActiveEventSettings& race, bool update) {
    Json::Value document(Json::objectValue);
    document["name"] = race.name;
    if (!update) {
        document["category"] = race.category;
        document["externalApplicationId"] = race.applicationId;
        document["externalId"] = activeExternalId(race.name);
    }
    document["startDate"] = race.isoDate + "T08:00:00Z";
    document["timeZone"] = race.timeZone;
    document["visibility"] = "true";
    Json::Value address(Json::objectValue);
    address["country"] = race.country;
    address["stateProvince"] = race.stateProvince;
    address["city"] = race.city;
    document["address"] = address;
    return document;
}

ActiveEventReply readActiveEventReply(std::string_view text) {
    ActiveEventReply out;
    Json::Value root;
    if (!parseJsonString(text, root) || !root.isObject()) return out;
    if (root.isMember("message")) {
        const Json::Value& message = root["message"];
        out.message = message.isString() ? message.asString() : message.toStyledString();
        out.kind = out.message == "event exists!" ? ActiveEventReply::Kind::Exists : ActiveEventReply::Kind::Refused;
        return out;
    }
    out.kind = ActiveEventReply::Kind::Event;
    out.event = std::move(root);
    return out;
}

ActiveEventOutcome createActiveWorksEvent(ServiceClient& client, const ActiveEventSettings& race,
                                          const Json::Value& saved) {
    ActiveEventOutcome out;
    if (client.service() != OnlineService::ActiveWorks) {
        out.status = OnlineStatus::NotAvailable;
        return out;
    }
    if (race.applicationId.empty()) {
        out.status = OnlineStatus::KeyMissing;
        return out;
    }
    std::string body;
    out.status = exchange(client, "POST", kEventsPath, activeEventDocument(race, false), body);
    if (out.status != OnlineStatus::Ok && out.status != OnlineStatus::Refused) return out;
    ActiveEventReply reply = readActiveEventReply(body);
    // The service says "event exists!" (or why it refuses) with an error status; a refused
    // answer that is no message replaces nothing.
    if (out.status == OnlineStatus::Refused && reply.kind != ActiveEventReply::Kind::Exists &&
        reply.kind != ActiveEventReply::Kind::Refused)
        return out;
    if (reply.kind == ActiveEventReply::Kind::Exists) {
        out.boxes.push_back("Event exists!");
        const Json::Value& id = saved.isObject() ? saved["externalId"] : Json::Value::nullSingleton();
        const std::string externalId = id.isString() ? id.asString() : id.isIntegral() ? id.asString() : "";
        if (externalId.empty()) {
            out.boxes.push_back(reply.message);
            out.status = OnlineStatus::Refused;
            return out;
        }
        const std::string path = std::string(kEventsPath) + percentEncode(externalId) +
                                 "/?externalApplicationId=" + percentEncode(race.applicationId);
        out.status = exchange(client, "PUT", path, activeEventDocument(race, true), body);
        if (out.status != OnlineStatus::Ok) return out;
        // The answer to the change is the new record, whatever it says; one that cannot be
        // read replaces nothing.
        Json::Value root;
        reply = ActiveEventReply{};
        if (parseJsonString(body, root) && root.isObject()) {
            reply.kind = ActiveEventReply::Kind::Event;
            reply.event = std::move(root);
        }
    }
    switch (reply.kind) {
    case ActiveEventReply::Kind::Event:
        out.event = std::move(reply.event);
        out.boxes.push_back(out.event.toStyledString());
        out.status = OnlineStatus::Ok;
        return out;
    case ActiveEventReply::Kind::Refused:
        out.boxes.push_back(reply.message);
        out.status = OnlineStatus::Refused;
        return out;
    default:
        DebugLog("createActiveWorksEvent: the reply could not be read");
        out.status = OnlineStatus::BadReply;
        return out;
    }
}

std::string activeEventPage(const Json::Value& saved, const Json::Value& chosenRace, const std::string& site) {
    if (saved.isObject() && saved["url"].isString() && !saved["url"].asString().empty()) return saved["url"].asString();
    if (!chosenRace.isObject() || !chosenRace["eventName"].isString()) return "";
    const std::string name = activeExternalId(chosenRace["eventName"].asString());
    if (name.empty() || site.empty()) return "";
    return site + "events/" + percentEncode(name);
}
