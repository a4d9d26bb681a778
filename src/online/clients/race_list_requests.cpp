/*
 * Builds the paths, queries and headers for race lists and race details; nothing is sent from
 * here. A service's credentials go either into the query, through the small path helpers, or into
 * the headers from serviceRequestHeaders, so a caller needs both results for a request. An empty
 * path means there is nothing to ask for. For lists that come in pages, raceListPageRecords takes
 * the races out of one page and joinRaceListPages puts the collected races back into the shape of
 * a single reply.
 */
#include "online/clients/race_lists.h"

#include "core/url_encoding.h"

#include <cstdio>

namespace {

using S = OnlineService;

// endpoint?tmp_key=..&tmp_secret=..<extra>&format=json
std::string runSignUpPath(const std::string& endpoint, const ServiceSession& session, const std::string& extra) {
    // extra is inserted as it stands, so it must be empty or start with "&" and have its values
    // already encoded.
    return endpoint + "?tmp_key=" + urlEncode(session.accessKey) + "&tmp_secret=" + urlEncode(session.accessSecret) +
           extra + "&format=json";
}

std::string signMeUpPath(const std::string& endpoint, const ServiceSession& session) {
    return endpoint + "?ApiKey=" + urlEncode(session.accessKey) + "&Secret=" + urlEncode(session.accessSecret) +
           "&CustomerId=" + urlEncode(session.customerId);
}

// Starts with "&", so it can only follow a path that already has a query, as with "?fields=" and
// "?fieldinfo=1".
std::string rtrtAuth(const ServiceSession& session) {
    return "&appid=" + urlEncode(session.rtrtAppId) + "&token=" + urlEncode(session.rtrtToken);
}

// The time as UTC "YYYY-MM-DDTHH:MM:SSZ".
std::string utcStamp(std::time_t now) {
    std::tm utc{};
    // gmtime_r fills the local struct, whereas gmtime would return storage shared with other
    // callers.
    gmtime_r(&now, &utc);
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 5 are written as 2024-06.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Encoded because the value contains a space, which cannot stand unescaped in a query.
const std::string kSortDateDesc = "&sort=" + urlEncode("date DESC");

}  // namespace

const char* raceListFileName(OnlineService service) { return onlineServiceInfo(service).raceListFile; }

const char* singleRaceFileName(OnlineService service) { return onlineServiceInfo(service).chosenRaceFile; }

int raceListPageSize(OnlineService service) { return onlineServiceInfo(service).raceListPageSize; }

std::string raceListPath(OnlineService service, bool futureOnly, const ServiceSession& session, int page,
                         std::time_t now) {
    // A page below 1 is asked for as page 1. Only the RunSignUp, QuoravelResults, MyLaps and
    // TheDriven requests use this; the other services ignore the page argument.
    const std::string pageQuery = "&page=" + std::to_string(page < 1 ? 1 : page);
    switch (service) {
    case S::RunSignUp:
    case S::QuoravelResults:
        // The start date is added only when past races are wanted too. The page size is a literal
        // here while raceListPageSize reads the service table, so a change to one does not reach
        // the other.
        return runSignUpPath("races/", session,
                             "&events=T&results_per_page=1000&include_est_finish=T" + kSortDateDesc +
                                 (futureOnly ? "" : "&start_date=2000-01-01") + pageQuery);
    case S::MyLaps:
        // futureOnly has no effect for this service: the start date is always sent.
        return runSignUpPath(
            "races/", session,
            "&events=T&start_date=2000-01-01&results_per_page=250&include_est_finish=T" + kSortDateDesc + pageQuery);
    case S::TheDriven:
        return runSignUpPath("races/", session,
                             std::string("&events=T") + (futureOnly ? "" : "&start_date=2000-01-01") +
                                 "&results_per_page=250" + kSortDateDesc + pageQuery);
    case S::RaceEntry:
        // "+" binds tighter than "?:", so the whole joined text belongs to the second branch: a
        // future-only request carries neither the events flag nor the sort order.
        return runSignUpPath("get-races", session, futureOnly ? "" : "&events=T&start_date=2000-01-01" + kSortDateDesc);
    case S::ZapEvent:
        return runSignUpPath(
            "event/getevents", session,
            "&activities=T" + kSortDateDesc + "&results_per_page=250" + (futureOnly ? "" : "&start_date=2010-01-01"));
    case S::Eseo: return runSignUpPath("/races/all", session, "&records_per_page=200&page_no=1");
    case S::SignMeUp: return signMeUpPath("races/", session);
    case S::Rtrt:
        // Both values go into the query, so without either one no request is built.
        if (session.rtrtAppId.empty() || session.rtrtToken.empty()) return "";
        return "events/?fields=" + urlEncode("name,date,desc") + rtrtAuth(session);
    case S::Pellmark:
        // The lower date limit is always sent: the current time for future events, otherwise a
        // fixed early date. Its colons are the reason for encoding it.
        return "v1/events?lang=en&offset=0&sort=eventId&order=asc&eventDateFrom=" +
               urlEncode(futureOnly ? utcStamp(now) : "2000-01-01T00:00:00Z");
    case S::Eventbrite:
        if (session.customerId.empty()) return "";
        // The organization is a segment of the path, hence percentEncode, while query values in
        // this code go through urlEncode.
        return "organizations/" + percentEncode(session.customerId) + "/events/?status=" + (futureOnly ? "live" : "all");
    case S::GetMeRegistered:
        // The comparison sign is part of the value of begins, so it is encoded together with the
        // time. The unfiltered path still ends in "?".
        return futureOnly ? "events/?begins=" + urlEncode(">=" + utcStamp(now)) : "events/?";
    case S::ActiveWorks: return "endurance-reporting-service-get-events/";
    case S::ImAthlete:
    case S::Tfrrs:
    case S::Lightbox: return "";
    case S::ChronoTrackLive: break;  // its own client
    case S::Xact:
    case S::RaceIt: return "";
    }
    return "";
}

// These services take accessKey as a token in a header. The empty default covers those whose
// session is already in the path, so adding a service means choosing one of the two ways.
std::vector<std::string> serviceRequestHeaders(OnlineService service, const ServiceSession& session) {
    switch (service) {
    case S::Pellmark: return {"Authorization: Bearer " + session.accessKey};
    case S::Eventbrite:
        return {"Content-Type: application/x-www-form-urlencoded", "Authorization: Bearer " + session.accessKey};
    case S::GetMeRegistered:
        return {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json",
                "Authorization: Bearer " + session.accessKey};
    case S::ActiveWorks:
        return {"Content-Type: application/json; charset=UTF-8", "Proxy-Authorization: Token " + session.accessKey};
    default: return {};
    }
}

// Returns a reference into page, so page must outlive its use. A reply of another shape gives a
// static empty array, which a caller can iterate like a page without races.
const Json::Value& raceListPageRecords(const Json::Value& page) {
    static const Json::Value none(Json::arrayValue);
    if (!page.isObject() || !page["races"].isArray()) return none;
    return page["races"];
}

Json::Value joinRaceListPages(const Json::Value& records) {
    Json::Value out(Json::objectValue);
    // parseRaceList looks for "races" at the root for the paged services, so the joined records
    // can be read just like one reply.
    out["races"] = records;
    return out;
}

bool singleRaceFromList(OnlineService service) { return onlineServiceInfo(service).chosenRaceFromList; }

std::string raceDetailsPath(OnlineService service, const std::string& raceId, const ServiceSession& session) {
    if (raceId.empty()) return "";
    // This form is for ids placed in the path. ZapEvent sends its id in the query and so encodes
    // the raw raceId; encoding id again would escape its percent signs twice.
    const std::string id = percentEncode(raceId);
    switch (service) {
    case S::RunSignUp:
    case S::QuoravelResults:
        return runSignUpPath("race/" + id, session,
                             "&events=T&include_questions=T&include_membership_settings=T&include_corrals=T");
    case S::MyLaps:
        return runSignUpPath("race/" + id, session, "&events=T&include_questions=T&include_membership_settings=T");
    case S::TheDriven: return runSignUpPath("race/" + id, session, "&events=T");
    case S::ZapEvent:
        return runSignUpPath("event/getevent", session, "&event_id=" + urlEncode(raceId) + "&activities=T");
    case S::SignMeUp: return signMeUpPath("races/" + id, session);
    case S::Rtrt:
        if (session.rtrtAppId.empty() || session.rtrtToken.empty()) return "";
        return "events/" + id + "?fields=" + urlEncode("name,date,desc") + rtrtAuth(session);
    // The download reads the event's ticket classes ("ticket_type"), which come only when asked.
    case S::Eventbrite: return "events/" + id + "/?expand=ticket_classes";
    case S::GetMeRegistered: return "events/" + id + "?";
    default: return "";
    }
}

std::string rtrtProfilePath(const std::string& eventName, const ServiceSession& session) {
    // The event name serves as the id in the path, so an empty one would address no event.
    if (eventName.empty() || session.rtrtAppId.empty() || session.rtrtToken.empty()) return "";
    return "events/" + percentEncode(eventName) + "/profiles?fieldinfo=1" + rtrtAuth(session);
}
