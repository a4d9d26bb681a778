/*
 * Turns a service's parsed JSON into OnlineRace rows. parseRaceList picks the part of the reply
 * that holds the records and passes each object to parseRecord, which chooses the reader for the
 * service; parseSingleRace finds one record and uses the same readers, so both sources give the
 * same fields. The readers fetch values through member and text, where a missing or mistyped
 * member becomes null or empty text instead of an error. Each reader also keeps its whole source
 * element in record.
 */
#include "online/clients/race_lists.h"

#include "core/json_number.h"

#include <cstdio>

namespace {

using S = OnlineService;

const Json::Value kNull;

// Looks the name up without adding it, and accepts any kind of value. Calls can therefore be
// nested: member(member(root, "data"), "events") is null when either level is missing.
const Json::Value& member(const Json::Value& v, const char* name) {
    if (!v.isObject()) return kNull;
    const Json::Value* found = v.find(name, name + std::char_traits<char>::length(name));
    return found ? *found : kNull;
}

// A text as it is, a number in decimal; anything else empty.
std::string textOf(const Json::Value& v) {
    if (v.isString()) return v.asString();
    // Signed comes first, then unsigned for what the signed conversion does not take; asString is
    // left for doubles that neither accepts.
    if (const auto n = jsonNumber<long long>(v)) return std::to_string(*n);
    if (const auto n = jsonNumber<unsigned long long>(v)) return std::to_string(*n);
    if (v.isDouble()) return v.asString();
    return {};
}

std::string text(const Json::Value& v, const char* name) { return textOf(member(v, name)); }

// Stricter than text: a number gives an empty string here, not its decimal form.
std::string stringMember(const Json::Value& v, const char* name) {
    const Json::Value& m = member(v, name);
    return m.isString() ? m.asString() : std::string();
}

// Calls f on each element of an array, or each member value of an object.
template <typename F>
void eachElement(const Json::Value& v, F f) {
    // A missing member arrives as null and causes no calls, so a record without events simply gets
    // an empty event list.
    if (!v.isArray() && !v.isObject()) return;
    for (const Json::Value& e : v) f(e);
}

std::string format3(const char* format, int a, int b, int c) {
    // Three ints of at most 11 characters, two separators and the terminator need 36 bytes, so the
    // date formats used here fit.
    char out[48];
    std::snprintf(out, sizeof out, format, a, b, c);
    return out;
}

// Year-month-day as MM/DD/YYYY; empty becomes 01/01/1900, anything else unreadable empty.
std::string dateFromIso(const std::string& date) {
    if (date.empty()) return "01/01/1900";
    int y = 0, m = 0, d = 0;
    // The scan ends after the third number, so a time behind the date is ignored: "2024-6-1 08:00"
    // becomes "06/01/2024".
    if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return "";
    return format3("%02d/%02d/%04d", m, d, y);
}

// Month/day/year with two-digit month and day; empty becomes 01/01/1900.
std::string dateFromSlashes(const std::string& date) {
    if (date.empty()) return "01/01/1900";
    int m = 0, d = 0, y = 0;
    if (std::sscanf(date.c_str(), "%d/%d/%d", &m, &d, &y) != 3) return "";
    return format3("%02d/%02d/%04d", m, d, y);
}

// Reads the record shape shared by the four services that parseRecord sends here. The service
// itself matters only for the year filter on events, which TheDriven skips.
OnlineRace runSignUpRace(S service, const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    race.id = text(record, "race_id");
    race.date = stringMember(record, "next_date");
    if (race.date.empty()) {
        const Json::Value& last = member(record, "last_date");
        // Used when next_date is missing, empty or not a string. A last_date that is missing or
        // not a string gives the fixed date; an empty string is kept as it is.
        race.date = last.isString() ? last.asString() : "2000-01-01";
    }
    eachElement(member(record, "events"), [&](const Json::Value& e) {
        OnlineRaceEvent event{text(e, "name"), text(e, "event_id")};
        std::string start = text(e, "start_time");
        int m = 0, d = 0, y = 0;
        // Padding puts the year at offset 6, where the comparison below reads four characters of
        // both texts. "6/1/2023 08:00" becomes "06/01/2023"; against a race date of "05/10/2024",
        // "2023" sorts before "2024" and the event is dropped.
        if (std::sscanf(start.c_str(), "%d/%d/%d", &m, &d, &y) == 3) start = format3("%02d/%02d/%04d", m, d, y);
        // Events that start in a year before the race's are left out; a start too short to
        // hold a year is kept.
        if (service != S::TheDriven && start.size() >= 10 && race.date.size() >= 10 &&
            start.compare(6, 4, race.date, 6, 4) < 0)
            return;
        race.events.push_back(std::move(event));
    });
    return race;
}

OnlineRace signMeUpRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    // The choice depends on race_id being null or missing, not on its text being empty; event_id
    // is consulted only then.
    race.id = member(record, "race_id").isNull() ? text(record, "event_id") : text(record, "race_id");
    const Json::Value& start = member(record, "start_date");
    // event_date counts only when start_date is null or missing. A start_date of another type than
    // string leaves the date empty instead of falling back.
    race.date = start.isNull() ? stringMember(record, "event_date") : (start.isString() ? start.asString() : "");
    return race;
}

