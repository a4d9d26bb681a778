#include "online/downloads/service_participant_pages.h"

#include "core/instants.h"
#include "core/json_text.h"
#include "core/online_session.h"
#include "core/url_encoding.h"
#include "online/clients/service_answer.h"
#include "online/downloads/participant_json.h"
#include "online/downloads/zapevent_csv.h"

#include <algorithm>

namespace {

using S = OnlineService;

std::string tmpKeys(const ServiceClient::Session& session) {
    return "?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret);
}

bool noStamp(const std::string& stamp) { return stamp.empty() || stamp == "0"; }

// Pellmark's since-time: the text stamp of an incremental run, else the start of 2000; a
// stamp with fractions of a second is read as local time.
std::string pellmarkSince(const std::string& stamp) {
    if (noStamp(stamp)) return "2000-01-01T00:00:00Z";
    if (stamp.size() > 20 && !(stamp[21] == '0' && stamp[22] == '0')) return normalizeIsoTime(stamp);
    return stamp;
}

ServicePage refused(std::string text) {
    ServicePage page;
    page.kind = ServicePage::Kind::Refused;
    page.message = std::move(text);
    return page;
}

const Json::Value& memberOf(const Json::Value& value, const char* name) {
    if (!value.isObject()) return Json::Value::nullSingleton();
    return value[name];
}

// The participants array of the page; without it the service's refusal, in what it answered
// (the reply's root).
ServicePage participantsOf(const Json::Value& list, const Json::Value& root) {
    if (!list.isArray()) return refused(serviceAnswerText(root));
    ServicePage page;
    page.kind = ServicePage::Kind::Participants;
    page.participants = list;
    return page;
}

// The path of one page of the services asked by GET with their session in the query.
std::string sessionPagePath(const ParticipantDownload& run, const ServiceClient::Session& session, int page) {
    const std::string size = std::to_string(run.pageSize);
    const std::string number = std::to_string(page);
    switch (run.service) {
    case S::RaceEntry:
        if (!isDecimalId(run.raceId)) return {};
        return "get_event_participants" + tmpKeys(session) + "&race_id=" + run.raceId +
               "&last_modified=" + (run.incremental ? urlEncode(run.marker) : std::string("2000-01-01")) +
               "&page_number=" + number + "&results_per_page=" + size + "&format=json";
    case S::TheDriven: {
        if (!isDecimalId(run.raceId)) return {};
        std::string query = "&race_id=" + run.raceId;
        if (run.eventIds.size() == 1) {
            if (!isDecimalId(run.eventIds.front())) return {};
            query += "&event_id=" + run.eventIds.front();
        }
        query += "&modified_after_timestamp=" + std::to_string(static_cast<long long>(run.stamp) + 1) +
                 "&results_per_page=" + size + "&page=" + number + "&include_questions=T";
        return "race/" + run.raceId + "/participants/" + tmpKeys(session) + query + "&format=json";
    }
    case S::SignMeUp:
        if (!isDecimalId(run.raceId)) return {};
        return "race/" + run.raceId + "/participants/full?ApiKey=" + urlEncode(session.key) +
               "&Secret=" + urlEncode(session.secret) + "&CustomerId=" + urlEncode(session.customerId) +
               "&modified_after_timestamp=" + urlEncode(run.marker);
    case S::ImAthlete:
        if (!isDecimalId(run.raceId)) return {};
        return "GetParticipants/v2/JSON" + tmpKeys(session) + "&page=" + number + "&results_per_page=" + size +
               "&event_id=" + run.raceId +
               (run.incremental ? "&since_last_run=true&get_filter=addedandchanged" : "&since_last_run=false");
    case S::Rtrt: {
        // RTRT names its events; the marker is where the page starts.
        if (run.raceName.empty() || rtrtSessionAppId.empty() || rtrtSessionToken.empty()) return {};
        const std::string marker = run.marker.empty() || (!run.incremental && page == 1) ? "0" : run.marker;
        return "events/" + percentEncode(run.raceName) + "/profiles?fieldinfo=1&max=" + size +
               "&agt=" + urlEncode(marker) + "&appid=" + urlEncode(rtrtSessionAppId) +
               "&token=" + urlEncode(rtrtSessionToken);
    }
    case S::Eseo: {
        if (run.raceId.empty()) return {};
        const std::string stamp = std::to_string(static_cast<long long>(run.stamp) + 1);
        return "/races/race/" + tmpKeys(session) + "&race_id=" + urlEncode(run.raceId) +
               "&registered_after_timestamp=" + stamp + "&modified_after_timestamp=" + stamp;
    }
    default: return {};
    }
}

// TheDriven is asked for JSON; a CSV reply is read too: a header line naming the columns, then
// a row per participant. The id and the stamp stand at the participant's top as in the JSON,
// the other columns in its "user" (the event's id among them).
ServicePage theDrivenCsvPage(std::string_view reply) {
    ServicePage page;
    const std::vector<std::vector<std::string>> rows = csvRecords(reply);
    if (rows.empty() || std::find(rows.front().begin(), rows.front().end(), "registration_id") == rows.front().end())
        return page;
    const std::vector<std::string>& header = rows.front();
    page.kind = ServicePage::Kind::Participants;
    page.participants = Json::Value(Json::arrayValue);
    for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        Json::Value participant(Json::objectValue);
        participant["user"] = Json::Value(Json::objectValue);
        for (size_t c = 0; c < header.size() && c < rows[r].size(); ++c) {
            const std::string& name = header[c];
            const std::string& text = rows[r][c];
            if (name == "last_modified" && isDecimalId(text) && text.size() < 19)
                participant[name] = Json::Int64(std::stoll(text));
            else if (name == "registration_id" || name == "last_modified")
                participant[name] = text;
            else if (!name.empty())
                participant["user"][name] = text;
        }
        page.participants.append(std::move(participant));
    }
    return page;
}

}  // namespace

