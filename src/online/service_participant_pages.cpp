#include "online/service_participant_pages.h"

#include "core/instants.h"
#include "core/json_text.h"
#include "core/url_encoding.h"

namespace {

using S = OnlineService;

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

// The participants array of the page, or the refusal named.
ServicePage participantsOf(const Json::Value& list, const char* problem) {
    if (!list.isArray()) return refused(problem);
    ServicePage page;
    page.kind = ServicePage::Kind::Participants;
    page.participants = list;
    return page;
}

const Json::Value& memberOf(const Json::Value& value, const char* name) {
    if (!value.isObject()) return Json::Value::nullSingleton();
    return value[name];
}

}  // namespace

bool servesParticipantPages(OnlineService service) {
    return service == S::ActiveWorks || service == S::Eventbrite || service == S::GetMeRegistered ||
           service == S::Eseo || service == S::Pellmark;
}

int servicePageSize(OnlineService service, int runPageSize) {
    switch (service) {
    case S::ActiveWorks: return 1000;  // the service's pages are 1000 apart
    case S::Eventbrite: return 50;
    case S::GetMeRegistered: return 500;
    case S::Eseo: return 0;
    default: return runPageSize;
    }
}

const char* participantIdKey(OnlineService service) {
    switch (service) {
    case S::ActiveWorks: return "registrationId";
    case S::Pellmark: return "participantId";
    default: return "id";
    }
}

ServicePageRequest servicePageRequest(const ParticipantDownload& run, const ServiceClient::Session& session,
                                      int page) {
    ServicePageRequest out;
    if (run.raceId.empty() || page < 1) return out;
    const std::string race = percentEncode(run.raceId);
    const long long pageIndex = page - 1;
    switch (run.service) {
    case S::ActiveWorks: {
        if (run.rootEventNumber.empty()) return out;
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
        out.path = "events/" + race + "/attendees/?expand=assigned_number&page=" + std::to_string(page);
        if (!noStamp(run.textStamp))
            out.path += "&changed_since=" + urlEncode(unixToIsoUtc(isoUtcToUnix(run.textStamp) + 1));
        return out;
    case S::GetMeRegistered:
        out.path = "events/" + race + "/registrants?per_page=500&embed=answers&page=" + std::to_string(page);
        if (!noStamp(run.textStamp)) out.path += "&last_modified_date=" + urlEncode(">" + run.textStamp + "Z");
        return out;
    case S::Eseo: {
        const std::string stamp = std::to_string(static_cast<long long>(run.stamp) + 1);
        out.path = "/races/race/?tmp_key=" + urlEncode(session.key) + "&tmp_secret=" + urlEncode(session.secret) +
                   "&race_id=" + urlEncode(run.raceId) + "&registered_after_timestamp=" + stamp +
                   "&modified_after_timestamp=" + stamp;
        return out;
    }
    case S::Pellmark: {
        const int size = servicePageSize(run.service, run.pageSize);
        out.path = "v1/events/" + race + "/participants?";
        if (!run.eventIds.empty()) out.path += "subEventId=" + urlEncode(run.eventIds.front()) + "&";
        out.path += "modifiedAfterDateTime=" + urlEncode(pellmarkSince(run.textStamp)) +
                    "&offset=" + std::to_string(pageIndex * size) + "&limit=" + std::to_string(size) +
                    "&lang=en&sort=participantId&order=asc";
        return out;
    }
    default: return out;
    }
}

ServicePage readServicePage(OnlineService service, std::string_view reply) {
    ServicePage page;
    Json::Value root;
    if (!parseJsonString(reply, root) || root.isNull()) return page;
    if (root.empty() || !(root.isObject() || root.isArray())) {
        page.kind = ServicePage::Kind::Empty;
        return page;
    }
    switch (service) {
    case S::ActiveWorks: {
        const Json::Value& result = memberOf(root, "eventParticipantsWithQuestionResult");
        if (!result.isObject()) return refused("Problem parsing ActiveWorks download");
        if (result["paginatedParticipantPage"].isNull()) {
            page.kind = ServicePage::Kind::Finished;
            return page;
        }
        return participantsOf(result["paginatedParticipantPage"], "Problem parsing ActiveWorks download");
    }
    case S::Eventbrite: return participantsOf(memberOf(root, "attendees"), "Problem parsing Eventbrite download.");
    case S::GetMeRegistered: {
        const Json::Value& data = memberOf(root, "data");
        if (!data.isObject()) return refused("Problem parsing GetMeRegistered download");
        return participantsOf(data["registrants"], "Problem parsing GetMeRegistered participants");
    }
    case S::Eseo: {
        // "No participants ..." ends the download; other messages are shown and it goes on.
        const Json::Value& message = memberOf(root, "message");
        const std::string notice = message.isString() ? message.asString() : std::string();
        if (notice.rfind("No", 0) == 0) page.kind = ServicePage::Kind::Finished;
        else if (!memberOf(root, "data").isObject()) page = refused("Problem parsing ESEO download");
        else page = participantsOf(root["data"]["participants"], "Problem parsing ESEO participants");
        page.notice = notice;
        return page;
    }
    case S::Pellmark: {
        const Json::Value& data = memberOf(root, "data");
        if (!data.isArray()) return refused("Problem parsing Pellmark download");
        if (data.empty()) {
            page.kind = ServicePage::Kind::Finished;
            return page;
        }
        return participantsOf(data, "Problem parsing Pellmark download");
    }
    default: return refused("Problem in download");
    }
}
