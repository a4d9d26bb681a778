#include "online/token_services.h"

#include "core/debug_log.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/url_encoding.h"
#include "core/version.h"
#include "online/service_keys.h"

#include <json/json.h>

#include <memory>

namespace {

constexpr const char* kEventbriteSite = "https://www.eventbrite.example/oauth/";
constexpr const char* kEventbriteApi = "https://www.eventbriteapi.example/v3/";
constexpr const char* kGetMeRegisteredApi = "https://api.getmeregistered.example/";
// Where Eventbrite sends the browser with the token in the address, for the user to copy.
constexpr const char* kEventbriteRedirect = "http://localhost/quoravel/token";

std::string setting(const char* name, const char* fallback) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value.empty() ? fallback : value;
}

std::string clientId(const char* keyName) {
    std::string id = serviceKey(keyName);
    if (id.empty()) reportMissingKey(keyName);
    return id;
}

std::string text(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (const std::optional<long long> n = jsonNumber<long long>(v)) return std::to_string(*n);
    return {};
}

}  // namespace

std::string eventbriteAuthorizationAddress() {
    const std::string id = clientId("Eventbrite client id");
    if (id.empty()) return {};
    return std::string(kEventbriteSite) + "authorize?response_type=token&client_id=" + urlEncode(id) +
           "&redirect_uri=" + urlEncode(kEventbriteRedirect);
}

std::string getMeRegisteredAuthorizationAddress() {
    const std::string id = clientId("GetMeRegistered client id");
    if (id.empty()) return {};
    return setting("GetMeRegistered base URL", kGetMeRegisteredApi) +
           "oauth/2.0/authorize?response_type=token&client_id=" + urlEncode(id);
}

std::vector<EventbriteOrganization> parseEventbriteOrganizations(std::string_view reply) {
    std::vector<EventbriteOrganization> out;
    Json::Value root;
    if (!parseJson(reply, root) || !root.isObject()) return out;
    const Json::Value& list = root["organizations"];
    if (!list.isArray()) return out;
    for (const Json::Value& org : list) {
        if (!org.isObject()) continue;
        EventbriteOrganization o{text(org["name"]), text(org["id"])};
        if (!o.id.empty()) out.push_back(std::move(o));
    }
    return out;
}

OnlineStatus fetchEventbriteOrganizations(const std::string& token, std::vector<EventbriteOrganization>& organizations) {
    ServiceSettings settings = loadServiceSettings(OnlineService::RunSignUp, Settings.testSite);
    platform::HttpRequest request;
    request.carriesSecret = true;
    request.url = setting("Eventbrite base URL", kEventbriteApi) + "users/me/organizations/";
    request.headers = {"User-Agent: Quoravel/" + getVersionString(), "Authorization: Bearer " + token};
    request.caFile = settings.caFile;
    request.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    request.timeoutSeconds = settings.timeoutSeconds;
    const platform::HttpReply reply = platform::sendHttpRequest(request);
    if (reply.status == platform::HttpReply::Status::Insecure) return OnlineStatus::Insecure;
    if (reply.status != platform::HttpReply::Status::Ok) {
        DebugLog("fetchEventbriteOrganizations: no reply: %s", reply.error.c_str());
        return OnlineStatus::NetworkFailed;
    }
    if (!reply.accepted()) {
        DebugLog("fetchEventbriteOrganizations: HTTP %ld", reply.code);
        return OnlineStatus::Refused;
    }
    organizations = parseEventbriteOrganizations(reply.body);
    return OnlineStatus::Ok;
}

bool storeTokenSetting(const char* name, const std::string& value) {
    const bool stored = openRegKey() && writeRegString(name, value);
    closeRegKey();
    return stored;
}
