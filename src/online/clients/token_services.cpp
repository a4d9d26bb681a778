/*
 * Builds the addresses of the two authorisation pages, asks Eventbrite for the organizations of a
 * token, and stores the settings. The address functions need a client id and a web site, and
 * return an empty text once either is missing. A token saved with storeTokenSetting under
 * "Eventbrite token" or "GetMeRegistered token" is found again by ServiceClient::takeStoredToken.
 * fetchEventbriteOrganizations takes its token as an argument instead, and passes each page's body
 * to parseEventbriteOrganizations. Nothing is kept here between calls.
 */
#include "online/clients/token_services.h"

#include "core/debug_log.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/registry.h"
#include "core/secret_scrub.h"
#include "core/message_boxes.h"
#include "core/url_encoding.h"
#include "core/version.h"
#include "online/clients/eventbrite_pagination.h"
#include "online/clients/service_keys.h"

#include <json/json.h>

#include <memory>

namespace {

// Organizations are asked for page after page, up to this many pages.
constexpr int kMaxOrganizationPages = 100;

// Where Eventbrite sends the browser with the token in the address, for the user to copy.
constexpr const char* kEventbriteRedirect = "http://localhost/quoravel/token";

// The service's web site; empty (after telling the user) when none is known.
std::string webSite(OnlineService service) {
    std::string site = serviceWebAddress(service);
    // The message goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (site.empty()) infoBox("%s", missingAddressText(service, true).c_str());
    return site;
}

// Reports a missing key itself, so callers just return when the id is empty.
std::string clientId(const char* keyName) {
    std::string id = serviceKey(keyName);
    if (id.empty()) reportMissingKey(keyName);
    return id;
}

// Ids may come as JSON texts or as integers: "123" and 123 both give "123". Other kinds give an
// empty text, which for an id drops the organization.
std::string text(const Json::Value& v) {
    if (v.isString()) return v.asString();
    if (const std::optional<long long> n = jsonNumber<long long>(v)) return std::to_string(*n);
    return {};
}

}  // namespace

std::string eventbriteAuthorizationAddress() {
    const std::string id = clientId("Eventbrite client id");
    // The key is tested before the web site, so when both are missing only the key is reported.
    if (id.empty()) return {};
    const std::string site = webSite(OnlineService::Eventbrite);
    if (site.empty()) return {};
    // The path is joined without a slash, so the site's address must end in one. The redirect
    // address is encoded because its own colon and slashes would otherwise stand raw inside the
    // query.
    return site + "oauth/authorize?response_type=token&client_id=" + urlEncode(id) +
           "&redirect_uri=" + urlEncode(kEventbriteRedirect);
}

std::string getMeRegisteredAuthorizationAddress() {
    const std::string id = clientId("GetMeRegistered client id");
    if (id.empty()) return {};
    // The sign-in page is under the web site ("GetMeRegistered web URL"), never under the
    // API prefix of "GetMeRegistered base URL".
    const std::string site = webSite(OnlineService::GetMeRegistered);
    if (site.empty()) return {};
    return site + "oauth/2.0/authorize?response_type=token&client_id=" + urlEncode(id);
}

std::vector<EventbriteOrganization> parseEventbriteOrganizations(std::string_view reply) {
    std::vector<EventbriteOrganization> out;
    Json::Value root;
    // A reply that cannot be parsed gives the same empty list as an account without organizations;
    // the caller has to tell them apart by other means.
    if (!parseJson(reply, root) || !root.isObject()) return out;
    const Json::Value& list = root["organizations"];
    if (!list.isArray()) return out;
    for (const Json::Value& org : list) {
        if (!org.isObject()) continue;
        EventbriteOrganization o{text(org["name"]), text(org["id"])};
        // Only the id is required; an organization without a name is kept with an empty one.
        if (!o.id.empty()) out.push_back(std::move(o));
    }
    return out;
}

// Pages are added as they arrive, so after a failure on page three the list still holds the first
// two. Callers must go by the status, not by whether the list is empty.
OnlineStatus fetchEventbriteOrganizations(const std::string& token, std::vector<EventbriteOrganization>& organizations) {
    organizations.clear();
    ServiceSettings settings = loadServiceSettings(OnlineService::Eventbrite, false);
    if (settings.baseUrl.empty()) {
        infoBox("%s", missingAddressText(OnlineService::Eventbrite).c_str());
        return OnlineStatus::NoAddress;
    }
    // Page after page while the "pagination" object says more follow.
    std::string next;
    for (int page = 0; page < kMaxOrganizationPages; ++page) {
        platform::HttpRequest request;
        request.carriesSecret = true;
        // The first page is asked without a query; later ones append the query made from the
        // previous reply, which must already be encoded.
        request.url = settings.baseUrl + "users/me/organizations/" + (next.empty() ? "" : "?" + next);
        request.headers = {"User-Agent: Quoravel/" + getVersionString(), "Authorization: Bearer " + token};
        request.caFile = settings.caFile;
        request.connectTimeoutSeconds = settings.connectTimeoutSeconds;
        request.timeoutSeconds = settings.timeoutSeconds;
        // This comes before the sending, so the token is known as a secret before the error text
        // of a failed request can reach the log below.
        rememberRequestSecrets(request.url, request.body, request.headers);
        const platform::HttpReply reply = platform::sendHttpRequest(request);
        if (reply.status == platform::HttpReply::Status::Insecure) return OnlineStatus::Insecure;
        // The status says whether a reply arrived at all; accepted() then judges the HTTP code of
        // one that did.
        if (reply.status != platform::HttpReply::Status::Ok) {
            DebugLog("fetchEventbriteOrganizations: no reply: %s", reply.error.c_str());
            return OnlineStatus::NetworkFailed;
        }
        if (!reply.accepted()) {
            DebugLog("fetchEventbriteOrganizations: HTTP %ld", reply.code);
            return OnlineStatus::Refused;
        }
        for (EventbriteOrganization& o : parseEventbriteOrganizations(reply.body))
            organizations.push_back(std::move(o));
        Json::Value root;
        // The body is parsed again here for its paging. One that cannot be parsed ends the loop,
        // and the call still returns Ok with what was gathered.
        if (!parseJsonString(reply.body, root)) break;
        const std::optional<EventbritePaging> paging = eventbritePaging(root);
        const std::string query = paging ? eventbriteNextPageQuery(*paging) : std::string();
        // An empty query means no further page. A query equal to the one just sent would fetch the
        // same page again, so it ends the loop too; a longer cycle is ended by the page limit.
        if (query.empty() || query == next) break;
        next = query;
    }
    return OnlineStatus::Ok;
}

bool storeTokenSetting(const char* name, const std::string& value) {
    // The write is tried only once the key is open, and true needs both steps to succeed.
    const bool stored = openRegKey() && writeRegString(name, value);
    closeRegKey();
    return stored;
}
