#include "online/service_participant_pages.h"

#include "core/json_text.h"
#include "core/online_session.h"
#include "core/url_encoding.h"
#include "online/participant_json.h"

namespace {

std::string tmpKeys(const ServiceClient::Session& session) {
    return "?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret);
}

// The participants array of an object member; a Malformed page without it.
ServicePage membersOf(const Json::Value& root, const char* name) {
    ServicePage page;
    const Json::Value& list = root.isObject() ? root[name] : Json::Value::nullSingleton();
    if (!list.isArray()) {
        page.kind = ServicePage::Kind::Malformed;
        return page;
    }
    page.kind = ServicePage::Kind::Participants;
    page.participants = list;
    return page;
}

std::string textOf(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

}  // namespace

int servicePageSize(OnlineService service, int asked) {
    return service == OnlineService::ImAthlete ? 1000 : asked;
}

std::string servicePagePath(const ParticipantDownload& run, const ServiceClient::Session& session, int page) {
    const std::string size = std::to_string(run.pageSize);
    const std::string number = std::to_string(page);
    switch (run.service) {
    case OnlineService::RaceEntry:
        if (!isDecimalId(run.raceId)) return {};
        return "get_event_participants" + tmpKeys(session) + "&race_id=" + run.raceId +
               "&last_modified=" + (run.incremental ? urlEncode(run.marker) : std::string("2000-01-01")) +
               "&page_number=" + number + "&results_per_page=" + size + "&format=json";
    case OnlineService::TheDriven: {
        if (!isDecimalId(run.raceId)) return {};
        std::string query = "&race_id=" + run.raceId;
        if (run.eventIds.size() == 1) {
            if (!isDecimalId(run.eventIds.front())) return {};
            query += "&event_id=" + run.eventIds.front();
        }
        query += "&modified_after_timestamp=" + std::to_string(static_cast<long long>(run.stamp) + 1) +
                 "&results_per_page=" + size + "&page=" + number + "&include_questions=T";
        return "race/" + run.raceId + "/participants/" + tmpKeys(session) + query + "&format=csv";
    }
    case OnlineService::SignMeUp:
        if (!isDecimalId(run.raceId)) return {};
        return "race/" + run.raceId + "/participants/full?ApiKey=" + urlEncode(session.key) +
               "&Secret=" + urlEncode(session.secret) + "&CustomerId=" + urlEncode(session.customerId) +
               "&modified_after_timestamp=" + urlEncode(run.marker);
    case OnlineService::ImAthlete:
        if (!isDecimalId(run.raceId)) return {};
        return "GetParticipants/v2/JSON" + tmpKeys(session) + "&page=" + number + "&results_per_page=" + size +
               "&event_id=" + run.raceId +
               (run.incremental ? "&since_last_run=true&get_filter=addedandchanged" : "&since_last_run=false");
    case OnlineService::Rtrt: {
        // RTRT names its events; the marker is where the page starts.
        if (run.raceName.empty() || rtrtSessionAppId.empty() || rtrtSessionToken.empty()) return {};
        const std::string marker = run.marker.empty() || (!run.incremental && page == 1) ? "0" : run.marker;
        return "events/" + percentEncode(run.raceName) + "/profiles?fieldinfo=1&max=" + size +
               "&agt=" + urlEncode(marker) + "&appid=" + urlEncode(rtrtSessionAppId) +
               "&token=" + urlEncode(rtrtSessionToken);
    }
    default: return {};
    }
}

ServicePage readServicePage(OnlineService service, std::string_view reply) {
    ServicePage page;
    Json::Value root;
    if (!parseJsonString(reply, root) || root.isNull()) return page;
    if (root.empty() || !(root.isArray() || root.isObject())) {
        page.kind = ServicePage::Kind::Empty;
        return page;
    }
    switch (service) {
    case OnlineService::RaceEntry:
    case OnlineService::SignMeUp:
        if (!root.isArray()) {
            page.kind = ServicePage::Kind::Malformed;
            return page;
        }
        page.kind = ServicePage::Kind::Participants;
        page.participants = root;
        return page;
    case OnlineService::Rtrt: {
        if (root.isObject() && root["error"].isObject() && root["error"].isMember("msg")) {
            page.kind = ServicePage::Kind::Refused;
            page.refusal = textOf(root["error"]["msg"]);
            return page;
        }
        ServicePage out = membersOf(root, "list");
        const Json::Value& info = root.isObject() ? root["info"] : Json::Value::nullSingleton();
        if (info.isObject() && info["lasta"].isString()) out.marker = info["lasta"].asString();
        return out;
    }
    case OnlineService::TheDriven: {
        const Json::Value& first = root.isArray() ? root[0] : root;
        if (!first.isObject()) {
            page.kind = ServicePage::Kind::Empty;
            return page;
        }
        return membersOf(first, "participants");
    }
    case OnlineService::ImAthlete:
        if (root.isObject() && root["errors"].isObject() && root["errors"].isMember("error_msg")) {
            page.kind = ServicePage::Kind::Refused;
            page.refusal = textOf(root["errors"]["error_msg"]);
            return page;
        }
        return membersOf(root, "participants");
    default: page.kind = ServicePage::Kind::Malformed; return page;
    }
}
