#include "online/clients/service_client.h"

#include "core/debug_log.h"
#include "core/digests.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/instants.h"
#include "core/json_number.h"
#include "core/json_text.h"
#include "core/message_boxes.h"
#include "core/online_session.h"
#include "core/registry.h"
#include "core/secret_scrub.h"
#include "online/clients/service_credentials.h"
#include "core/url_encoding.h"
#include "core/version.h"
#include "online/clients/race_lists.h"
#include "online/clients/runsignup_change_event.h"
#include "online/clients/service_answer.h"
#include "online/clients/service_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

namespace {

using S = OnlineService;

// One row per service. The addresses are the published API address, test site and web site, as
// each service's own public documentation gives them; empty where a service publishes none (the
// user then sets "<Service> base URL"). The README lists each with its source. The setting
// "<Service> base URL" points a service elsewhere. In the order of OnlineService.
constexpr std::array<OnlineServiceInfo, kOnlineServiceCount> kServices = {{
    {.service = S::RunSignUp, .regSystem = 9, .platform = 10, .name = "RunSignUp",
     .baseUrl = "https://runsignup.com/Rest/", .testBaseUrl = "https://test.runsignup.com/Rest/",
     .credentialName = "RunSignUp", .signInPath = "login/?format=json", .signInCaption = "RunSignUp Registration",
     .signedIn = "You are logged into RunSignUp as\n", .namesUser = true, .raceListFile = "RunSignUpRaces.txt",
     .chosenRaceFile = "RunSignUpRace.txt", .raceListPageSize = 1000, .racesByDate = true,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n\nEVENTS\nEvent ID\tEvent Name\n",
     .downloads = ServiceDownloads::EventRuns, .uploads = kUploadsCustomResults},
    // The results service speaks RunSignUp's API at RunSignUp's address, with its login.
    {.service = S::QuoravelResults, .regSystem = 10, .platform = 17, .name = "Quoravel Results",
     .baseUrl = "https://runsignup.com/Rest/", .testBaseUrl = "https://test.runsignup.com/Rest/",
     .credentialName = "RunSignUp", .signInPath = "login/?format=json", .signInCaption = "RunSignUp Registration",
     .signedIn = "You are logged into RunSignUp as\n",
     .testSiteSignedIn = "You are logged into the RunSignUp test site as\n", .namesUser = true,
     .raceListFile = "RunSignUpRaces.txt", .chosenRaceFile = "RunSignUpRace.txt", .raceListPageSize = 1000,
     .racesByDate = true, .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n\nEVENTS\nEvent ID\tEvent Name\n",
     .downloads = ServiceDownloads::EventRuns, .uploads = kUploadsCustomResults},
    {.service = S::RaceEntry, .regSystem = 6, .platform = 6, .name = "RaceEntry",
     .baseUrl = "https://www.raceentry.com/softwareapi/", .testBaseUrl = "https://demo.raceentry.com/softwareapi/",
     .credentialName = "RaceEntry", .signInPath = "login?format=json", .signInCaption = "RaceEntry Registration",
     .signedIn = "You are logged into RaceEntry as\n", .namesUser = true, .raceListFile = "RaceEntryRaces.txt",
     .chosenRaceFile = "RaceEntryRace.txt", .chosenRaceFromList = true,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n", .downloads = ServiceDownloads::WholeRace,
     .participantPaging = ParticipantPaging::Number, .participantId = "participant_id",
     .stamp = ServiceStamp::Text, .stampMember = "last_modified"},
    {.service = S::TheDriven, .regSystem = 12, .platform = 13, .name = "TheDriven", .credentialName = "TheDriven",
     .signInPath = "login/?format=json", .signInCaption = "TheDriven Registration",
     .signedIn = "You are logged into TheDriven", .raceListFile = "TheDrivenRaces.txt",
     .chosenRaceFile = "TheDrivenRace.txt", .raceListPageSize = 250,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n\nEVENTS\nEvent ID\tEvent Name\n",
     .downloads = ServiceDownloads::EventRuns, .participantPaging = ParticipantPaging::Number,
     .participantId = "registration_id", .stamp = ServiceStamp::UnixSeconds, .stampMember = "last_modified"},
    {.service = S::ZapEvent, .regSystem = 14, .platform = 15, .name = "ZapEvent",
     .baseUrl = "https://www.zapevent.com/api/", .credentialName = "ZapEvent", .signInPath = "rest/login/?format=json",
     .signInCaption = "ZapEvent Registration", .signedIn = "You are logged into ZapEvent as\n", .namesUser = true,
     .raceListFile = "ZapEventEvents.txt", .chosenRaceFile = "ZapEventEvent.txt",
     .noChosenRace = "You have not selected a\nZapEvent event.",
     .raceHeading = "EVENT\nName:\t%s\nDate:\t%s\nID:\t%s\n\nACTIVITIES\nID\tActivity Name\n",
     .downloads = ServiceDownloads::EventRuns, .stamp = ServiceStamp::ParticipantId},
    {.service = S::SignMeUp, .regSystem = 11, .platform = 11, .name = "SignMeUp", .credentialName = "SignMeUp",
     .signIn = SignInKind::Query, .signInPath = "login/?", .signInCaption = "SignMeUp Registration",
     .signedIn = "You are logged into SignMeUp", .raceListFile = "SignMeUpRaces.txt",
     .chosenRaceFile = "SignMeUpRace.txt", .racesByDate = true, .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n",
     .downloads = ServiceDownloads::WholeRace, .participantPaging = ParticipantPaging::One,
     .participantId = "confirmation_code", .stamp = ServiceStamp::Text, .stampMember = "last_modified"},
    {.service = S::ImAthlete, .regSystem = 16, .platform = 16, .name = "imATHLETE", .credentialName = "imATHLETE",
     .signIn = SignInKind::Query, .signInPath = "Authenticate/V2/JSON?", .signInCaption = "imATHLETE Registration",
     .signedIn = "You are logged into imATHLETE", .raceListFile = "imATHLETERaces.txt",
     .chosenRaceFile = "imATHLETERace.txt", .raceListAtSignIn = true, .chosenRaceFromList = true, .racesByDate = true,
     .noChosenRace = "You have not selected a\nimATHLETE race.",
     .raceHeading = "EVENT\nName:\t%s\nDate:\t%s\nID:\t%s\n\nCLASSES\nClass Name\n",
     .downloads = ServiceDownloads::WholeRace, .participantPaging = ParticipantPaging::Number,
     .participantPageSize = 1000, .participantId = "Reg_ID", .stamp = ServiceStamp::ServiceClock,
     .countsRuns = true},
    {.service = S::MyLaps, .regSystem = 18, .platform = 19, .name = "MyLaps", .credentialName = "MyLaps",
     .signInPath = "login/?format=json", .signInCaption = "MyLaps Registration",
     .signedIn = "You are logged into MyLaps", .raceListFile = "MyLapsRaces.txt", .chosenRaceFile = "MyLapsRace.txt",
     .raceListPageSize = 250, .racesByDate = true,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n\nEVENTS\nEvent ID\tEvent Name\n",
     .downloads = ServiceDownloads::EventRuns, .uploads = kUploadsCustomResults},
    {.service = S::Lightbox, .regSystem = 19, .platform = 20, .name = "Lightbox", .credentialName = "LIGHTBOX",
     .signInPath = "login/?format=json", .signInCaption = "Lightbox Registration",
     .signedIn = "You are logged into Lightbox as ", .namesUser = true},
    {.service = S::Pellmark, .regSystem = 15, .platform = 8, .name = "Pellmark", .credentialName = "Pellmark",
     .signIn = SignInKind::ClientKeys, .signInPath = "oauth/authorize", .signInCaption = "Pellmark Registration",
     .signedIn = "You are logged into Pellmark", .raceListFile = "PellmarkRaces.txt",
     .chosenRaceFile = "PellmarkRace.txt", .chosenRaceFromList = true, .racesByDate = true,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n", .downloads = ServiceDownloads::EventRuns,
     .participantPaging = ParticipantPaging::Number, .participantId = "participantId",
     .stamp = ServiceStamp::ServiceClock, .uploads = kUploadsCustomResults},
    {.service = S::Rtrt, .regSystem = 8, .platform = 9, .name = "RTRT", .baseUrl = "https://api.rtrt.me/",
     .credentialName = "RTRT", .signIn = SignInKind::AppKeys, .signInPath = "login?",
     .signInCaption = "RTRT Registration", .signedIn = "You are logged into RTRT as\n", .namesUser = true,
     .raceListFile = "RTRTEvents.txt", .chosenRaceFile = "RTRTEvent.txt",
     .noChosenRace = "You have not selected a\nRTRT race.", .raceHeading = "EVENT\nName:\t%s\nDate:\t%s\n%s",
     .headingDescribes = true, .downloads = ServiceDownloads::WholeRace,
     .participantPaging = ParticipantPaging::Marker, .participantId = "pid"},
    // ESEO's paths begin with '/'.
    {.service = S::Eseo, .regSystem = 21, .platform = 22, .name = "ESEO", .credentialName = "ESEO",
     .signIn = SignInKind::Json, .signInPath = "/login", .signInCaption = "ESEO registration System",
     .signedIn = "Logged into ESEO.", .raceListFile = "ESEORaces.txt", .chosenRaceFile = "ESEORace.txt",
     .chosenRaceFromList = true, .racesByDate = true, .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n",
     .downloads = ServiceDownloads::WholeRace, .participantPaging = ParticipantPaging::One,
     .participantPageSize = 0, .stamp = ServiceStamp::UnixSeconds, .stampMember = "updated_at"},
    {.service = S::Tfrrs, .regSystem = 17, .platform = 18, .name = "TFRRS", .credentialName = "TFRRS-XC",
     .webUrl = "https://www.tfrrs.org/", .signIn = SignInKind::Challenge, .signInCaption = "TFRRS Registration",
     .signedIn = "You are logged into TFRRS", .raceListFile = "TFRRSMeets.txt", .chosenRaceFile = "TFRRSMeet.txt",
     .raceListAtSignIn = true, .chosenRaceFromList = true, .racesByDate = true, .futureByDate = true,
     .raceHeading = "MEET\nName:\t%s\nDate:\t%s\nmeet_id:\t%s"},
    {.service = S::Eventbrite, .regSystem = 5, .platform = 5, .name = "Eventbrite",
     .baseUrl = "https://www.eventbriteapi.com/v3/", .credentialName = "Eventbrite",
     .webUrl = "https://www.eventbrite.com/", .signIn = SignInKind::Token, .raceListFile = "EventbriteEvents.txt",
     .chosenRaceFile = "EventbriteEvent.txt", .raceHeading = "EVENT\nName:\t%s\nDate:\t%s\n%s",
     .headingDescribes = true, .downloads = ServiceDownloads::WholeRace,
     .participantPaging = ParticipantPaging::Continuation, .participantPageSize = 50, .stamp = ServiceStamp::UtcText,
     .stampMember = "changed"},
    // Its API prefix ends in "/v1.0/"; its sign-in page is under its web site.
    {.service = S::GetMeRegistered, .regSystem = 20, .platform = 21, .name = "GetMeRegistered",
     .credentialName = "GetMeRegistered", .signIn = SignInKind::Token, .raceListFile = "GetMeRegisteredEvents.txt",
     .chosenRaceFile = "GetMeRegisteredEvent.txt", .raceHeading = "EVENT\nName:\t%s\nDate:\t%s\n%s",
     .headingDescribes = true, .downloads = ServiceDownloads::WholeRace,
     .participantPaging = ParticipantPaging::Number, .participantPageSize = 500, .stamp = ServiceStamp::Text,
     .stampMember = "last_modified_date"},
    {.service = S::ActiveWorks, .regSystem = 2, .platform = 2, .name = "ActiveWorks", .credentialName = "ActiveWorks",
     .signIn = SignInKind::Token, .raceListFile = "ActiveWorksRaces.txt", .chosenRaceFile = "ActiveWorksRace.txt",
     .chosenRaceFromList = true, .racesByDate = true, .futureByDate = true,
     .raceHeading = "RACE\nName:\t%s\nDate:\t%s\nID:\t%s\n", .downloads = ServiceDownloads::WholeRace,
     .participantPaging = ParticipantPaging::Number, .participantPageSize = 1000, .participantId = "registrationId",
     .stamp = ServiceStamp::UnixMs, .stampMember = "registrationLastModifiedDate"},
    {.service = S::ChronoTrackLive, .regSystem = 4, .platform = 4, .name = "ChronoTrack Live",
     .baseUrl = "https://api.chronotrack.com/api/", .testBaseUrl = "https://qa-api.chronotrack.com/api/",
     .credentialName = "ChronoTrack Live", .signIn = SignInKind::OwnClient,
     .signInCaption = "ChronoTrack Live Registration"},
    // Their endpoints come from XactConfig.xml and RaceItConfig.xml, else from the setting.
    {.service = S::Xact, .regSystem = 13, .platform = 14, .name = "Xact", .credentialName = "Xact",
     .signIn = SignInKind::OwnClient, .signInCaption = "Xact Login"},
    {.service = S::RaceIt, .regSystem = 7, .platform = 7, .name = "RaceIt", .credentialName = "RaceIt",
     .signIn = SignInKind::OwnClient, .signInCaption = "RaceIt Registration"},
}};

// Each service has its row, at its own place, and no two share a RegSystem code or platform
// number (the init data, stamps and the race's online system are kept by them).
constexpr bool rowsInOrder() {
    for (size_t i = 0; i < kServices.size(); ++i) {
        if (static_cast<size_t>(kServices[i].service) != i) return false;
        for (size_t j = 0; j < i; ++j)
            if (kServices[j].regSystem == kServices[i].regSystem || kServices[j].platform == kServices[i].platform)
                return false;
    }
    return true;
}
static_assert(rowsInOrder(), "one row per service, in the order of OnlineService, each code its own");

// A row holds what its sign-in and download need: a path and a login dialog for a sign-in of
// its own, the chosen race's file and heading for a download, a member for a stamp.
constexpr bool rowsComplete() {
    for (const OnlineServiceInfo& row : kServices) {
        const bool signsIn = row.signIn != SignInKind::Token && row.signIn != SignInKind::OwnClient;
        if (signsIn && (!*row.signInCaption || (row.signIn != SignInKind::Challenge && !*row.signInPath))) return false;
        const bool choosesRace = *row.raceListFile || row.downloads != ServiceDownloads::None;
        if (choosesRace && (!*row.chosenRaceFile || !*row.raceHeading)) return false;
        if (row.participantPaging != ParticipantPaging::None && row.downloads == ServiceDownloads::None) return false;
        const bool member = row.stamp != ServiceStamp::None && row.stamp != ServiceStamp::ServiceClock &&
                            row.stamp != ServiceStamp::ParticipantId;
        if (member != (*row.stampMember != '\0')) return false;
        if (row.countsRuns && row.stamp != ServiceStamp::ServiceClock) return false;
    }
    return true;
}
static_assert(rowsComplete(), "a row lacks what its sign-in or download needs");

std::string readSetting(const std::string& name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name.c_str(), value);
        closeRegKey();
    }
    return value;
}

