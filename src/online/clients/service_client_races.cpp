// ServiceClient: race lists, race details and Pellmark's race data.

#include "online/clients/eventbrite_pagination.h"
#include "core/function_name.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/online_session.h"
#include "core/url_encoding.h"

#include <ctime>

namespace {

// Pages of a list are asked for while they come full, up to this many.
constexpr int kMaxRaceListPages = 100;

}  // namespace

OnlineStatus ServiceClient::raceList(bool futureOnly, std::string& reply) {
    reply.clear();
    ServiceSession session;
    {
        std::lock_guard lock(mutex_);
        if (accessKey_.empty()) return OnlineStatus::NotSignedIn;
        if (onlineServiceInfo(service_).raceListAtSignIn) {
            if (signInRaceList_.empty()) return OnlineStatus::BadReply;
            reply = signInRaceList_;
            return OnlineStatus::Ok;
        }
        session = ServiceSession{accessKey_, accessSecret_, customerId_, rtrtSessionAppId, rtrtSessionToken};
    }
    const int pageSize = raceListPageSize(service_);
    const bool eventbrite = service_ == OnlineService::Eventbrite;
    Json::Value joined(Json::arrayValue);
    std::string nextPage;  // Eventbrite: the query member of the page its last reply named
    for (int page = 1; page <= kMaxRaceListPages; ++page) {
        std::string path = raceListPath(service_, futureOnly, session, page, std::time(nullptr));
        if (!path.empty() && !nextPage.empty()) path += "&" + nextPage;
        if (path.empty())
            return service_ == OnlineService::Rtrt || service_ == OnlineService::Eventbrite ? OnlineStatus::NotSignedIn
                                                                                            : OnlineStatus::NotAvailable;
        platform::HttpRequest request;
        request.method = "GET";
        request.url = url(path);
        request.carriesSecret = true;
        request.headers = serviceRequestHeaders(service_, session);
        platform::HttpReply answer;
        const OnlineStatus sent = send(request, answer, QV_HERE);
        if (sent != OnlineStatus::Ok) return sent;
        Json::Value root;
        if (!parseJsonString(answer.body, root)) return OnlineStatus::BadReply;
        // The service's refusal is an "error" member, whatever the status.
        if (root.isObject() && root.isMember("error") && !root["error"].isNull()) return OnlineStatus::Refused;
        if (eventbrite) {
            // Its events pages follow their "pagination" object; they are joined as one.
            if (!root.isObject() || !root["events"].isArray()) return OnlineStatus::BadReply;
            for (const Json::Value& event : root["events"]) joined.append(event);
            const std::optional<EventbritePaging> paging = eventbritePaging(root);
            const std::string next = paging ? eventbriteNextPageQuery(*paging) : std::string();
            if (next.empty() || next == nextPage) break;
            nextPage = next;
            continue;
        }
        if (pageSize == 0) {
            reply = std::move(answer.body);
            return OnlineStatus::Ok;
        }
        if (!root.isObject()) return OnlineStatus::BadReply;
        const Json::Value& records = raceListPageRecords(root);
        for (const Json::Value& record : records) joined.append(record);
        if (static_cast<int>(records.size()) < pageSize) break;
    }
    if (eventbrite) {
        Json::Value events(Json::objectValue);
        events["events"] = joined;
        reply = compactJsonText(events);
        return OnlineStatus::Ok;
    }
    reply = compactJsonText(joinRaceListPages(joined));
    return OnlineStatus::Ok;
}

OnlineStatus ServiceClient::raceDetails(const std::string& raceId, std::string& reply) {
    reply.clear();
    ServiceSession session;
    {
        std::lock_guard lock(mutex_);
        if (accessKey_.empty()) return OnlineStatus::NotSignedIn;
        session = ServiceSession{accessKey_, accessSecret_, customerId_, rtrtSessionAppId, rtrtSessionToken};
    }
    const std::string path = raceDetailsPath(service_, raceId, session);
    if (path.empty()) return OnlineStatus::NotAvailable;
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url(path);
    request.carriesSecret = true;
    request.headers = serviceRequestHeaders(service_, session);
    platform::HttpReply answer;
    const OnlineStatus sent = send(request, answer, QV_HERE);
    if (sent == OnlineStatus::Ok) reply = std::move(answer.body);
    return sent;
}

OnlineStatus ServiceClient::pellmarkResultsData(const std::string& eventId, std::string& map, std::string& races) {
    map.clear();
    races.clear();
    std::string token;
    {
        std::lock_guard lock(mutex_);
        token = accessKey_;
    }
    if (service_ != OnlineService::Pellmark || eventId.empty()) return OnlineStatus::NotAvailable;
    if (token.empty()) return OnlineStatus::NotSignedIn;
    for (std::string* out : {&map, &races}) {
        platform::HttpRequest request;
        request.method = "GET";
        request.url = url("v1/events/" + percentEncode(eventId) + (out == &map ? "/results/map" : "/results/races"));
        request.carriesSecret = true;
        request.headers.push_back("Authorization: Bearer " + token);
        platform::HttpReply answer;
        const OnlineStatus sent = send(request, answer, QV_HERE);
        if (sent != OnlineStatus::Ok) return sent;
        *out = std::move(answer.body);
    }
    return OnlineStatus::Ok;
}

OnlineStatus ServiceClient::rtrtEventProfile(const std::string& eventName, std::string& reply) {
    reply.clear();
    ServiceSession session;
    {
        std::lock_guard lock(mutex_);
        session = ServiceSession{accessKey_, accessSecret_, customerId_, rtrtSessionAppId, rtrtSessionToken};
    }
    const std::string path = rtrtProfilePath(eventName, session);
    if (service_ != OnlineService::Rtrt) return OnlineStatus::NotAvailable;
    if (path.empty()) return OnlineStatus::NotSignedIn;
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url(path);
    request.carriesSecret = true;
    platform::HttpReply answer;
    const OnlineStatus sent = send(request, answer, QV_HERE);
    if (sent == OnlineStatus::Ok) reply = std::move(answer.body);
    return sent;
}
