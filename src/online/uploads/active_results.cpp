#include "online/uploads/active_results.h"

#include "core/debug_log.h"
#include "core/fixed_text.h"
#include "core/json_files.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/time_formats.h"
#include "core/dates.h"
#include "core/url_encoding.h"
#include "online/clients/active_works_events.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_keys.h"
#include "racedb/race_files.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kApplicationName = "activeworksendurance";
constexpr size_t kRouteNameLength = 79;
constexpr size_t kDivisionNameLength = 59;
constexpr double kHundredthsPerHour = 360000.0;

bool sameNoCase(const std::string& a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string isoDuration(int time) {
    std::string out;
    format_iso_duration(out, time);
    return out;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Distance per hour over the time; none for a time of 0 or less, which has no speed.
std::optional<double> speed(double distance, int time) {
    if (distance == 0 || time <= 0) return std::nullopt;
    return distance * kHundredthsPerHour / time;
}

std::string routeName(const ActiveResultsSheet& sheet) { return sheet.route.substr(0, kRouteNameLength); }

std::string eventsPath(const ActiveEventTarget& target) {
    return "result-external-rest-api/events/" + urlEncode(target.eventId) + "/routes";
}

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value) + "\n";
}

std::string styled(std::string_view reply) {
    Json::Value value;
    if (!parseJsonString(reply, value)) return std::string(reply);
    return value.toStyledString();
}

// One request of the upload through the Active client.
OnlineStatus activeRequest(ServiceClient& client, const char* method, const std::string& path, std::string body,
                           std::string& reply) {
    platform::HttpRequest request;
    request.method = method;
    request.url = client.serviceUrl(path);
    ServiceSession session;
    session.accessKey = client.session().key;
    request.headers = serviceRequestHeaders(OnlineService::ActiveWorks, session);
    request.carriesSecret = true;
    request.body = std::move(body);
    platform::HttpReply answer;
    const OnlineStatus status = client.request(request, answer, "uploadActiveWorksResults");
    reply = answer.body;
    return status;
}

}  // namespace

ActiveRouteLookup findActiveRoute(std::string_view reply, const std::string& routeName) {
    Json::Value routes;
    if (!parseJsonString(reply, routes) || !routes.isArray()) return ActiveRouteLookup::Unreadable;
    for (const Json::Value& route : routes) {
        if (!route.isObject()) continue;
        const Json::Value& name = route["name"];
        if (name.isString() && name.asString() == routeName) return ActiveRouteLookup::Found;
    }
    return ActiveRouteLookup::Missing;
}

std::string activeRouteKey(const std::string& routeName) {
    std::string key = routeName;
    stripBlanksAndDashes(key);
    return key;
}

Json::Value activeRouteDocument(const ActiveResultsSheet& sheet) {
    Json::Value route(Json::objectValue);
    route["name"] = routeName(sheet);
    route["externalId"] = activeRouteKey(routeName(sheet));
    route["sportsType"] = "RUNNING";
    route["distanceName"] = "15K";
    route["useChipTime"] = false;
    route["distanceUnit"] = "MI";
    Json::Value locations(Json::arrayValue);
    Json::Value start;
    start["name"] = "Start";
    start["sequence"] = 1;
    locations.append(start);
    int sequence = 2;
    for (const ActiveResultsColumn& column : sheet.columns) {
        if (!column.hasTimes || column.name.empty() || sameNoCase(column.name, "Chip Time")) continue;
        Json::Value location;
        location["name"] = column.name;
        location["sequence"] = sequence++;
        locations.append(location);
    }
    route["routeLocations"] = locations;
    return route;
}

Json::Value activeParticipants(const ActiveResultsSheet& sheet, const std::string& isoDate) {
    const std::string finish = isoDate + "T08:00:00Z";
    int lastTimed = -1;
    for (size_t c = 0; c < sheet.columns.size(); ++c)
        if (sheet.columns[c].hasTimes) lastTimed = static_cast<int>(c);
    Json::Value participants(Json::arrayValue);
    int overall = 0;
    for (const ActiveResultsRow& row : sheet.rows) {
        Json::Value p(Json::objectValue);
        p["finishTime"] = finish;
        p["gunTime"] = finish;
        Json::Value splits(Json::arrayValue);
        Json::Value first;
        first["sequence"] = 1;
        splits.append(first);
        int sequence = 2;
        for (size_t c = 0; c < sheet.columns.size(); ++c) {
            const ActiveResultsColumn& column = sheet.columns[c];
            if (c < row.texts.size() && row.texts[c]) {
                const std::string text = trimmed(*row.texts[c]);
                if (sameNoCase(column.name, "gender")) {
                    if (text == "M") p[column.name] = "MALE";
                    else if (text == "F") p[column.name] = "FEMALE";
                } else {
                    p[column.name] = text;
                }
            }
            if (!column.hasTimes) continue;
            const int time = c < row.times.size() ? row.times[c] : -1;
            const bool timed = time >= 0;
            if (sameNoCase(column.name, "Chip time")) {
                if (timed) p["chipTimeResult"] = isoDuration(time);
                continue;
            }
            if (sameNoCase(column.name, "Gun time") && timed) {
                p["gunTimeResult"] = isoDuration(time);
                p["finalResult"] = isoDuration(time);
            }
            Json::Value split;
            split["sequence"] = sequence++;
            if (timed) split["splitTime"] = isoDuration(time);
            if (timed)
                if (const std::optional<double> v = speed(column.rateDistance, time)) split["averageSpeed"] = *v;
            splits.append(split);
        }
        if (lastTimed >= 0) {
            const ActiveResultsColumn& column = sheet.columns[static_cast<size_t>(lastTimed)];
            const int time = static_cast<size_t>(lastTimed) < row.times.size() ? row.times[lastTimed] : -1;
            // The rate distance wins over the pace distance.
            std::optional<double> average = speed(column.rateDistance, time);
            if (column.rateDistance == 0) average = speed(column.paceDistance, time);
            if (average) p["averageSpeed"] = *average;
        }
        Json::Value ranks(Json::arrayValue);
        Json::Value rank;
        rank["name"] = "overall";
        rank["rank"] = ++overall;
        ranks.append(rank);
        for (const auto& [name, place] : row.divisions) {
            Json::Value division;
            division["name"] = name.substr(0, kDivisionNameLength);
            division["rank"] = place;
            ranks.append(division);
        }
        p["divisionRanks"] = ranks;
        p["splitResults"] = splits;
        participants.append(p);
    }
    return participants;
}