int readSeconds(const char* name, int fallback) {
    int value = 0;
    bool found = false;
    if (openRegKey()) {
        found = readRegDword(name, value);
        closeRegKey();
    }
    return found && value > 0 ? value : fallback;
}

// A member's text: strings as they are, numbers in decimal, anything else empty.
std::string text(const Json::Value& parent, const char* name) {
    if (!parent.isObject()) return {};
    const Json::Value& v = parent[name];
    if (v.isString() || v.isNumeric() || v.isBool()) return v.asString();
    return {};
}

bool has(const Json::Value& parent, const char* name) {
    return parent.isObject() && parent.isMember(name) && !parent[name].isNull();
}

std::string styled(const Json::Value& value) { return value.toStyledString(); }

// The success box: the service's text, followed by the user's name where it names them.
std::string signedInText(S service, bool testSite, const std::string& userName) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    std::string text = testSite && info.testSiteSignedIn ? info.testSiteSignedIn : info.signedIn;
    if (info.namesUser) text += userName;
    return text;
}

// A network error's text with every address in it cut to its scheme and host: its path or
// query may hold a key or token, and the text reaches the log and the timer's box.
std::string withoutAddresses(std::string_view text) {
    const auto bounds = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '(' || c == ')' ||
               c == '<' || c == '>';
    };
    std::string out;
    size_t from = 0;
    for (size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", from)) {
        size_t begin = at;
        while (begin > from && !bounds(text[begin - 1])) --begin;
        size_t end = at + 3;
        while (end < text.size() && !bounds(text[end])) ++end;
        std::string_view host = text.substr(at + 3, end - at - 3);
        host = host.substr(0, host.find_first_of("/?#"));
        if (const size_t user = host.rfind('@'); user != std::string_view::npos) host.remove_prefix(user + 1);
        out.append(text.substr(from, begin - from));
        out.append(text.substr(begin, at + 3 - begin)).append(host);
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

constexpr const char* kErrorBox =
    "An error has occurred while processing your request. Please try again.\nIf the problem persists, please "
    "contact support@quoravel.example";

}  // namespace