// The date is rewritten by dateFromSlashes, so an event_dt that is missing gives 01/01/1900 and
// one that does not scan gives an empty date.
OnlineRace zapEventRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    race.id = text(record, "event_id");
    race.date = dateFromSlashes(text(record, "event_dt"));
    eachElement(member(record, "activities"), [&](const Json::Value& a) {
        race.events.push_back({text(a, "name"), text(a, "activity_id")});
    });
    return race;
}

OnlineRace rtrtRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    race.description = text(record, "desc");
    race.date = dateFromIso(text(record, "date"));
    // RTRT names its events; the name is the id its requests use.
    race.id = race.name;
    return race;
}

OnlineRace pellmarkRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.id = text(record, "eventId");
    race.name = text(record, "name");
    // Ten characters are the length of YYYY-MM-DD, so "2024-06-01T08:00:00" loses its time; a
    // shorter or empty text passes through whole.
    race.date = text(record, "startDate").substr(0, 10);
    eachElement(member(member(record, "subEvents"), "data"), [&](const Json::Value& s) {
        race.events.push_back({text(s, "name"), text(s, "subEventId")});
    });
    return race;
}

// Shared by services whose records differ only in the names of the id and date members; the caller
// supplies both names.
OnlineRace isoDatedRace(const Json::Value& record, const char* idName, const char* dateName) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    race.id = text(record, idName);
    race.date = dateFromIso(text(record, dateName));
    return race;
}

OnlineRace imAthleteRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.name = text(record, "name");
    race.id = text(record, "event_id");
    int m = 0, d = 0, y = 0;
    const std::string start = stringMember(record, "start_date");
    // Turns month/day/year round: "6/1/2024" becomes "2024-06-01". A start_date that does not
    // scan, or is not a string, leaves the date empty.
    if (std::sscanf(start.c_str(), "%d/%d/%d", &m, &d, &y) == 3) race.date = format3("%04d-%02d-%02d", y, m, d);
    eachElement(member(record, "ima_classes"), [&](const Json::Value& c) {
        // The event gets an empty id, so code that uses these events can tell them apart by name
        // only.
        race.events.push_back({text(c, "ima_class_name"), ""});
    });
    return race;
}

OnlineRace eventbriteRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.id = stringMember(record, "id");
    // The name and the start are objects here, with the wanted text one level down; if either
    // object is missing, its field is empty.
    race.name = text(member(record, "name"), "text");
    race.date = text(member(record, "start"), "local").substr(0, 10);
    return race;
}

// GetMeRegistered's event is its only event, named like it.
OnlineRace getMeRegisteredRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    race.id = text(record, "id");
    race.name = text(record, "name");
    race.date = text(record, "begins").substr(0, 10);
    race.events.push_back({race.name, ""});
    return race;
}

// A record with a root event number takes its name, date and id from the root event's members.
OnlineRace activeWorksRace(const Json::Value& record) {
    OnlineRace race;
    race.record = record;
    if (member(record, "rootEventNumber").isNull()) {
        race.name = text(record, "name");
        race.date = text(record, "startDate").substr(0, 10);
        race.id = text(record, "id");
    }
    // From here on the members are read for every record, so they also replace values set above.
    // For a record with a root event number they are the only source, and a field stays empty when
    // its member is missing.
    const Json::Value& rootId = member(record, "rootEventId");
    if (rootId.isIntegral()) race.id = textOf(rootId);
    if (!member(record, "eventName").isNull()) race.name = text(record, "eventName");
    const Json::Value& date = member(record, "eventDate");
    // The date comes as an array of year, month and day: [2024, 6, 1] becomes "2024-06-01". Unless
    // there are exactly three elements and all convert, the date set earlier stays.
    if (date.isArray() && date.size() == 3) {
        const auto year = jsonNumber<int>(date[0]), month = jsonNumber<int>(date[1]), day = jsonNumber<int>(date[2]);
        if (year && month && day) race.date = format3("%04d-%02d-%02d", *year, *month, *day);
    }
    return race;
}

