#include "online/clients/ctlive_client.h"

#include "core/base64.h"
#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/text_files.h"
#include "core/url_encoding.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "platform/settings_store.h"
#include "racedb/race_files.h"
#include "racedb/xml_text.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

namespace {

constexpr const char* kCsvType = "text/csv";
constexpr const char* kJsonType = "application/json";
// Seconds of the future-events window (five years).
constexpr long long kFutureWindow = 157680000;
// The count a page-count header may not reach.
constexpr int kPageLimit = 1000;

std::string stored(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

std::string raceFileText(const char* name) {
    const std::string path = raceFiles().openForReading(name);
    if (path.empty()) return {};
    return readWholeFile(path).value_or("");
}

bool writeRaceFile(const char* name, const std::string& bytes) {
    const std::string path = raceFiles().pathForWriting(name);
    if (path.empty() || !platform::writeFileAtomically(path, bytes)) {
        DebugLog("writeRaceFile: %s could not be written", name);
        return false;
    }
    return raceFiles().save(name);
}

bool isClientId(const std::string& id) {
    return id.size() == 8 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

std::string defaultConfig() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CTLiveConfig>\r\n<url>") +
           onlineServiceInfo(OnlineService::ChronoTrackLive).baseUrl + "</url>\r\n</CTLiveConfig>\r\n";
}

}  // namespace

CTLiveClient::CTLiveClient(ServiceSettings settings, std::string login, std::string password)
    : ServiceClient(OnlineService::ChronoTrackLive, std::move(settings)),
      basic_(base64_encode(login + ":" + password)) {}

std::string CTLiveClient::configPath() { return (registryStore().path().parent_path() / kCTLiveConfigFile).string(); }

std::string CTLiveClient::configUrl(const std::string& xml) {
    const size_t open = xml.find("<url>");
    if (open == std::string::npos) return {};
    const size_t from = open + 5;
    const size_t close = xml.find("</url>", from);
    if (close == std::string::npos) return {};
    std::string url = xmlUnescape(std::string_view(xml).substr(from, close - from));
    url.erase(0, url.find_first_not_of(" \t\r\n"));
    url.erase(url.find_last_not_of(" \t\r\n") + 1);
    return url;
}

CTLiveClient::Made CTLiveClient::make(std::shared_ptr<CTLiveClient>& client) {
    const std::string login = stored("ChronoTrack Live login");
    if (login.empty()) return Made::NoLogin;
    const std::string path = configPath();
    if (!platform::fileExists(path)) (void)platform::writeFileAtomically(path, defaultConfig());
    std::optional<std::string> xml = readWholeFile(path);
    if (!xml) return Made::NoConfig;
    ServiceSettings settings = loadServiceSettings(OnlineService::ChronoTrackLive, false);
    settings.baseUrl = configUrl(*xml);
    if (settings.baseUrl.find("qa-") != std::string::npos) {
        std::string production = onlineServiceInfo(OnlineService::ChronoTrackLive).baseUrl;
        production.pop_back();
        infoBox("Warning. You are connecting to the\nChronoTrack Live quality assurance database.\nIf you are working "
                "with an actual event, be sure the URL:\n%s\nis in the CTLiveConfig.xml file in the Quoravel folder.",
                production.c_str());
    }
    client = std::make_shared<CTLiveClient>(std::move(settings), login, stored("ChronoTrack Live password"));
    if (client->loadSelectedEvent()) {
        (void)client->loadRaces();
        (void)client->loadState();
    }
    return Made::Ok;
}

CTLiveClient::Made ctLiveClient(std::shared_ptr<CTLiveClient>& client) {
    client = std::dynamic_pointer_cast<CTLiveClient>(raceOnlineClient(OnlineService::ChronoTrackLive));
    if (client) return CTLiveClient::Made::Ok;
    const CTLiveClient::Made made = CTLiveClient::make(client);
    if (made == CTLiveClient::Made::Ok) raceOnlineClients()->install(client);
    return made;
}

bool CTLiveClient::loadSelectedEvent() {
    const std::string body = raceFileText(kCTLiveEventFile);
    if (body.empty()) return false;
    std::string id = eventId;
    if (!readCTLiveEvent(body, id, eventName, eventDate)) return false;
    eventId = id;
    return true;
}

bool CTLiveClient::loadRaces() { return readCTLiveRaces(raceFileText(kCTLiveRacesFile), races); }

bool CTLiveClient::loadState() {
    eventRegTime = 0;
    Json::Value root;
    const std::string body = raceFileText(kCTLiveStateFile);
    if (body.empty() || !parseJsonWin1252(body, root) || !root.isObject()) {
        (void)saveState();
        return false;
    }
    eventRegTime = std::max<long long>(0, jsonNumber<long long>(root["reg_unix_time"]).value_or(0));
    lastUpload = root.get("upload_lasta", "").isString() ? root["upload_lasta"].asString() : "";
    const Json::Value& list = root["races"];
    for (size_t i = 0; i < races.size(); ++i) {
        const Json::Value& r = list.isArray() && i < list.size() ? list[static_cast<Json::ArrayIndex>(i)] : Json::Value();
        const Json::Value& t = r.isObject() ? r["reg_unix_time"] : Json::Value();
        races[i].regTime = std::max<long long>(0, jsonNumber<long long>(t).value_or(0));
        races[i].selected = r.isObject() && r["selected"].isBool() && r["selected"].asBool();
    }
    return true;
}

bool CTLiveClient::saveState() {
    Json::Value root(Json::objectValue);
    root["reg_unix_time"] = static_cast<Json::Int64>(std::max<long long>(0, eventRegTime));
    root["upload_lasta"] = lastUpload;
    Json::Value list(Json::arrayValue);
    for (const CTLiveRace& r : races) {
        Json::Value item(Json::objectValue);
        item["reg_unix_time"] = static_cast<Json::Int64>(std::max<long long>(0, r.regTime));
        item["selected"] = r.selected;
        list.append(item);
    }
    root["races"] = list;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return writeRaceFile(kCTLiveStateFile, Json::writeString(builder, root) + "\n");
}

std::string CTLiveClient::clientQuery() const {
    const std::string id = serviceKey(kCTLiveClientIdKey);
    if (!isClientId(id)) {
        reportMissingKey(kCTLiveClientIdKey);
        return {};
    }
    return "?client_id=" + id;
}

OnlineStatus CTLiveClient::exchange(platform::HttpRequest& request, const char* contentType, platform::HttpReply& reply,
                                    const char* caller) {
    request.headers.push_back(std::string("Content-Type: ") + contentType);
    request.headers.push_back("Date: " + httpDateNow());
    request.headers.push_back("Authorization: Basic " + basic_);
    request.carriesSecret = true;
    return send(request, reply, caller);
}

OnlineStatus CTLiveClient::fetchEvents(bool futureOnly, std::vector<OnlineEvent>& events) {
    events.clear();
    const std::string query = clientQuery();
    if (query.empty()) return OnlineStatus::KeyMissing;
    const long long now = static_cast<long long>(std::time(nullptr));
    int pages = 0;  // not known before the first reply
    std::set<std::string> seen;
    for (int n = 1; pages == 0 || n <= pages; ++n) {
        platform::HttpRequest request;
        if (futureOnly) {
            request.method = "POST";
            request.url = url("filter/8/results" + query + "&format=json");
            request.body = "{\"min\": " + std::to_string(now) + ", \"max\": " + std::to_string(now + kFutureWindow) + "}";
        } else {
            request.url = url("event" + query + "&columns=event_name,event_id,event_start_time&size=1000&page=" +
                              std::to_string(n) + "&format=json");
        }
        platform::HttpReply reply;
        const OnlineStatus status = exchange(request, futureOnly ? kJsonType : kCsvType, reply, QV_HERE);
        if (status != OnlineStatus::Ok) return status;
        if (reply.body.empty() || ctLiveReplyRefused(reply.body)) return OnlineStatus::Refused;
        // Every page counts; an event a later page repeats is listed once.
        std::vector<OnlineEvent> page;
        if (!readCTLiveEventPage(reply.body, page)) return OnlineStatus::BadReply;
        for (OnlineEvent& e : page)
            if (seen.insert(e.id).second) events.push_back(std::move(e));
        if (pages == 0) {
            pages = ctLivePageCount(reply.header("X-Ctlive-Page-Count"));
            if (pages <= 0 || pages >= kPageLimit) {
                DebugLog("CTLiveClient::fetchEvents: no page count in the reply");
                return OnlineStatus::BadReply;
            }
        }
    }
    sortCTLiveEvents(events);
    return OnlineStatus::Ok;
}

OnlineStatus CTLiveClient::selectEvent(const OnlineEvent& event) {
    const std::string query = clientQuery();
    if (query.empty()) return OnlineStatus::KeyMissing;
    const std::string id = urlEncode(event.id);
    struct Fetch {
        std::string path;
        const char* file;
    };
    const Fetch fetches[] = {
        {"event/" + id + query + "&format=json", kCTLiveEventFile},
        {"meta.json/columns/entry" + query + "&eventID=" + id, kCTLiveColumnsFile},
        {"event/" + id + "/race" + query + "&columns=race_name,race_id&size=1000&format=json", kCTLiveRacesFile},
    };
    for (const Fetch& f : fetches) {
        platform::HttpRequest request;
        request.url = url(f.path);
        platform::HttpReply reply;
        const OnlineStatus status = exchange(request, kCsvType, reply, QV_HERE);
        if (status != OnlineStatus::Ok) return status;
        if (reply.body.empty() || ctLiveReplyRefused(reply.body)) return OnlineStatus::Refused;
        if (!writeRaceFile(f.file, reply.body)) return OnlineStatus::BadReply;
    }
    eventId = event.id;
    eventName = event.name;
    eventDate = event.date;
    if (!loadSelectedEvent() || !loadRaces()) return OnlineStatus::BadReply;
    // The stamps and the last upload time stay: a new choice does not reset them.
    if (!loadState()) return OnlineStatus::Ok;  // a fresh CTLive.ini was written
    return saveState() ? OnlineStatus::Ok : OnlineStatus::BadReply;
}

OnlineStatus CTLiveClient::fetchPage(CTLiveResource what, const CTLiveRace* race, int page, int max,
                                     long long modifiedSince, platform::HttpReply& reply) {
    reply = platform::HttpReply{};
    const std::string query = clientQuery();
    if (query.empty()) return OnlineStatus::KeyMissing;
    std::string path;
    switch (what) {
    case CTLiveResource::EventEntries: path = "event/" + urlEncode(eventId) + "/entry"; break;
    case CTLiveResource::RaceEntries:
        if (!race) return OnlineStatus::NotAvailable;
        path = "race/" + urlEncode(race->id) + "/entry";
        break;
    case CTLiveResource::Teams: path = "event/" + urlEncode(eventId) + "/team"; break;
    case CTLiveResource::Groups: path = "event/" + urlEncode(eventId) + "/groups"; break;
    }
    const bool entries = what == CTLiveResource::EventEntries || what == CTLiveResource::RaceEntries;
    path += query + "&page=" + std::to_string(page) + "&modified_since=" +
            std::to_string(entries ? modifiedSince : 0) + "&max=" + std::to_string(max) + "&elide_json=1&format=csv";
    platform::HttpRequest request;
    request.url = url(path);
    return exchange(request, kCsvType, reply, QV_HERE);
}

OnlineStatus CTLiveClient::putRegistrations(const std::string& document, bool async, std::string& replyText) {
    replyText.clear();
    if (document.empty()) return OnlineStatus::NotAvailable;
    const std::string query = clientQuery();
    if (query.empty()) return OnlineStatus::KeyMissing;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url("event.json/" + urlEncode(eventId) + "/entry" + query + (async ? "&async=true" : ""));
    request.body = document;
    platform::HttpReply reply;
    const OnlineStatus status = exchange(request, kCsvType, reply, QV_HERE);
    if (status == OnlineStatus::Ok) replyText = std::move(reply.body);
    return status;
}

bool CTLiveClient::trustedProgressUrl(const std::string& address) const {
    if (address.rfind("https://", 0) != 0) return false;
    const std::string host = platform::httpHost(address);
    return !host.empty() && host == platform::httpHost(settings().baseUrl);
}

OnlineStatus CTLiveClient::jobProgress(const std::string& progressUrl, std::string& replyText) {
    replyText.clear();
    // The credentials go only to the service itself.
    if (!trustedProgressUrl(progressUrl)) {
        DebugLog("CTLiveClient::jobProgress: a progress address off the service's host is not followed");
        return OnlineStatus::Insecure;
    }
    platform::HttpRequest request;
    request.url = progressUrl;
    platform::HttpReply reply;
    const OnlineStatus status = exchange(request, kCsvType, reply, QV_HERE);
    if (status == OnlineStatus::Ok) replyText = std::move(reply.body);
    return status;
}

OnlineStatus CTLiveClient::postExternalReport(const std::string& document, std::string& replyText) {
    replyText.clear();
    const std::string query = clientQuery();
    if (query.empty()) return OnlineStatus::KeyMissing;
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url("event/" + urlEncode(eventId) + "/external-report" + query);
    request.body = document;
    platform::HttpReply reply;
    const OnlineStatus status = exchange(request, kJsonType, reply, QV_HERE);
    if (status == OnlineStatus::Ok) replyText = std::move(reply.body);
    return status;
}
