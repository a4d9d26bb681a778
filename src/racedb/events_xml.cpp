/*
 * Reads the event definitions of a race folder into a linked list and writes eventList back out as
 * text. Reading is line by line and not general XML: each line is recognised by the text it
 * contains, and one flag tells whether the lines are attributes or children of the current event.
 * A name line creates the event that the lines after it fill, so the name has to come first, as
 * the writer puts it. Pre-events are kept as names while reading, because the event meant may
 * stand further down, and are looked up once the list is complete. Both public readers share the
 * same parser and the same checks.
 */
#include "racedb/events_xml.h"
#include "core/function_name.h"
#include "racedb/xml_text.h"

#include "core/event_log.h"
#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/time_text.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/events_file.h"
#include "racedb/results_store.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Longest line read; longer lines come in pieces.
constexpr size_t kLineLimit = 1024;

constexpr const char* kSupportAddress = "support@quoravel.example";

bool contains(const std::string& line, const char* key) { return line.find(key) != std::string::npos; }

// The text between the first and the second double quote after the key; false without them.
bool quotedValue(const std::string& line, const char* key, std::string& value) {
    // For name="5K" the search for the opening quote starts after the '=', so open is the quote
    // before 5, close the one after K, and the value is 5K. A quote inside a value is written as
    // &quot;, so the second quote found does end the value.
    size_t at = line.find(key);
    if (at == std::string::npos) return false;
    size_t open = line.find('"', at + std::char_traits<char>::length(key));
    if (open == std::string::npos) return false;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return false;
    value = unescapeEventsXml(std::string_view(line).substr(open + 1, close - open - 1));
    return true;
}

// The child text after "<key>" up to "</key" (or the line's end).
bool childText(const std::string& line, const std::string& key, std::string& text) {
    // The '>' is part of the searched text, so a tag that merely begins with the key does not
    // match. For a tab followed by <mat_1>3</mat_1>, from is 8 and end is 9, which gives "3".
    std::string open = "<" + key + ">";
    size_t at = line.find(open);
    if (at == std::string::npos) return false;
    size_t from = at + open.size();
    size_t end = line.find("</" + key, from);
    text = unescapeEventsXml(std::string_view(line).substr(from, end == std::string::npos ? end : end - from));
    return true;
}

// A child number as "%d" scans it; false when no number follows the tag.
bool childNumber(const std::string& text, int& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    // No digits were used up. The value is left alone, so the caller keeps what the event already
    // had.
    if (end == start) return false;
    value = static_cast<int>(v);
    return true;
}

// Compares the first five letters without regard to case, so "Spill2" and "SPILL" both match;
// shorter names are turned away before they are indexed.
bool startsWithSpill(const std::string& name) {
    static const char spill[] = "spill";
    if (name.size() < 5) return false;
    for (int i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != spill[i]) return false;
    return true;
}

// Applies one line of an event's start tag. The keys are found anywhere in the line, so a key that
// contains another has to be tested first: "distance_type=" holds "type=" and would otherwise be
// taken for the event type. Without an event the values are dropped, but the end of the tag is
// still noticed.
void applyAttribute(EventResults* e, const std::string& line, bool& children) {
    std::string value;
    if (contains(line, "distance_type=")) {
        if (!e || !quotedValue(line, "distance_type=", value)) return;
        // A unit that is none of these words leaves the field as it was.
        if (sameEventName(value, "meters")) e->distance_type = kMeters;
        else if (sameEventName(value, "km")) e->distance_type = kKilometers;
        else if (sameEventName(value, "miles")) e->distance_type = kMiles;
    } else if (contains(line, "type=")) {
        if (!e || !quotedValue(line, "type=", value)) return;
        if (sameEventName(value, "start")) e->type = kEventStart;
        else if (sameEventName(value, "split")) e->type = kEventSplit;
        else if (sameEventName(value, "finish")) e->type = kEventFinish;
    } else if (contains(line, "number=")) {
        if (!e || !quotedValue(line, "number=", value)) return;
        setEventNumberFromFile(*e, value);
    } else if (contains(line, "distance=")) {
        if (e && quotedValue(line, "distance=", value)) e->distance = std::atoi(value.c_str());
    } else if (contains(line, "round=")) {
        if (e && quotedValue(line, "round=", value)) e->round = std::atoi(value.c_str());
    } else if (contains(line, "select=")) {
        // The flag can only be switched on here; "0" or text without a number leaves it untouched.
        if (e && quotedValue(line, "select=", value) && std::atoi(value.c_str()) != 0) e->select = 1;
    } else if (contains(line, "laps=")) {
        if (e && quotedValue(line, "laps=", value) && std::atoi(value.c_str()) != 0) e->laps = 1;
    } else if (contains(line, "lap_difference=")) {
        if (e && quotedValue(line, "lap_difference=", value)) e->lap_difference = std::atoi(value.c_str());
    } else if (contains(line, "pre_event=")) {
        if (!e) return;
        // This branch is for a line without a pair of quotes. An empty value in quotes simply
        // means that the event has no pre-event.
        if (!quotedValue(line, "pre_event=", value)) {
            std::string text = "The 'Events.xml' is corrupted. The event '" + e->name +
                               "' must have a valid pre-event.\nPlease remove the empty pre_event= line or edit via "
                               "Quoravel.\nPlease contact " +
                               kSupportAddress + " for assistance.";
            logWrite(LOG_ERROR, __func__, __LINE__, text);
            infoBox("%s", text.c_str());
        } else if (!value.empty()) {
            e->preEventName = value;
        }
    } else {
        if (e) {
            // These tests are separate and not chained because several bare words and the closing
            // '>' may share one line.
            if (contains(line, "pre_event_none")) e->pre_event_none = 1;
            if (contains(line, "pre_event_earlier")) e->pre_event_earlier = 1;
            if (contains(line, "pre_event_later")) e->pre_event_later = 1;
        }
        // The end of the start tag counts even when there is no current event, so the children of
        // a refused event are skipped up to its end tag and not read as attributes.
        if (contains(line, ">")) children = true;
    }
}