const std::array<OnlineServiceInfo, kOnlineServiceCount>& onlineServices() { return kServices; }

const OnlineServiceInfo& onlineServiceInfo(OnlineService service) {
    return kServices[static_cast<size_t>(service)];
}

int onlinePlatformOf(OnlineService service) { return onlineServiceInfo(service).platform; }

bool isTokenService(OnlineService service) { return onlineServiceInfo(service).signIn == SignInKind::Token; }

ServiceSettings loadServiceSettings(OnlineService service, bool testSite) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    ServiceSettings settings;
    settings.baseUrl = readSetting(std::string(info.name) + " base URL");
    if (settings.baseUrl.empty()) settings.baseUrl = testSite && *info.testBaseUrl ? info.testBaseUrl : info.baseUrl;
    settings.caFile = readSetting("Online CA file");
    settings.connectTimeoutSeconds = readSeconds("Online connect time-out", 20);
    settings.timeoutSeconds = readSeconds("Online time-out", 60);
    return settings;
}

std::string serviceWebAddress(OnlineService service) {
    const OnlineServiceInfo& info = onlineServiceInfo(service);
    std::string address = readSetting(std::string(info.name) + " web URL");
    if (address.empty()) address = info.webUrl;
    if (!address.empty() && address.back() != '/') address += '/';
    return address;
}