std::optional<ActiveEventTarget> activeEventTarget(const Json::Value& activeEvent) {
    if (activeEvent.isObject() && activeEvent.isMember("externalId")) {
        const std::string applicationId = serviceKey(kActiveApplicationIdKey);
        if (applicationId.empty()) {
            reportMissingKey(kActiveApplicationIdKey);
            return std::nullopt;
        }
        const Json::Value& id = activeEvent["externalId"];
        return ActiveEventTarget{id.isString() ? id.asString() : id.toStyledString(), applicationId};
    }
    ActiveEventTarget target{"", kApplicationName};
    const std::string path = raceFiles().openForReading("ActiveWorksRace.txt");
    if (path.empty()) return target;  // no chosen race: the event id stays empty
    const Json::Value race = readJson(path);
    if (race.isNull()) return target;
    const Json::Value& root = race.isObject() ? race["rootEventId"] : Json::Value::nullSingleton();
    if (root.isNull()) {
        infoBox("Cannot create route. Need rootEventId from race.");
        return std::nullopt;
    }
    if (const auto n = jsonNumber<long long>(root)) target.eventId = std::to_string(*n);
    else if (const auto u = jsonNumber<unsigned long long>(root)) target.eventId = std::to_string(*u);
    else if (root.isString()) target.eventId = root.asString();
    else target.eventId = root.toStyledString();
    return target;
}

bool uploadActiveWorksResults(ServiceClient& client, const ActiveResultsSheet& sheet) {
    if (client.service() != OnlineService::ActiveWorks) {
        DebugLog("uploadActiveWorksResults: not the Active client");
        return false;
    }
    if (sheet.route.empty()) {
        infoBox("The listing names no route (ACTIVE WORKS ROUTE).");
        return false;
    }
    const std::optional<ActiveEventTarget> target = activeEventTarget(loadActiveEvent());
    if (!target) return false;
    const std::string name = routeName(sheet);
    const std::string key = activeRouteKey(name);
    const std::string query = "?externalApplicationId=" + urlEncode(target->applicationId);
    const std::string routes = eventsPath(*target);
    std::string reply;
    OnlineStatus status = activeRequest(client, "GET", routes + "/" + query, "", reply);
    const ActiveRouteLookup lookup =
        status == OnlineStatus::Ok ? findActiveRoute(reply, name) : ActiveRouteLookup::Unreadable;
    if (lookup == ActiveRouteLookup::Unreadable) {
        DebugLog("uploadActiveWorksResults: the route list could not be read");
        infoBox("The routes of the Active event could not be read. Nothing was sent.");
        return false;
    }
    if (lookup == ActiveRouteLookup::Missing) {
        std::string ignored;
        (void)activeRequest(client, "DELETE", routes + "/" + urlEncode(key) + query, "", ignored);
        status = activeRequest(client, "POST", routes + query, compact(activeRouteDocument(sheet)), reply);
        Json::Value created;
        if (parseJsonString(reply, created) && created.isObject() && created.isMember("message")) {
            infoBox("%s", created["message"].isString() ? created["message"].asCString()
                                                        : created["message"].toStyledString().c_str());
            return false;
        }
        if (status != OnlineStatus::Ok) {
            infoBox("The route could not be created. Nothing was sent.");
            return false;
        }
    }
    const std::string isoDate = toIsoDate(Settings.raceDate, Settings.dateFormat);
    status = activeRequest(client, "POST", routes + "/" + urlEncode(key) + "/participants" + query,
                           compact(activeParticipants(sheet, isoDate)), reply);
    if (status == OnlineStatus::NetworkFailed || status == OnlineStatus::Insecure) {
        infoBox("An error has occurred while processing your request. Please try again.\nIf the problem persists, "
                "please contact support.");
        return false;
    }
    infoBox("%s", styled(reply).c_str());
    return status == OnlineStatus::Ok;
}
