#include "online/clients/results_service_race_creation.h"

#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "online/clients/service_keys.h"

#include <memory>
#include <optional>

std::string raceRequestBody(const Json::Value& raceInfo, const std::string& raceId) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string document = Json::writeString(writer, raceInfo) + "\n";
    return (raceId.empty() ? std::string() : "race_id=" + urlEncode(raceId) + "&") + "request=" + urlEncode(document);
}

RaceCreationOutcome readRaceCreationReply(std::string_view text) {
    RaceCreationOutcome out;
    Json::Value reply;
    if (!parseJson(text, reply) || !reply.isObject()) return out;
    if (reply.isMember("error") && !reply["error"].isNull()) {
        out.shown = reply.toStyledString();
        return out;
    }
    out.ok = true;
    const Json::Value& race = reply["race"];
    const std::optional<long long> id = race.isObject() ? jsonNumber<long long>(race["race_id"]) : std::nullopt;
    if (id && *id > 0) out.raceId = std::to_string(*id);
    return out;
}

std::map<std::string, std::string> savedEventIds(const Json::Value& raceFile) {
    std::map<std::string, std::string> ids;
    if (!raceFile.isObject() || !raceFile["race"].isObject()) return ids;
    for (const Json::Value& event : raceFile["race"]["events"]) {
        const std::optional<long long> id = event.isObject() ? jsonNumber<long long>(event["event_id"]) : std::nullopt;
        if (!id || !event["name"].isString()) continue;
        ids.emplace(event["name"].asString(), std::to_string(*id));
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