void applyChild(EventResults* e, const std::string& line, bool& children) {
    // Tested before the null check, so that a refused event also ends its child lines; otherwise
    // the events after it would be swallowed.
    if (contains(line, "</event>")) {
        children = false;
        return;
    }
    if (!e) return;
    std::string text;
    // Holds a number only after childNumber has returned true.
    int value;
    if (childText(line, "mat_1", text)) {
        if (childNumber(text, value)) e->mat_1 = value;
    } else if (childText(line, "mat_2", text)) {
        if (childNumber(text, value)) e->mat_2 = value;
    } else if (childText(line, "groupid", text)) {
        if (childNumber(text, value)) e->groupid = value;
    } else if (childText(line, "box", text)) {
        if (text.empty()) return;
        e->box = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        // The letter gives the number of both mats: 'c' becomes 'C', code 67, and 67 - 64 = 3. The
        // writer relies on this and leaves the mats out when there is a box.
        e->mat_1 = e->mat_2 = static_cast<unsigned char>(e->box) - 64;
    } else if (childText(line, "time_1", text)) {
        // A blank time keeps the event's present value instead of being parsed.
        if (text.find_first_not_of(' ') != std::string::npos) e->time_1 = parseTimeText(text, true);
    } else if (childText(line, "time_2", text)) {
        if (text.find_first_not_of(' ') != std::string::npos) e->time_2 = parseTimeText(text, true);
    } else if (childText(line, "ear", text)) {
        if (childNumber(text, value)) e->ear = value;
    }
}

// Resolves pre-event names and reports names with blanks and the first duplicate name.
void checkEvents(LocalEventResults* head) {
    for (LocalEventResults* e = head; e; e = e->next()) {
        // The search starts at the head, so a pre-event may stand before or after the event that
        // names it.
        if (!e->preEventName.empty()) e->pre_event = head->findByName(e->preEventName);
        // From here on the pointer alone stands for the pre-event; the writer takes the name from
        // the event it points at.
        e->preEventName.clear();
        if (e->name.find(' ') != std::string::npos)
            warningBox("An event name cannot contain a space: %s", e->name.c_str());
        for (LocalEventResults* later = e->next(); later; later = later->next()) {
            if (sameEventName(later->name, e->name)) {
                warningBox("Two events have the same name: %s", e->name.c_str());
                return;
            }
        }
    }
}

}  // namespace

// Apostrophes stay as they are in the events file, as older programs wrote them.
std::string escapeEventsXml(std::string_view text) { return xmlEscape(text, false); }

// A '&' that starts no known entity stays as it is (older files hold bare ones).
std::string unescapeEventsXml(std::string_view text) { return xmlUnescape(text); }

// Splits the hundredths by 360000 an hour, 6000 a minute and 100 a second: 366507 gives 1, 61 % 60
// = 1, 3665 % 60 = 5 and 7, so " 1:01:05.07". The minus goes before the padding, so -100 gives "-
// 0:00:01.00".
std::string eventTimeText(int time) {
    if (time < 0) {
        // INT_MIN has no positive counterpart in an int and negating it would overflow, so INT_MAX
        // takes its place, one hundredth off.
        std::string text = eventTimeText(time == INT_MIN ? INT_MAX : -time);
        text.insert(text.begin(), '-');
        return text;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d:%02d.%02d", time / 360000, time / 6000 % 60, time / 100 % 60,
                  time % 100);
    return text;
}

