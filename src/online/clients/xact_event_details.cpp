/*
 * Turns a selected Xact event into plain text. xactEventDetails walks through the subevents and
 * has addLines write their categories, waves and splits, while xactEventDate gives just the day.
 * Values of an unexpected kind become empty text or are passed over, so an incomplete event still
 * gives a text.
 */
#include "online/clients/xact_event_details.h"

#include "online/clients/xact_replies.h"

namespace {

std::string textOf(const Json::Value& value) {
    return value.isString() || value.isNumeric() ? value.asString() : std::string();
}

void addLines(std::string& out, const Json::Value& list, const char* indent) {
    if (!list.isArray()) return;
    for (const Json::Value& item : list) {
        if (!item.isObject()) continue;
        // A line reads "    7: Elite (E1)"; missing fields leave their places empty.
        out += indent + textOf(item["id"]) + ": " + textOf(item["name"]) + " (" + textOf(item["mapping_id"]) + ")\n";
    }
}

}  // namespace

std::string xactEventDate(const Json::Value& event) {
    if (!event.isObject()) return {};
    // Cuts the time off: 86400 gives "1970-01-02T00:00:00" and so "1970-01-02".
    return xactCellText(event["eventdate"], 4).substr(0, 10);
}

std::string xactEventDetails(const Json::Value& selected, long long eventId) {
    // JsonCpp's lookup by key needs an object or null, so anything else is replaced by null first.
    const Json::Value& event = selected.isObject() ? selected["event"] : Json::Value::nullSingleton();
    std::string subevents = "SUBEVENTS:\n";
    const Json::Value& list = selected.isObject() ? selected["subevents"] : Json::Value::nullSingleton();
    if (list.isArray())
        for (const Json::Value& s : list) {
            if (!s.isObject()) continue;
            subevents += textOf(s["id"]) + ": " + textOf(s["name"]) + " (" + textOf(s["mapping_id"]) + ")\n";
            subevents += "  CATEGORIES:\n";
            addLines(subevents, s["categories"], "    ");
            subevents += "  WAVES:\n";
            addLines(subevents, s["waves"], "    ");
            subevents += "  SPLITS:\n";
            addLines(subevents, s["splits"], "    ");
        }
    const std::string date = event.isObject() ? xactCellText(event["eventdate"], 4) : std::string();
    return textOf(event.isObject() ? event["name"] : Json::Value()) + "\nDate: " + date +
           "\nEvent id: " + std::to_string(eventId) + "\n" + subevents;
}
