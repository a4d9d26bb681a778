/*
 * Flattens a participant's JSON, in either of its two parsed forms, into name and text pairs
 * handed to a sink. treeOf walks containers and picks out the keys whose structure it knows;
 * valueOf turns one value into text and settles the name it goes under. The small overloads at the
 * top hide the differences between Json::Value and PageValue, so one template serves both. A false
 * from the sink passes up through the callers and ends the walk, while a skipped value returns
 * true.
 */
#include "online/downloads/participant_json.h"

#include "core/debug_log.h"
#include "core/json_number.h"

#include <cstdio>

namespace {

bool has(const Json::Value& object, const char* name) { return object.isObject() && object.isMember(name); }
bool has(const PageValue& object, const char* name) { return object.isMember(name); }

// A member of an object; null for anything else (JsonCpp throws on members of non-objects).
const Json::Value& at(const Json::Value& object, const char* name) {
    // Static because the function returns a reference, which must outlive the call.
    static const Json::Value none;
    return object.isObject() ? object[name] : none;
}
PageValue at(const PageValue& object, const char* name) { return object[name]; }

template <typename T>
std::optional<T> numberOf(const Json::Value& value) {
    return jsonNumber<T>(value);
}
template <typename T>
std::optional<T> numberOf(const PageValue& value) {
    return jsonNumber<T>(value.number());
}

// The text of a membership setting id: a string, or an integer in decimal.
template <typename Value>
std::string idText(const Value& value) {
    if (value.isString()) return value.asString();
    if (const auto n = jsonInteger(value)) return std::to_string(*n);
    return {};
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

template <typename Value>
bool valueOf(const std::string& key, const Value& value, int regSystem, const ParticipantValueSink& sink) {
    if (key.empty()) return true;
    // The exact words "NULL" and "null" count as no value and never reach the sink; a real JSON
    // null does, with an empty text.
    if (value.isString() && (value.asString() == "NULL" || value.asString() == "null")) return true;
    std::string text;
    if (value.isNull()) text.clear();
    else if (value.isBool()) text.assign(1, value.asBool() ? '1' : '0');
    else if (const auto n = jsonInteger(value)) text = std::to_string(*n);
    else if (value.isString()) text = value.asString();
    else if (value.isArray()) {
        // Elements that aren't strings are skipped: ["S", 3, "M"] gives "S,M". Non-empty arrays
        // get here when a caller names the value itself, as with a question's answer; treeOf walks
        // other arrays element by element.
        for (const auto& element : value) {
            if (!element.isString()) continue;
            if (!text.empty()) text += ',';
            text += element.asString();
        }
    }
    // Dropped only as plain values or empty containers: treeOf still walks a non-empty object
    // under one of these keys.
    if (key == "_ver" || key == "i" || key == "a") return true;
    if (key == "question_text") return text.empty() || sink(text, text);
    if (regSystem == 15 && key == "swag") {
        if (!value.isObject()) return true;
        // The const references also keep alive the PageValue objects that at() returns by value.
        const auto& name = at(value, "swagName");
        const auto& option = at(value, "swagOptionName");
        if (!name.isString() || name.asString().empty()) return true;
        return sink(name.asString(), option.isString() ? option.asString() : std::string());
    }
    return sink(key, text);
}

// Keys with a known structure are tested first, and the general walk of objects and arrays comes
// last. The known lists mostly end at the first element that lacks a required member, but still
// return true, so the rest of the participant is read.
template <typename Value>
bool treeOf(const std::string& key, const Value& value, int regSystem, const ParticipantValueSink& sink,
            const MembershipNames* memberships) {
    // {"data": [{"swagName": "Shirt", "swagOptionName": "M"}]} reaches the sink as ("Shirt", "M").
    // Without "data" the loop has nothing to run over.
    if (regSystem == 15 && key == "swag" && value.isObject() && !value.empty()) {
        for (const auto& element : at(value, "data"))
            if (!valueOf("swag", element, regSystem, sink)) return false;
        return true;
    }
    // Plain values and empty containers end here, so an empty list is stored as an empty text
    // under its key. Below this line the value is an object or array with at least one element.
    if (!(value.isObject() || value.isArray()) || value.empty()) return valueOf(key, value, regSystem, sink);
    auto text = [](const auto& v) -> std::string {
        if (v.isString()) return v.asString();
        if (const auto n = jsonInteger(v)) return std::to_string(*n);
        return {};
    };
    // {"code": "US"} under "country" is stored as "country.code"; members other than code and name
    // are ignored. A country given as a plain string was already stored under "country" above.
    if (key == "country" || key == "region") {
        if (has(value, "code") && !valueOf(key + ".code", value["code"], regSystem, sink)) return false;
        if (has(value, "name") && !valueOf(key + ".name", value["name"], regSystem, sink)) return false;
        return true;
    }
    // Only the array form gets here: [1990, 5, 7] becomes "1990-05-07". Fewer than three elements,
    // or a part that can't be read as an int, stores nothing.
    if (key == "dateOfBirth") {
        if (!value.isArray() || value.size() < 3) return true;
        const auto year = numberOf<int>(value[0]), month = numberOf<int>(value[1]), day = numberOf<int>(value[2]);
        if (!year || !month || !day) return true;
        // Three ints of at most 11 characters, two dashes and the terminator need 36 bytes.
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", *year, *month, *day);
        return sink(key, date);
    }
    if (key == "links") return true;
    if (key == "question_responses") {
        for (const auto& element : value) {
            if (!has(element, "question_text")) break;
            // "response" wins when an element has both members.
            const char* answer = has(element, "response")    ? "response"
                                 : has(element, "responses") ? "responses"
                                                             : nullptr;
            if (!answer) break;
            const std::string question = text(element["question_text"]);
            if (!valueOf(question, element[answer], regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "questionList" || key == "answers") {
        for (const auto& element : value) {
            if (!has(element, "question") || !has(element, "answer")) break;
            const std::string question = text(element["question"]);
            // Only this question is skipped; the ones after it are still read.
            if (question.size() > 512) continue;
            if (!valueOf(question, element["answer"], regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "registrationQuestions") {
        for (const auto& element : at(value, "data")) {
            if (!has(element, "questionTitle")) break;
            // A question without an answer is passed over, whereas one without a title ends the
            // list.
            if (!has(element, "questionAnswer")) continue;
            const std::string title = text(element["questionTitle"]);
            if (title.size() > 100) continue;
            if (!valueOf(title, element["questionAnswer"], regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "participant_memberships") {
        const MembershipNames none;
        // Without the race's settings an empty set stands in, so the lookups below need no null
        // test.
        const MembershipNames& names = memberships ? *memberships : none;
        for (const auto& element : value) {
            if (!has(element, "membership_setting_id")) break;
            const std::string id = idText(element["membership_setting_id"]);
            std::string name;
            if (id == names.usatfId) name = "USATF";
            else if (id == names.usatId) name = "USAT";
            else {
                // ids and texts are parallel lists, so the shorter one bounds the search; the
                // first match gives the name. An id that yields no name ends the list.
                for (size_t i = 0; i < names.ids.size() && i < names.texts.size(); ++i)
                    if (names.ids[i] == id) {
                        name = names.texts[i];
                        break;
                    }
                if (name.empty()) break;
            }
            // Only the string "T" marks a member. A missing is_member or any other value takes the
            // nonmember branch.
            if (at(element, "is_member").isString() && at(element, "is_member").asString() == "T") {
                if (!has(element, "additional_field_value")) break;
                if (!valueOf(name, element["additional_field_value"], regSystem, sink)) return false;
            } else {
                if (!has(element, "nonmember_additional_field_value")) break;
                // "USATF" must be tested first, because it also starts with "USAT" and would
                // otherwise become "usat_1_day".
                if (startsWith(name, "USATF")) name = "usatf_1_day";
                else if (startsWith(name, "USAT")) name = "usat_1_day";
                if (!valueOf(name, element["nonmember_additional_field_value"], regSystem, sink)) return false;
            }
        }
        return true;
    }
    // An add-on "Shirt" with quantity 2 and amount "20.00" gives "Shirt_quantity" = "2" and
    // "Shirt_amount" = "20.00". Its option texts all go out under the one name "Shirt_text", in
    // list order.
    if (key == "participant_addons") {
        for (const auto& element : value) {
            if (!has(element, "addon_name") || !has(element, "quantity")) break;
            const std::string addon = text(element["addon_name"]);
            if (!valueOf(addon + "_quantity", element["quantity"], regSystem, sink)) return false;
            if (has(element, "amount") && !valueOf(addon + "_amount", element["amount"], regSystem, sink))
                return false;
            for (const auto& option : at(element, "participant_addon_options"))
                if (has(option, "participant_addon_option_text") &&
                    !valueOf(addon + "_text", option["participant_addon_option_text"], regSystem, sink))
                    return false;
        }
        return true;
    }
    if (value.isObject()) {
        // Members in name order.
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string member = it.name();
            // Logged but not stopped: valueOf then drops a plain value with an empty name, while a
            // non-empty object under it is still walked.
            if (member.empty()) DebugLog("processJsonTree: Processing Json value of zero length.");
            if (!treeOf(member, *it, regSystem, sink, memberships)) return false;
        }
        return true;
    }
    // Elements have no name of their own, so plain ones are dropped and objects give their
    // members: [5, {"bib": 12}] stores only "bib" = "12".
    for (const auto& element : value)
        if (!treeOf("", element, regSystem, sink, memberships)) return false;
    return true;
}

}  // namespace

std::optional<long long> jsonInteger(const Json::Value& value) {
    // The stored type is tested because JsonCpp's isInt also accepts a real such as 5.0, which
    // must not count as an integer here.
    if (value.type() != Json::intValue && value.type() != Json::uintValue) return std::nullopt;
    return jsonNumber<long long>(value);
}

std::optional<long long> jsonInteger(const PageValue& value) { return jsonInteger(value.number()); }

bool processJsonValue(const std::string& key, const Json::Value& value, int regSystem,
                      const ParticipantValueSink& sink) {
    return valueOf(key, value, regSystem, sink);
}

bool processJsonValue(const std::string& key, const PageValue& value, int regSystem, const ParticipantValueSink& sink) {
    return valueOf(key, value, regSystem, sink);
}

bool processJsonTree(const std::string& key, const Json::Value& value, int regSystem, const ParticipantValueSink& sink,
                     const MembershipNames* memberships) {
    return treeOf(key, value, regSystem, sink, memberships);
}

bool processJsonTree(const std::string& key, const PageValue& value, int regSystem, const ParticipantValueSink& sink,
                     const MembershipNames* memberships) {
    return treeOf(key, value, regSystem, sink, memberships);
}