namespace {

// The events of a folder's Events.xml, unchecked; null when there are none.
LocalEventResults* readEventsXml(const std::string& folder) {
    // The two parts are joined as they are, so the folder has to end with its separator.
    FILE* file = platform::openFile(folder + kEventsXmlFile, "r");
    if (!file) return nullptr;

    LocalEventResults* head = nullptr;
    LocalEventResults* tail = nullptr;
    LocalEventResults* current = nullptr;  // the event the lines apply to; null before the first or after a refused one
    bool children = false;
    std::string line;
    while (readLine(line, kLineLimit, file)) {
        // Checked before the child lines, so the end of the list stops the reading even when an
        // event was left open.
        if (contains(line, "</events>")) break;
        if (children) {
            applyChild(current, line, children);
            continue;
        }
        // This also matches "<events>". Nothing else on such a line is read, so attributes need
        // lines of their own.
        if (contains(line, "<event")) continue;
        if (contains(line, "name=")) {
            std::string name;
            if (!quotedValue(line, "name=", name)) continue;
            if (!isSafeEventName(name)) {
                warningBox("An event name cannot hold a path: %s", name.c_str());
                // Without this the lines of the refused event would be applied to the event before
                // it.
                current = nullptr;
                continue;
            }
            current = new LocalEventResults(name);
            // Appending at the tail keeps the events in file order.
            if (tail) tail->setNext(current);
            else head = current;
            tail = current;
            continue;
        }
        applyAttribute(current, line, children);
    }
    std::fclose(file);
    return head;
}

}  // namespace

bool EventsTableRead() {
    // The old events have to be written and freed before their list is replaced. This happens
    // before the file is opened, so it is done even when the result is false.
    if (eventList) rewriteAndFreeEvents();
    LocalEventResults* head = readEventsXml(raceFolder);
    if (!head) return false;
    eventList = head;
    checkEvents(head);
    return true;
}

// Runs the same checks as EventsTableRead, so the warning boxes can come up here too.
LocalEventResults* readEventsXmlList(const std::string& folder) {
    LocalEventResults* head = readEventsXml(folder);
    if (head) checkEvents(head);
    return head;
}

bool EventsTableWrite() {
    // An empty list counts as success, and a file already in the folder stays as it is.
    if (!eventList) return true;
    std::string text = "<events>\r\n";
    auto attribute = [&text](const char* key, const std::string& value) {
        text += std::string("    ") + key + "=\"" + escapeEventsXml(value) + "\"\r\n";
    };
    auto child = [&text](const char* key, const std::string& value) {
        text += std::string("\t<") + key + ">" + escapeEventsXml(value) + "</" + key + ">\r\n";
    };
    // Indexed by the type and unit codes, so the order has to follow the values of the constants
    // that applyAttribute assigns; otherwise a saved event would read back as another type or
    // unit.
    static const char* const typeNames[] = {"", "start", "split", "finish"};
    static const char* const unitNames[] = {"", "meters", "km", "miles"};
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        // Saving changes the event itself: a spill event has laps set in memory as well as in the
        // file.
        if (startsWithSpill(e->name)) e->laps = 1;
        text += "  <event\r\n";
        // Has to stay the first attribute, since the reader creates the event from it.
        if (!e->name.empty()) attribute("name", e->name);
        if (e->select) attribute("select", "1");
        if (e->laps) attribute("laps", "1");
        if (e->type >= 1 && e->type <= 3) attribute("type", typeNames[e->type]);
        if (e->distance_type >= 1 && e->distance_type <= 3) attribute("distance_type", unitNames[e->distance_type]);
        if (e->distance) attribute("distance", std::to_string(e->distance));
        if (e->round) attribute("round", std::to_string(e->round));
        if (!e->numberDefault()) attribute("number", std::to_string(e->getAllocatedMemorySize()));
        if (e->lap_difference) attribute("lap_difference", std::to_string(e->lap_difference));
        if (e->pre_event) attribute("pre_event", e->pre_event->name);
        if (e->pre_event_none) text += "    pre_event_none\r\n";
        if (e->pre_event_earlier) text += "    pre_event_earlier\r\n";
        if (e->pre_event_later) text += "    pre_event_later\r\n";
        // The lone '>' turns the reader to child lines, so an attribute written after it would be
        // lost.
        text += "    >\r\n";
        // Zero and blank both mean no box. With a box only its letter is written, because reading
        // it back sets both mats.
        const bool noBox = e->box == 0 || e->box == ' ';
        if (noBox && e->mat_1) child("mat_1", std::to_string(e->mat_1));
        if (noBox && e->mat_2) child("mat_2", std::to_string(e->mat_2));
        if (e->groupid) child("groupid", std::to_string(e->groupid));
        if (!noBox) child("box", std::string(1, e->box));
        // INT_MIN and INT_MAX mark times that are not set, and those are left out.
        if (e->time_1 != INT_MIN) child("time_1", eventTimeText(e->time_1));
        if (e->time_2 != INT_MAX) child("time_2", eventTimeText(e->time_2));
        if (e->ear) child("ear", std::to_string(e->ear));
        text += "  </event>\r\n";
    }
    text += "</events>\r\n";

    const std::string path = platform::resolveExistingPath(raceFolder + kEventsXmlFile);
    if (!platform::writeFileAtomically(path, text)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Can't write " + path);
        warningBox("Can't open file %s", path.c_str());
        return false;
    }
    return true;
}