std::string pageValueText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

bool servesParticipantPages(OnlineService service) {
    return onlineServiceInfo(service).participantPaging != ParticipantPaging::None;
}

int servicePageSize(OnlineService service, int asked) {
    const int size = onlineServiceInfo(service).participantPageSize;
    return size == kAskedPageSize ? asked : size;
}

const char* participantIdKey(OnlineService service) { return onlineServiceInfo(service).participantId; }

std::string servicePagePath(const ParticipantDownload& run, const ServiceClient::Session& session, int page) {
    return servicePageRequest(run, session, page).path;
}

ServicePageRequest servicePageRequest(const ParticipantDownload& run, const ServiceClient::Session& session,
                                      int page) {
    ServicePageRequest out;
    if (page < 1) return out;
    const long long pageIndex = page - 1;
    switch (run.service) {
    case S::ActiveWorks: {
        if (run.raceId.empty() || run.rootEventNumber.empty()) return out;
        Json::Value body(Json::objectValue);
        body["rootEventNumber"] = run.rootEventNumber;
        if (run.stampMs > 0) body["startDateTime"] = Json::Int64(run.stampMs + 4);
        body["lastResult"] = Json::Int64(pageIndex * 1000);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        out.method = "POST";
        out.body = Json::writeString(writer, body);
        out.path = "endurance-reporting-service-get-eventParticipants/";
        return out;
    }
    case S::Eventbrite:
        if (run.raceId.empty()) return out;
        // The next page by the token the last one gave, else by its number.
        out.path =
            "events/" + percentEncode(run.raceId) + "/attendees/?expand=assigned_number&" +
            (run.continuation.empty() ? "page=" + std::to_string(page) : "continuation=" + urlEncode(run.continuation));
        if (!noStamp(run.marker))
            out.path += "&changed_since=" + urlEncode(unixToIsoUtc(isoUtcToUnix(run.marker) + 1));
        return out;
    case S::GetMeRegistered:
        if (run.raceId.empty()) return out;
        out.path = "events/" + percentEncode(run.raceId) + "/registrants?per_page=500&embed=answers&page=" +
                   std::to_string(page);
        if (!noStamp(run.marker)) out.path += "&last_modified_date=" + urlEncode(">" + run.marker + "Z");
        return out;
    case S::Pellmark: {
        if (run.raceId.empty()) return out;
        const int size = servicePageSize(run.service, run.pageSize);
        out.path = "v1/events/" + percentEncode(run.raceId) + "/participants?";
        if (!run.eventIds.empty()) out.path += "subEventId=" + urlEncode(run.eventIds.front()) + "&";
        out.path += "modifiedAfterDateTime=" + urlEncode(pellmarkSince(run.marker)) +
                    "&offset=" + std::to_string(pageIndex * size) + "&limit=" + std::to_string(size) +
                    "&lang=en&sort=participantId&order=asc";
        return out;
    }
    default: out.path = sessionPagePath(run, session, page); return out;
    }
}

