#include "online/results_service_race_creation.h"

#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "online/service_keys.h"

#include <memory>

std::string raceRequestBody(const Json::Value& raceInfo, const std::string& raceId) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string document = Json::writeString(writer, raceInfo) + "\n";
    return (raceId.empty() ? std::string() : "race_id=" + urlEncode(raceId) + "&") + "request=" + urlEncode(document);
}

RaceCreationOutcome readRaceCreationReply(std::string_view text) {
    RaceCreationOutcome out;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value reply;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &reply, &errors) || !reply.isObject()) return out;
    if (reply.isMember("error") && !reply["error"].isNull()) {
        out.shown = reply.toStyledString();
        return out;
    }
    out.ok = true;
    const Json::Value& race = reply["race"];
    if (race.isObject() && race["race_id"].isIntegral() && race["race_id"].asLargestInt() > 0)
        out.raceId = std::to_string(race["race_id"].asLargestInt());
    return out;
}

std::map<std::string, std::string> savedEventIds(const Json::Value& raceFile) {
    std::map<std::string, std::string> ids;
    if (!raceFile.isObject() || !raceFile["race"].isObject()) return ids;
    for (const Json::Value& event : raceFile["race"]["events"]) {
        if (!event.isObject() || !event["name"].isString() || !event["event_id"].isIntegral()) continue;
        ids.emplace(event["name"].asString(), std::to_string(event["event_id"].asLargestInt()));
    }
    return ids;
}

RaceCreationOutcome postRace(ServiceClient& client, Json::Value raceInfo, const std::string& raceId,
                             const std::map<std::string, std::string>& eventIds, bool testSite) {
    const std::string signature = runSignUpSignature(testSite);
    if (signature.empty()) {
        infoBox("This installation has no RunSignUp API key.\nNothing was sent.");
        return {};
    }
    if (!raceId.empty())
        for (Json::Value& event : raceInfo["events"]) {
            if (!event.isObject() || !event["name"].isString()) continue;
            if (auto id = eventIds.find(event["name"].asString()); id != eventIds.end()) event["event_id"] = id->second;
        }
    const ServiceClient::Session session = client.session();
    platform::HttpRequest request;
    request.carriesSecret = true;
    request.method = "POST";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.url = client.serviceUrl("race/?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" +
                                    urlEncode(session.secret) + "&format=json&request_format=json" +
                                    "&protected_api_signature=" + urlEncode(signature));
    request.body = raceRequestBody(raceInfo, raceId);
    platform::HttpReply reply;
    if (client.request(request, reply, "postRace") != OnlineStatus::Ok) return {};
    return readRaceCreationReply(reply.body);
}