// The switch names its services without a default label, which lets a compiler warn when a new
// enumerator is not handled. Services without a reader here give a blank race.
OnlineRace parseRecord(S service, const Json::Value& record) {
    switch (service) {
    case S::RunSignUp:
    case S::QuoravelResults:
    case S::MyLaps:
    case S::TheDriven: return runSignUpRace(service, record);
    case S::SignMeUp:
    case S::RaceEntry: return signMeUpRace(record);
    case S::ZapEvent: return zapEventRace(record);
    case S::Rtrt: return rtrtRace(record);
    case S::Pellmark: return pellmarkRace(record);
    case S::Eseo: return isoDatedRace(record, "race_id", "date");
    case S::Tfrrs: return isoDatedRace(record, "meet_id", "date_begin");
    case S::ImAthlete: return imAthleteRace(record);
    case S::Eventbrite: return eventbriteRace(record);
    case S::GetMeRegistered: return getMeRegisteredRace(record);
    case S::ActiveWorks: return activeWorksRace(record);
    case S::Lightbox: break;
    case S::ChronoTrackLive: break;  // its own client
    case S::Xact:
    case S::RaceIt: break;
    }
    return {};
}

}  // namespace

std::vector<OnlineRace> parseRaceList(OnlineService service, const Json::Value& root) {
    std::vector<OnlineRace> races;
    auto add = [&](const Json::Value& record) {
        // Elements that are not objects are skipped, including the kNull passed in when a wrapper
        // member such as "race" is missing.
        if (record.isObject()) races.push_back(parseRecord(service, record));
    };
    switch (service) {
    case S::RunSignUp:
    case S::QuoravelResults:
    case S::MyLaps:
    // Each array element wraps its race, as in {"races": [{"race": {...}}]}, so the inner object
    // is what gets read and stored as the record.
    case S::TheDriven: eachElement(member(root, "races"), [&](const Json::Value& e) { add(member(e, "race")); }); break;
    case S::ZapEvent:
        eachElement(member(root, "events"), [&](const Json::Value& e) { add(member(e, "Event")); });
        break;
    case S::Rtrt: eachElement(member(root, "list"), add); break;
    case S::Pellmark: eachElement(member(root, "data"), add); break;
    case S::Eseo:
    case S::GetMeRegistered: eachElement(member(member(root, "data"), "events"), add); break;
    case S::Eventbrite: eachElement(member(root, "events"), add); break;
    case S::ActiveWorks: eachElement(member(member(root, "getEventsResult"), "accessibleEvents"), add); break;
    case S::SignMeUp:
    case S::RaceEntry:
    case S::ImAthlete:
    // These lists have no outer member: the root itself is iterated.
    case S::Tfrrs: eachElement(root, add); break;
    case S::Lightbox: break;
    case S::ChronoTrackLive: break;  // its own client
    case S::Xact:
    case S::RaceIt: break;
    }
    return races;
}

std::vector<OnlineRace> parseSingleRace(OnlineService service, const Json::Value& root) {
    // Services not named below keep the record at the root. The others point into root or at
    // kNull, so nothing is copied until the reader runs.
    const Json::Value* record = &root;
    if (service == S::RunSignUp || service == S::QuoravelResults || service == S::MyLaps || service == S::TheDriven)
        record = &member(root, "race");
    else if (service == S::ZapEvent) record = &member(root, "Event");
    else if (service == S::GetMeRegistered) {
        const Json::Value& events = member(member(root, "data"), "events");
        // Only the first event is read; an empty or missing array leads to kNull and so to an
        // empty result.
        record = events.isArray() && !events.empty() ? &events[0] : &kNull;
    }
    // This test turns a missing wrapper into an empty list, where parseRecord would have given a
    // race with blank fields.
    if (!record->isObject() || service == S::Lightbox) return {};
    return {parseRecord(service, *record)};
}

std::string isoRaceDate(const std::string& date) {
    int m = 0, d = 0, y = 0;
    // "6/1/2024 08:00" gives "2024-06-01". For "2024-06-01T08:00" the scan stops at the first dash
    // with one number read, and the cut to ten characters gives the date.
    if (std::sscanf(date.c_str(), "%d/%d/%d", &m, &d, &y) == 3) return format3("%04d-%02d-%02d", y, m, d);
    return date.substr(0, 10);
}

std::string compactJsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    // With an empty indentation JsonCpp writes no line breaks or padding, so the value comes out
    // on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}