std::string missingAddressText(OnlineService service, bool web) {
    return std::string("Set ") + onlineServiceInfo(service).name + (web ? " web URL" : " base URL") +
           " in the settings";
}

long long retryAfterSeconds(const std::string& header, long long now) {
    if (!header.empty() && header.size() <= 9 &&
        std::all_of(header.begin(), header.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::stoll(header);
    const long long at = httpDateToUnix(header);
    return at < 0 ? -1 : std::max(0LL, at - now);
}

std::string requestFailureText(OnlineService service, OnlineStatus status, const platform::HttpReply& reply) {
    const std::string name = onlineServiceInfo(service).name;
    switch (status) {
    case OnlineStatus::Refused:
        if (reply.code == 429) return name + " answered HTTP 429: too many requests";
        return name + " answered HTTP " + std::to_string(reply.code);
    case OnlineStatus::NetworkFailed:
        return "no reply from " + name +
               (reply.error.empty() ? std::string() : " (" + withoutAddresses(reply.error) + ")");
    case OnlineStatus::Insecure: return name + "'s address is plain http, which carries no password";
    case OnlineStatus::NoAddress: return missingAddressText(service);
    case OnlineStatus::TooLarge: return name + "'s reply was larger than any it sends, and was not read";
    case OnlineStatus::Cancelled: return "cancelled";
    default: return name + "'s reply could not be read";
    }
}

std::string signInFailureText(OnlineService service, OnlineStatus status) {
    const std::string name = onlineServiceInfo(service).name;
    switch (status) {
    case OnlineStatus::SignInRefused: return name + " refused the stored login";
    case OnlineStatus::KeyMissing: return "this installation has no key for " + name;
    case OnlineStatus::Refused: return name + " refused the sign-in (an HTTP error)";
    case OnlineStatus::NetworkFailed: return "no reply from " + name + " to the sign-in";
    default: return "the sign-in to " + name + " failed: " + requestFailureText(service, status, {});
    }
}

SignInReply parseSignInReply(OnlineService service, std::string_view replyText, bool testSite) {
    SignInReply result;
    result.alwaysShown = true;
    Json::Value reply;
    if (!parseJsonString(replyText, reply) || !reply.isObject()) {
        result.message = kErrorBox;
        return result;
    }
    const std::string name = onlineServiceInfo(service).name;
    // A refusal: its box (`box`, or the box followed by what the service answered), and the
    // service's words for a quiet sign-in's caller.
    const auto refused = [&](std::string box, bool wordsInBox) {
        result = SignInReply{};
        result.answered = serviceAnswerText(reply);
        result.message = wordsInBox ? std::move(box) : box + "\n" + name + " answered: " + result.answered;
        return result;
    };
    switch (service) {
    case S::Rtrt: {
        const Json::Value& info = reply["info"];
        if (text(reply["success"], "type") != "ok" || !has(info, "user") || !info["user"].isObject())
            return refused(styled(reply), true);
        const Json::Value& user = info["user"];
        result.ok = true;
        result.accessKey = text(reply, "token");
        result.appId = text(reply, "appid");
        result.userName = text(user, "fname") + " " + text(user, "lname");
        result.message = signedInText(service, testSite, result.userName);
        return result;
    }
    case S::Eseo: {
        if (!has(reply, "message")) return refused("Login to ESEO failed", false);
        result.message = text(reply, "message");
        if (result.message != "Login successful") return refused(result.message, true);
        const Json::Value& data = reply["data"];
        result.accessKey = text(data, "tmp_key");
        result.accessSecret = text(data, "tmp_secret");
        if (result.accessKey.empty()) return refused("Login to ESEO failed", false);
        result.ok = true;
        result.message = signedInText(service, testSite, {});
        return result;
    }
    case S::Pellmark: {
        const Json::Value& data = reply["data"];
        if (!has(reply, "data") || !data.isObject()) return refused("Problem fetching authorize data from Pellmark.", false);
        result.accessKey = text(data, "access_token");
        result.accessSecret = text(data, "refresh_token");
        const Json::Value& expires = data["expires_in"];
        if (const auto seconds = jsonNumber<long long>(expires)) result.expiresIn = *seconds;
        else if (expires.isString()) result.expiresIn = std::atoll(expires.asCString());
        if (result.accessKey.empty()) return refused("Problem fetching authorize data from Pellmark.", false);
        break;
    }
    case S::SignMeUp: {
        if (!has(reply, "credential")) return refused("Login or password problem", false);
        const Json::Value& credential = reply["credential"];
        if (!has(credential, "apikey")) return refused("Bad userid or password", false);
        result.accessKey = text(credential, "apikey");
        result.accessSecret = text(credential, "secret");
        result.customerId = text(credential, "customerid");
        break;
    }
    case S::Tfrrs:
        if (!has(reply, "session_id")) {
            if (!has(reply, "error")) return refused("Problem logging in.\nUserid or password correct?", false);
            return refused(has(reply["error"], "value") ? styled(reply["error"]["value"]) : std::string(), true);
        }
        result.accessKey = text(reply, "session_id");
        if (reply["meets"].isArray()) result.raceList = compactJsonText(reply["meets"]);
        break;
    default:
        if (service == S::ImAthlete && reply["ima_events"].isArray())
            result.raceList = compactJsonText(reply["ima_events"]);
        result.accessKey = text(reply, "tmp_key");
        result.accessSecret = text(reply, "tmp_secret");
        // The service's own refusal, shown unless quiet.
        if (result.accessKey.empty() || result.accessSecret.empty()) return refused(styled(reply), true);
        break;
    }
    if (service != S::SignMeUp && service != S::ImAthlete && service != S::Pellmark && service != S::Tfrrs) {
        const Json::Value* user = has(reply, "user") ? &reply["user"] : nullptr;
        if (user && service != S::ZapEvent) user = has(*user, "user") ? &(*user)["user"] : nullptr;
        if (!user || !user->isObject()) {
            result = SignInReply{};
            result.alwaysShown = true;
            result.message = "Bad response from system";
            return result;
        }
        result.userName = text(*user, "first_name") + " " + text(*user, "last_name");
    }
    result.ok = true;
    result.alwaysShown = false;
    result.message = signedInText(service, testSite, result.userName);
    return result;
}

ServiceClient::ServiceClient(OnlineService service, ServiceSettings settings, bool testSite)
    : service_(service), settings_(std::move(settings)), testSite_(testSite) {}

bool ServiceClient::signedIn() const {
    std::lock_guard lock(mutex_);
    return !accessKey_.empty();
}

std::string ServiceClient::signInRefusal() const {
    std::lock_guard lock(mutex_);
    return signInRefusal_;
}

bool ServiceClient::firstTelling(const std::string& what) {
    std::lock_guard lock(mutex_);
    return told_.insert(what).second;
}

ServiceClient::Session ServiceClient::session() const {
    std::lock_guard lock(mutex_);
    return {accessKey_, accessSecret_, customerId_};
}

bool ServiceClient::isTokenExpired() const {
    std::lock_guard lock(mutex_);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - loginTime_).count();
    return elapsed > expiresIn_;
}

OnlineStatus ServiceClient::send(platform::HttpRequest& request, platform::HttpReply& reply, const char* caller) {
    // A service without an address is never called at a made-up one: the user is told.
    if (!request.url.starts_with("https://") && !request.url.starts_with("http://")) {
        DebugLog("%s: %s has no address", caller, onlineServiceInfo(service_).name);
        infoBox("%s", missingAddressText(service_).c_str());
        reply = platform::HttpReply{};
        return OnlineStatus::NoAddress;
    }
    request.headers.insert(request.headers.begin(), "User-Agent: Quoravel/" + getVersionString());
    request.caFile = settings_.caFile;
    request.connectTimeoutSeconds = settings_.connectTimeoutSeconds;
    request.timeoutSeconds = settings_.timeoutSeconds;
    request.maxReplyBytes = settings_.maxReplyBytes;
    // The path only: a query may hold a key or password.
    const std::string where = request.url.substr(0, request.url.find('?'));
    // Whatever the service echoes of them, its keys, tokens and passwords reach no log or box.
    rememberRequestSecrets(request.url, request.body, request.headers);
    for (int retries = 0;; ++retries) {
        reply = http_.send(request);
        if (reply.status != platform::HttpReply::Status::Ok || reply.code != 429 || retries == kRateLimitRetries) break;
        const long long wait = retryAfterSeconds(reply.header("Retry-After"), nowUnixTime());
        if (wait < 0 || wait > settings_.retryAfterLimitSeconds) break;
        DebugLog("%s: %s asks to wait %lld s (HTTP 429 from %s)", caller, onlineServiceInfo(service_).name, wait,
                 where.c_str());
        // Waited out in short steps: a cancel ends the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
        while (std::chrono::steady_clock::now() < until && !(request.stop && *request.stop))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (request.stop && *request.stop) break;
    }
    using St = platform::HttpReply::Status;
    switch (reply.status) {
    case St::Ok:
        if (reply.accepted()) return OnlineStatus::Ok;
        DebugLog("%s: HTTP %ld from %s", caller, reply.code, where.c_str());
        return OnlineStatus::Refused;
    case St::TooLarge: {
        const size_t limit = settings_.maxReplyBytes;
        const std::string size = limit >= (1u << 20) ? std::to_string(limit >> 20) + " MB"
                                                     : std::to_string(limit >> 10) + " KB";
        logWrite(LOG_ERROR, caller, __LINE__,
                 std::string(onlineServiceInfo(service_).name) + "'s reply from " + where + " passed " + size +
                     " and was not read");
        infoBox("The reply of %s was larger than %s, more than the service sends.\nIt was not read.",
                onlineServiceInfo(service_).name, size.c_str());
        return OnlineStatus::TooLarge;
    }
    case St::Insecure: DebugLog("%s: refused to send credentials over plain http to %s", caller, where.c_str());
        return OnlineStatus::Insecure;
    default:
        DebugLog("%s: no reply from %s: %s", caller, where.c_str(), withoutAddresses(reply.error).c_str());
        return OnlineStatus::NetworkFailed;
    }
}

OnlineStatus ServiceClient::signIn(const std::string& login, const std::string& password, bool quiet,
                                   const std::atomic<bool>* cancelled) {
    const OnlineServiceInfo& info = onlineServiceInfo(service_);
    {
        std::lock_guard lock(mutex_);
        signInRefusal_.clear();
    }
    if (info.signIn == SignInKind::Challenge) return signInTfrrs(login, password, quiet, cancelled);
    // A token service takes its stored token instead; a service of its own client signs in there.
    if (info.signIn == SignInKind::Token || info.signIn == SignInKind::OwnClient) return OnlineStatus::NotAvailable;
    const std::string user = percentEncode(login);
    const std::string secret = percentEncode(password);
    // What the service answers is shown and kept without the password, however short, nor a
    // secret it echoes.
    const auto withoutPassword = [&](const std::string& text) { return scrubSecrets(scrubValue(text, password)); };
    platform::HttpRequest request;
    request.carriesSecret = true;
    request.method = "POST";
    std::string path = info.signInPath;
    switch (info.signIn) {
    case SignInKind::AppKeys: {
        const std::string appId = serviceKey("RTRT application id");
        const std::string appToken = serviceKey("RTRT application token");
        if (appId.empty() || appToken.empty()) {
            reportMissingKey("RTRT application id");
            return OnlineStatus::KeyMissing;
        }
        path += "email=" + user + "&passwd=" + secret + "&appid=" + urlEncode(appId) + "&token=" + urlEncode(appToken);
        request.headers.push_back("Content-Type: application/json; charset=UTF-8");
        break;
    }
    case SignInKind::Query:
        path += "username=" + user + "&password=" + secret;
        request.method = "GET";
        break;
    case SignInKind::Json: {
        // The login and password as typed, in a JSON body.
        Json::Value body;
        body["user_name"] = login;
        body["password"] = password;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        request.headers.push_back("Content-Type: application/json");
        request.body = Json::writeString(writer, body);
        break;
    }
    case SignInKind::ClientKeys: {
        const std::string id = serviceKey("Pellmark client id");
        const std::string clientSecret = serviceKey("Pellmark client secret");
        if (id.empty() || clientSecret.empty()) {
            reportMissingKey("Pellmark client id");
            return OnlineStatus::KeyMissing;
        }
        request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
        request.body = "client_id=" + urlEncode(id) + "&client_secret=" + urlEncode(clientSecret) +
                       "&username=" + user + "&password=" + secret + "&grant_type=access_token";
        break;
    }
    default:
        request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
        request.body = "email=" + user + "&password=" + secret;
        break;
    }
    request.url = url(path);
    request.stop = cancelled;

    platform::HttpReply reply;
    const OnlineStatus sent = send(request, reply, QV_HERE);
    if (cancelled && *cancelled) {
        reply.body.assign(reply.body.size(), '\0');
        DebugLog("ServiceClient::signIn: the sign-in to %s was cancelled", info.name);
        return OnlineStatus::Cancelled;
    }
    if (sent == OnlineStatus::Insecure) {
        infoBox("%s sends the password over plain http.\nSet \"%s base URL\" to its https address.", info.name,
                info.name);
        return sent;
    }
    if (sent == OnlineStatus::NoAddress) return sent;
    if (sent != OnlineStatus::Ok) {
        logWrite(1, QV_HERE, __LINE__, "Login failed for user '" + login + "'");
        if (sent != OnlineStatus::Refused) {
            infoBox("%s", kErrorBox);
            return sent;
        }
        // Of a refusal only its error message is read: a session in it is never taken.
        const std::string words = withoutPassword(replyErrorText(reply.body));
        reply.body.assign(reply.body.size(), '\0');
        std::string refusal = std::string(info.name) + " refused the sign-in: it answered HTTP " +
                              std::to_string(reply.code) + (words.empty() ? std::string() : " (" + words + ")");
        {
            std::lock_guard lock(mutex_);
            signInRefusal_ = refusal;
        }
        // A quiet sign-in leaves the word to its caller, who says what it left undone.
        if (!quiet) infoBox("%s.\nYou are not signed in to %s.", refusal.c_str(), info.name);
        return sent;
    }
    const SignInReply parsed = parseSignInReply(service_, reply.body, testSite_);
    // The reply held the token; nothing of it stays beyond the parse.
    reply.body.assign(reply.body.size(), '\0');
    reply.body.clear();
    if (!parsed.ok) {
        logWrite(1, QV_HERE, __LINE__, "Login failed for user '" + login + "'");
        if (!parsed.answered.empty()) {
            std::lock_guard lock(mutex_);
            signInRefusal_ = std::string(info.name) + " refused the sign-in: it answered \"" +
                             withoutPassword(parsed.answered) + "\"";
        }
        // A quiet sign-in leaves a refusal with the service's words to its caller.
        if (parsed.alwaysShown || !quiet) infoBox("%s", withoutPassword(parsed.message).c_str());
        return OnlineStatus::SignInRefused;
    }
    {
        std::lock_guard lock(mutex_);
        accessKey_ = parsed.accessKey;
        accessSecret_ = parsed.accessSecret;
        if (service_ == S::SignMeUp) customerId_ = parsed.customerId;
        signInRaceList_ = parsed.raceList;
        if (service_ == S::Rtrt) {
            rtrtSessionAppId = parsed.appId;
            rtrtSessionToken = parsed.accessKey;
        }
        if (service_ == S::Pellmark) {
            loginTime_ = std::chrono::system_clock::now();
            expiresIn_ = parsed.expiresIn;
        }
    }
    if (service_ == S::RunSignUp || service_ == S::QuoravelResults)
        sharedRunSignUpSession() = RunSignUpSession{settings_.baseUrl, parsed.accessKey, parsed.accessSecret, settings_.caFile};
    logWrite(3, QV_HERE, __LINE__, "Successful login for user '" + login + "'");
    if (!quiet || parsed.alwaysShown) infoBox("%s", parsed.message.c_str());
    return OnlineStatus::Ok;
}

OnlineStatus ServiceClient::signInTfrrs(const std::string& login, const std::string& password, bool quiet,
                                        const std::atomic<bool>* cancelled) {
    const std::string sharedSecret = serviceKey("TFRRS shared secret");
    if (sharedSecret.empty()) {
        reportMissingKey("TFRRS shared secret");
        return OnlineStatus::KeyMissing;
    }
    // The program's version number ("8" when it has none).
    std::string version = getVersionString();
    if (version.starts_with("Version ")) version.erase(0, 8);
    if (version.empty()) version = "8";
    Json::Value credentials;
    credentials["vendor"] = tfrrsVendorName;
    credentials["version"] = version;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";

    // One JSON exchange; a reply that is not a JSON object counts as no reply.
    auto exchange = [&](const char* path, const Json::Value& body, Json::Value& answer) {
        platform::HttpRequest request;
        request.method = "POST";
        request.carriesSecret = true;
        request.url = url(path);
        request.headers.push_back("Content-Type: application/json; charset=UTF-8");
        request.body = Json::writeString(writer, body);
        request.stop = cancelled;
        platform::HttpReply reply;
        const OnlineStatus sent = send(request, reply, QV_HERE);
        if (cancelled && *cancelled) return OnlineStatus::Cancelled;
        if (sent != OnlineStatus::Ok) return sent;
        if (!parseJsonString(reply.body, answer) || !answer.isObject()) return OnlineStatus::BadReply;
        return OnlineStatus::Ok;
    };
    auto fail = [&](OnlineStatus status, const char* box) {
        if (status == OnlineStatus::Cancelled) {
            DebugLog("ServiceClient::signInTfrrs: the sign-in was cancelled");
            return status;
        }
        if (status == OnlineStatus::NoAddress) return status;  // already told
        logWrite(1, QV_HERE, __LINE__, "Login failed for user '" + login + "'");
        if (status == OnlineStatus::Insecure)
            infoBox("TFRRS sends the password over plain http.\nSet \"TFRRS base URL\" to its https address.");
        else if (*box) infoBox("%s", box);
        return status;
    };

    Json::Value request;
    request["Credentials"] = credentials;
    Json::Value answer;
    OnlineStatus status = exchange("get_client_key", request, answer);
    if (status != OnlineStatus::Ok) return fail(status, kErrorBox);
    const std::string clientKey = text(answer, "client_key");
    if (clientKey.empty()) return fail(OnlineStatus::SignInRefused, "Problem getting client_key");
    const std::string challenge = text(answer, "challenge_phrase");
    if (challenge.empty()) return fail(OnlineStatus::SignInRefused, "Problem getting challenge_phrase");

    request["client_key"] = clientKey;
    request["validation"] = md5Hex(sharedSecret + challenge);
    status = exchange("validate_client_key", request, answer);
    if (status != OnlineStatus::Ok) return fail(status, kErrorBox);
    if (!has(answer, "validated")) return fail(OnlineStatus::SignInRefused, "Could not validate for login.");

    Json::Value loginRequest;
    loginRequest["Credentials"] = credentials;
    loginRequest["Credentials"]["client_key"] = clientKey;
    // As typed: the JSON text carries any character.
    loginRequest["username"] = login;
    loginRequest["password"] = password;
    Json::Value loginReply;
    status = exchange("login", loginRequest, loginReply);
    if (status != OnlineStatus::Ok) return fail(status, kErrorBox);
    const SignInReply parsed = parseSignInReply(service_, Json::writeString(writer, loginReply), testSite_);
    if (!parsed.ok) return fail(OnlineStatus::SignInRefused, scrubValue(parsed.message, password).c_str());
    tfrrsClientKey = clientKey;
    tfrrsSessionId = parsed.accessKey;
    {
        std::lock_guard lock(mutex_);
        signInRaceList_ = parsed.raceList;
        accessKey_ = clientKey;
        accessSecret_ = parsed.accessKey;
    }
    logWrite(3, QV_HERE, __LINE__, "Successful login for user '" + login + "'");
    if (!quiet) infoBox("%s", parsed.message.c_str());
    return OnlineStatus::Ok;
}

std::shared_ptr<ServiceClient> OnlineClients::client(OnlineService service) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<ServiceClient>& slot = clients_[service];
    if (!slot) slot = std::make_shared<ServiceClient>(service, loadServiceSettings(service, testSite_), testSite_);
    return slot;
}

void OnlineClients::install(std::shared_ptr<ServiceClient> client) {
    std::lock_guard lock(mutex_);
    if (client) clients_[client->service()] = std::move(client);
}

void OnlineClients::closeAll() {
    std::lock_guard lock(mutex_);
    clients_.clear();
}

void OnlineClients::drop(OnlineService service) {
    std::lock_guard lock(mutex_);
    clients_.erase(service);
}

std::unique_lock<std::mutex> OnlineClients::signInTurn(OnlineService service) {
    std::mutex* turn = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::unique_ptr<std::mutex>& slot = signInTurns_[service];
        if (!slot) slot = std::make_unique<std::mutex>();
        turn = slot.get();
    }
    return std::unique_lock<std::mutex>(*turn);
}

void OnlineClients::setTestSite(bool on) {
    std::lock_guard lock(mutex_);
    if (on == testSite_) return;
    testSite_ = on;
    clients_.clear();
}
