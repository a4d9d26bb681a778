/*
 * Talks to RaceIt by posting XML documents and keeps the chosen event and the next start id in the
 * race folder. makeRaceItClient takes the stored login and password and builds a client, which
 * finds its endpoint once on construction. Each request function then creates a complete document
 * with the credentials in it and hands it to post, the one place that sends. The two race-folder
 * files are written through writeRaceText and read back by the matching functions here.
 */
#include "online/clients/raceit_client.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/text_files.h"
#include "online/clients/online_config_files.h"
#include "online/downloads/raceit_pages.h"
#include "racedb/race_files.h"
#include "racedb/xml_text.h"

#include <cstdio>

namespace {

// Opens the RaceItRequest element without closing it; both request builders must append the
// closing tag. Login and password are attribute values, so a quote or "&" in them has to be
// escaped.
std::string header(const std::string& login, const std::string& password) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<RaceItRequest user=\"" + xmlEscape(login) +
           "\" password=\"" + xmlEscape(password) + "\">\r\n";
}

// The key is closed only if it was opened. A key that cannot be opened gives an empty text, which
// makeRaceItClient treats as no stored login.
std::string storedSetting(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

}  // namespace

std::string raceItEventsRequest(const std::string& login, const std::string& password) {
    return header(login, password) + "  <getEvents/>\r\n</RaceItRequest>\r\n";
}

std::string raceItRegistrationsRequest(const std::string& login, const std::string& password,
                                       const std::string& eventId, int pageSize, long long from) {
    // from is the lower bound of the registration ids and pageSize the largest number wanted, so a
    // caller pages by raising from between calls.
    return header(login, password) + "  <getRegistrations>\r\n    <eventID>" + xmlEscape(eventId) +
           "</eventID>\r\n    <maxRegistrations>" + std::to_string(pageSize) +
           "</maxRegistrations>\r\n    <regID>\r\n      <from>" + std::to_string(from) +
           "</from>\r\n    </regID>\r\n  </getRegistrations>\r\n</RaceItRequest>\r\n";
}

// The endpoint is stored here, so a later edit of the configuration file reaches only clients made
// afterwards. configuredEndpoint loads its own settings and does not depend on the ones moved into
// the base.
RaceItClient::RaceItClient(ServiceSettings settings, std::string login, std::string password)
    : ServiceClient(OnlineService::RaceIt, std::move(settings)), endpoint_(configuredEndpoint()),
      login_(std::move(login)), password_(std::move(password)) {}

std::string RaceItClient::configuredEndpoint() {
    // The leading "::" selects the free function; without it the name would find this static
    // member, which takes no arguments. The fallback is loaded even when the file exists.
    return ::configuredEndpoint(kRaceItConfigFile, loadServiceSettings(OnlineService::RaceIt, false).baseUrl);
}

OnlineStatus RaceItClient::post(const std::string& document, std::string& reply, const char* caller) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers.push_back("Content-Type: text/xml; charset=UTF-8");
    request.body = document;
    request.carriesSecret = true;  // the login and password
    platform::HttpReply answer;
    const OnlineStatus status = send(request, answer, caller);
    // The reply is replaced whatever the status is, so callers must check the status before
    // reading it.
    reply = std::move(answer.body);
    return status;
}

OnlineStatus RaceItClient::getEvents(std::string& reply) {
    return post(raceItEventsRequest(login_, password_), reply, QV_HERE);
}

OnlineStatus RaceItClient::getRegistrations(const std::string& eventId, int pageSize, long long from,
                                            std::string& reply) {
    return post(raceItRegistrationsRequest(login_, password_, eventId, pageSize, from), reply,
                QV_HERE);
}

std::shared_ptr<RaceItClient> makeRaceItClient() {
    const std::string login = storedSetting("RaceIt login");
    // The box is shown before null is returned, so a caller can simply stop without a message of
    // its own.
    if (login.empty()) {
        infoBox("Go to Online/RaceIt/Save login/password");
        return nullptr;
    }
    return std::make_shared<RaceItClient>(loadServiceSettings(OnlineService::RaceIt, false), login,
                                          storedSetting("RaceIt password"));
}

OnlineEvent loadRaceItEvent() {
    const std::string path = raceFiles().openForReading(kRaceItEventFile);
    if (path.empty()) return {};
    return readRaceItEventFile(readFileToString(path));
}

bool saveRaceItEvent(const OnlineEvent& event) {
    // Event names are free text: "5K & 10K" would make the file malformed if written unescaped.
    return writeRaceText(kRaceItEventFile, "<event>\r\n  <event_name>" + xmlEscape(event.name) +
                                               "</event_name>\r\n  <event_id>" + xmlEscape(event.id) +
                                               "</event_id>\r\n  <event_date>" + xmlEscape(event.date) +
                                               "</event_date>\r\n</event>\r\n");
}

long long readRaceItStartId() {
    const std::string path = raceFiles().openForReading(kRaceItStartFile);
    if (path.empty()) {
        // The answer is 0 whether or not the file could be created, so a failed write is only
        // logged.
        if (!writeRaceItStartId(0)) DebugLog("readRaceItStartId: %s could not be written", kRaceItStartFile);
        return 0;
    }
    const std::string text = readFileToString(path);
    const size_t at = text.find("<registration_start>");
    long long start = 0;
    // The npos test comes first, so the pointer is never formed from a failed search.
    // "<registration_start>1501" gives 1501; a missing tag, text that is no number or a negative
    // value gives 0, and the file stays unchanged.
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "<registration_start>%lld", &start) != 1 || start < 0)
        return 0;
    return start;
}

bool writeRaceItStartId(long long start) {
    // The tag has to match the one readRaceItStartId searches for, or the stored id would read
    // back as 0.
    return writeRaceText(kRaceItStartFile,
                         "<Race>\r\n  <registration_start>" + std::to_string(start) + "</registration_start>\r\n</Race>\r\n");
}