ServicePage readServicePage(OnlineService service, std::string_view reply) {
    ServicePage page;
    Json::Value root;
    if (!parseJsonString(reply, root)) return service == S::TheDriven ? theDrivenCsvPage(reply) : page;
    if (root.isNull()) return page;
    if (root.empty() || !(root.isArray() || root.isObject())) {
        page.kind = ServicePage::Kind::Empty;
        return page;
    }
    switch (service) {
    case S::RaceEntry:
    case S::SignMeUp: return participantsOf(root, root);
    case S::Rtrt: {
        if (root.isObject() && root["error"].isObject() && root["error"].isMember("msg"))
            return refused(pageValueText(root["error"]["msg"]));
        ServicePage out = participantsOf(memberOf(root, "list"), root);
        const Json::Value& info = memberOf(root, "info");
        if (info.isObject() && info["lasta"].isString()) out.marker = info["lasta"].asString();
        return out;
    }
    case S::TheDriven: {
        const Json::Value& first = root.isArray() ? root[0] : root;
        if (!first.isObject()) {
            page.kind = ServicePage::Kind::Empty;
            return page;
        }
        return participantsOf(first["participants"], root);
    }
    case S::ImAthlete:
        if (root.isObject() && root["errors"].isObject() && root["errors"].isMember("error_msg"))
            return refused(pageValueText(root["errors"]["error_msg"]));
        return participantsOf(memberOf(root, "participants"), root);
    case S::ActiveWorks: {
        const Json::Value& result = memberOf(root, "eventParticipantsWithQuestionResult");
        if (!result.isObject()) return refused(serviceAnswerText(root));
        if (result["paginatedParticipantPage"].isNull()) {
            page.kind = ServicePage::Kind::Finished;
            return page;
        }
        return participantsOf(result["paginatedParticipantPage"], root);
    }
    case S::Eventbrite: {
        ServicePage out = participantsOf(memberOf(root, "attendees"), root);
        out.paging = eventbritePaging(root);
        return out;
    }
    case S::GetMeRegistered: {
        const Json::Value& data = memberOf(root, "data");
        if (!data.isObject()) return refused(serviceAnswerText(root));
        return participantsOf(data["registrants"], root);
    }
    case S::Eseo: {
        // "No participants ..." ends the download; other messages are shown and it goes on.
        const Json::Value& message = memberOf(root, "message");
        const std::string notice = message.isString() ? message.asString() : std::string();
        if (notice.rfind("No", 0) == 0) page.kind = ServicePage::Kind::Finished;
        else if (!memberOf(root, "data").isObject()) return refused(serviceAnswerText(root));
        else page = participantsOf(root["data"]["participants"], root);
        page.notice = notice;
        return page;
    }
    case S::Pellmark: {
        const Json::Value& data = memberOf(root, "data");
        if (!data.isArray()) return refused(serviceAnswerText(root));
        if (data.empty()) {
            page.kind = ServicePage::Kind::Finished;
            return page;
        }
        return participantsOf(data, root);
    }
    default: return refused(serviceAnswerText(root));
    }
}
