#include "online/race_statistics.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/platform_names.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/version.h"
#include "online/frontend/race_persistent_agent.h"
#include "online/clients/service_keys.h"
#include "platform/network_state.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>

namespace {

namespace chr = std::chrono;

constexpr size_t kNameLimit = 100;

std::string escapeAmpersands(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("%26") : std::string(1, c);
    return out;
}

uint32_t fnv1a32(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string dateText(chr::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string regText(const char* name) {
    std::string value;
    if (openRegKey()) {
        (void)readRegString(name, value);
        closeRegKey();
    }
    return value;
}

bool statisticsTurnedOff() {
    int value = 1;
    bool found = false;
    if (openRegKey()) {
        found = readRegDword("Send race statistics", value);
        closeRegKey();
    }
    return found && value == 0;
}

// The installation's identifier, made (a random UUID) and kept on first use.
std::string installationId() {
    std::string id = regText("Installation id");
    if (!id.empty()) return id;
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    if (openRegKey()) {
        (void)writeRegString("Installation id", text);
        closeRegKey();
    }
    return text;
}

std::string platformOf(int number, const char* persistedLabel) {
    const std::string name = getPlatformName(number);
    if (!name.empty()) logWrite(4, QV_HERE, __LINE__, persistedLabel + name);
    return name;
}

chr::year_month_day todayLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return chr::year_month_day{chr::year{local.tm_year + 1900}, chr::month{static_cast<unsigned>(local.tm_mon + 1)},
                               chr::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace

std::optional<chr::year_month_day> raceStatisticsDate(const std::string& text, int dateFormat, int currentYear) {
    int a = 0, b = 0, c = 0;
    const char* pattern = dateFormat == 4 ? "%d-%d-%d" : "%d/%d/%d";
    if (std::sscanf(text.c_str(), pattern, &a, &b, &c) != 3) return std::nullopt;
    int year = 0, month = 0, day = 0;
    switch (dateFormat) {
    case 1:
    case 5: month = a, day = b, year = c; break;
    case 3:
    case 4:
    case 7: year = a, month = b, day = c; break;
    default: day = a, month = b, year = c; break;
    }
    if (year >= 0 && year < 100) year += year > currentYear % 100 ? 1900 : 2000;
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

bool inStatisticsWindow(chr::year_month_day race, chr::year_month_day today) {
    const long long d = (chr::sys_days{race} - chr::sys_days{today}).count();
    return d >= -3 && d <= 7;
}

std::string raceStatisticsDocument(const RaceStatisticsFacts& facts, chr::year_month_day date) {
    std::string name = escapeAmpersands(facts.raceName);
    const bool folderUsed = name.empty();
    if (folderUsed) {
        name = facts.raceFolder;
        logWrite(2, QV_HERE, __LINE__, "Race name is an empty string in the profile. Using the path " + name);
    }
    if (name.size() > kNameLimit) {
        logWrite(2, QV_HERE, __LINE__,
                 std::string("Race name is bigger than 100. Trimming ") + (folderUsed ? "front" : "back") +
                     ". Full race name " + name);
        name = folderUsed ? name.substr(name.size() - kNameLimit) : name.substr(0, kNameLimit);
    }
    const std::string when = dateText(date);
    Json::Value doc(Json::objectValue);
    doc["eventName"] = name;
    doc["eventDate"] = when;
    doc["timingCompany"] = facts.timingCompany.empty() ? "Unknown" : facts.timingCompany;
    doc["sessionId"] = std::to_string(fnv1a32(facts.installationId + name + when));
    doc["timingSoftwareName"] = "Quoravel";
    doc["timingSoftwareVersion"] = facts.version;
    doc["participantCount"] = facts.participantCount;
    doc["finisherCount"] = facts.finisherCount;
    doc["numberOfRaces"] = facts.numberOfRaces;
    doc["registrationSystem"] = facts.registrationSystem.empty() ? Json::Value() : Json::Value(facts.registrationSystem);
    doc["resultsSystem"] = facts.resultsSystem.empty() ? Json::Value() : Json::Value(facts.resultsSystem);
    for (const std::string& label : facts.chipSystems) {
        Json::Value chip;
        chip["label"] = label;
        doc["chipSystems"].append(chip);
    }
    logWrite(3, QV_HERE, __LINE__,
             "Closing eventName '" + name + "' eventDate " + when + " timingCompany '" +
                 doc["timingCompany"].asString() + "' registrationSystem '" + facts.registrationSystem +
                 "' resultsSystem '" + facts.resultsSystem + "' participantCount " +
                 std::to_string(facts.participantCount) + " finisherCount " + std::to_string(facts.finisherCount) +
                 " numberOfRaces " + std::to_string(facts.numberOfRaces));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, doc);
}

RaceStatisticsOutcome sendRaceStatistics(const RaceStatisticsFacts& facts, chr::year_month_day today,
                                         const ServiceSettings& settings) {
    const std::string login = serviceKey("statistics login");
    const std::string password = serviceKey("statistics password");
    if (login.empty() || password.empty()) return RaceStatisticsOutcome::NotConfigured;
    // Without the service's address there is nowhere to report to; race close shows no box.
    if (settings.baseUrl.empty()) {
        logWrite(3, QV_HERE, __LINE__, "No Pellmark base URL: the race statistics are not sent");
        return RaceStatisticsOutcome::NotConfigured;
    }
    if (statisticsTurnedOff()) return RaceStatisticsOutcome::TurnedOff;
    if (facts.raceDate.empty()) return RaceStatisticsOutcome::NoDate;
    const int currentYear = static_cast<int>(today.year());
    const std::optional<chr::year_month_day> date = raceStatisticsDate(facts.raceDate, facts.dateFormat, currentYear);
    if (!date) return RaceStatisticsOutcome::NoDate;
    if (!inStatisticsWindow(*date, today)) return RaceStatisticsOutcome::OutsideWindow;

    const std::string document = raceStatisticsDocument(facts, *date);
    logWrite(4, QV_HERE, __LINE__, "Payload " + document);
    ServiceClient client(OnlineService::Pellmark, settings);
    if (client.signIn(login, password, true) != OnlineStatus::Ok) {
        const std::string refusal = client.signInRefusal();
        logWrite(2, QV_HERE, __LINE__,
                 "Failed to sign in to send the RaceStatistics" + (refusal.empty() ? std::string() : ": " + refusal));
        return RaceStatisticsOutcome::SignInFailed;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = client.serviceUrl("v1/results-report");
    request.carriesSecret = true;
    request.headers = {"Authorization: Bearer " + client.session().key, "Content-Type: application/json"};
    request.body = document;
    platform::HttpReply reply;
    if (client.request(request, reply, QV_HERE) != OnlineStatus::Ok) {
        logWrite(2, QV_HERE, __LINE__, "Failed to send the RaceStatistics with data " + document);
        return RaceStatisticsOutcome::Failed;
    }
    return RaceStatisticsOutcome::Sent;
}

RaceStatisticsFacts collectRaceStatistics(std::vector<std::string> chipSystems) {
    RaceStatisticsFacts facts;
    facts.raceName = Settings.raceName;
    facts.raceFolder = raceFolder;
    facts.raceDate = Settings.raceDate;
    facts.dateFormat = Settings.dateFormat;
    facts.timingCompany = regText("Timing company");
    facts.installationId = installationId();
    std::string version = getVersionString();
    if (version.starts_with("Version ")) version.erase(0, 8);
    facts.version = version.substr(0, version.find(' '));
    int records = 0, live = 0;
    if (recordStore().count(records, live) != RecordStatus::Ok) records = 0;
    facts.participantCount = records;
    std::set<int> finishers;
    for (EventResults* event : raceEvents().all()) {
        if (!event || event->type == kEventStart) continue;
        ++facts.numberOfRaces;
        const int count = event->getN_bibs();
        for (int place = 1; place <= count; ++place) {
            const int r = event->getFin(place);
            if (r >= 1 && r < records) finishers.insert(r);
        }
    }
    facts.finisherCount = static_cast<int>(finishers.size());
    if (RacePersistentAgent* store = RacePersistentAgent::GetInstance()) {
        facts.registrationSystem = platformOf(store->GetRegistrationPlatform(), "Persisted Registration System ");
        facts.resultsSystem = platformOf(store->GetResultsPlatform(), "Persisted Results Platform ");
    }
    facts.chipSystems = std::move(chipSystems);
    return facts;
}

RaceStatisticsOutcome reportRaceStatisticsAtClose(std::vector<std::string> chipSystems) {
    // Nothing of the race is gathered when the account is not configured.
    if (serviceKey("statistics login").empty() || serviceKey("statistics password").empty())
        return RaceStatisticsOutcome::NotConfigured;
    if (!platform::networkAlive()) {
        logWrite(3, QV_HERE, __LINE__, "No network connection: the race statistics are not sent");
        return RaceStatisticsOutcome::NoNetwork;
    }
    return sendRaceStatistics(collectRaceStatistics(std::move(chipSystems)), todayLocal(),
                              loadServiceSettings(OnlineService::Pellmark, false));
}
