/*
 * Works out which race is chosen from the race file and makes two calls on the service for it: one
 * fetches the result credits as readable text, the other switches result notifications on or off.
 * Both calls refuse to start unless the client is signed in, then take the session from the client
 * and put it into the query. Failures in reading come back as nullopt, failures in calling as a
 * status.
 */
#include "online/clients/results_service_account.h"

#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/url_encoding.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

constexpr const char* kRaceFile = "RunSignUpRace.txt";

std::optional<Json::Value> parseObject(std::string_view text) {
    Json::Value value;
    if (!parseJson(text, value) || !value.isObject()) return std::nullopt;
    return value;
}

std::optional<ChosenRace> raceOf(const Json::Value& file) {
    if (!file.isObject() || !file["race"].isObject()) return std::nullopt;
    const Json::Value& race = file["race"];
    const std::optional<long long> id = jsonNumber<long long>(race["race_id"]);
    // Only a positive number counts as an id, so ChosenRace.id holds nothing but digits and can be
    // put into a path unencoded. A name that is not a string becomes empty and does not reject the
    // race.
    if (!id || *id <= 0) return std::nullopt;
    return ChosenRace{std::to_string(*id), race["name"].isString() ? race["name"].asString() : ""};
}

// The service's path with the session in the query and the reply format.
std::string sessionPath(const ServiceClient& client, const std::string& path) {
    // One copy of the session supplies both the key and the secret. The path must not have a query
    // yet, since "?" is added here.
    const ServiceClient::Session session = client.session();
    return path + "?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret) + "&format=json";
}

}  // namespace

std::optional<std::string> resultsWebRoot(const std::string& apiAddress) {
    std::string lower = apiAddress;
    // Only the search uses the lowered copy; its length is unchanged, so the offset also fits the
    // original. "Host/REST/v1" is found at 4 and gives "Host". The unsigned char parameter keeps
    // negative values away from tolower.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t rest = lower.find("/rest");
    if (rest == std::string::npos) return std::nullopt;
    return apiAddress.substr(0, rest);
}

std::optional<std::string> resultsWebRoot(OnlineService service, bool testSite) {
    return resultsWebRoot(loadServiceSettings(service, testSite).baseUrl);
}

std::optional<ChosenRace> chosenResultsRace() { return raceOf(readRaceJson(kRaceFile)); }

std::optional<ChosenRace> chosenResultsRace(std::string_view fileText) {
    const std::optional<Json::Value> file = parseObject(fileText);
    return file ? raceOf(*file) : std::nullopt;
}

std::optional<std::string> creditsText(std::string_view reply) {
    const std::optional<Json::Value> value = parseObject(reply);
    if (!value) return std::nullopt;
    // Writing the parsed value out again gives indented text for display, however compact the
    // reply was.
    return value->toStyledString();
}

OnlineStatus fetchResultCredits(ServiceClient& client, const ChosenRace& race, std::string& shown) {
    if (!client.signedIn()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    // The URL built below contains the session's key and secret.
    request.carriesSecret = true;
    request.url = client.serviceUrl(sessionPath(client, "race/" + race.id + "/results/result-credits"));
    platform::HttpReply reply;
    const OnlineStatus sent = client.request(request, reply, "fetchResultCredits");
    // shown is assigned only after both checks, so on any failure the caller's text is left as it
    // was.
    if (sent != OnlineStatus::Ok) return sent;
    const std::optional<std::string> text = creditsText(reply.body);
    if (!text) return OnlineStatus::BadReply;
    shown = *text;
    return OnlineStatus::Ok;
}

OnlineStatus setResultNotifications(ServiceClient& client, const ChosenRace& race, bool on) {
    if (!client.signedIn()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    request.carriesSecret = true;
    request.method = "POST";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.url = client.serviceUrl(sessionPath(client, "race/" + race.id + "/results/settings"));
    // The body is a single form field, matching the content type set above; the flag is sent as T
    // or F.
    request.body = std::string("supports_notifications=") + (on ? "T" : "F");
    platform::HttpReply reply;
    // The reply's body is not looked at: the status of the request is the whole result.
    return client.request(request, reply, "setResultNotifications");
}
