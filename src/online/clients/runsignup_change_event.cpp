#include "online/clients/runsignup_change_event.h"

#include "core/debug_log.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/secret_scrub.h"
#include "core/url_encoding.h"
#include "core/version.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr const char* kProblem = "Problem changing event";

bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// An id as a JSON number, as the service's examples send it; text when it is no number.
Json::Value idValue(const std::string& id) {
    unsigned long long number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size() || id.empty()) return Json::Value(id);
    return Json::Value(static_cast<Json::UInt64>(number));
}

}  // namespace

std::optional<RunSignUpSession>& sharedRunSignUpSession() {
    static std::optional<RunSignUpSession> session;
    return session;
}

platform::HttpRequest changeEventRequest(const RunSignUpSession& session, const std::string& raceId,
                                         const std::string& registrationId, const std::string& newEventId) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = session.baseUrl + "race/" + raceId +
                  "/switch-participant-events?tmp_key=" + urlEncode(session.tmpKey) +
                  "&tmp_secret=" + urlEncode(session.tmpSecret) + "&format=json";
    request.headers = {"User-Agent: Quoravel/" + getVersionString(), "Content-Type: application/x-www-form-urlencoded"};
    // The key and secret go over https, or plain http to this machine only.
    request.carriesSecret = true;
    request.caFile = session.caFile;
    // As RunSignUp documents "Switch Participant Events": the race id as a POST value and the
    // request as JSON, {"registrations": [{"registration_id", "new_event_id"}]}.
    Json::Value switched(Json::objectValue);
    switched["registration_id"] = idValue(registrationId);
    switched["new_event_id"] = idValue(newEventId);
    Json::Value document(Json::objectValue);
    document["registrations"].append(switched);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    request.body =
        "race_id=" + raceId + "&request_format=json&request=" + urlEncode(Json::writeString(writer, document));
    return request;
}

std::optional<long long> changeEventReplyId(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root) || !root.isObject()) return std::nullopt;
    const Json::Value& participants = root["participants"];
    if (!participants.isArray() || participants.empty() || !participants[0].isObject()) return std::nullopt;
    const Json::Value& id = participants[0]["registration_id"];
    return jsonNumber<long long>(id);
}

std::optional<std::string> changeRunSignUpEvent(const RunSignUpSession& session, const std::string& raceId,
                                                const std::string& registrationId, const std::string& newEventId) {
    // The ids go into the request as they are: only numbers may.
    if (!isDecimal(raceId) || !isDecimal(registrationId) || !isDecimal(newEventId)) {
        DebugLog("changeRunSignUpEvent: an id is not a number");
        infoBox("%s", kProblem);
        return std::nullopt;
    }
    const platform::HttpRequest request = changeEventRequest(session, raceId, registrationId, newEventId);
    rememberRequestSecrets(request.url, request.body, request.headers);
    const platform::HttpReply reply = platform::sendHttpRequest(request);
    std::optional<long long> id;
    if (reply.accepted()) id = changeEventReplyId(reply.body);
    else DebugLog("changeRunSignUpEvent: HTTP %ld %s", reply.code, reply.error.c_str());
    if (!id) {
        infoBox("%s", kProblem);
        return std::nullopt;
    }
    return std::to_string(*id);
}
