#include "online/downloads/participant_json.h"

#include "core/debug_log.h"
#include "core/json_number.h"

#include <cstdio>

namespace {

bool has(const Json::Value& object, const char* name) { return object.isObject() && object.isMember(name); }

// A member of an object; null for anything else (JsonCpp throws on members of non-objects).
const Json::Value& at(const Json::Value& object, const char* name) {
    static const Json::Value none;
    return object.isObject() ? object[name] : none;
}

// The text of a membership setting id: a string, or an integer in decimal.
std::string idText(const Json::Value& value) {
    if (value.isString()) return value.asString();
    if (jsonInteger(value)) return std::to_string(*jsonInteger(value));
    return {};
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<long long> jsonInteger(const Json::Value& value) {
    if (value.type() != Json::intValue && value.type() != Json::uintValue) return std::nullopt;
    return jsonNumber<long long>(value);
}

bool processJsonValue(const std::string& key, const Json::Value& value, int regSystem,
                      const ParticipantValueSink& sink) {
    if (key.empty()) return true;
    if (value.isString() && (value.asString() == "NULL" || value.asString() == "null")) return true;
    std::string text;
    if (value.isNull()) text.clear();
    else if (value.isBool()) text = value.asBool() ? "1" : "0";
    else if (jsonInteger(value)) text = std::to_string(*jsonInteger(value));
    else if (value.isString()) text = value.asString();
    else if (value.isArray()) {
        for (const Json::Value& element : value) {
            if (!element.isString()) continue;
            if (!text.empty()) text += ',';
            text += element.asString();
        }
    }
    if (key == "_ver" || key == "i" || key == "a") return true;
    if (key == "question_text") return text.empty() || sink(text, text);
    if (regSystem == 15 && key == "swag") {
        if (!value.isObject()) return true;
        const Json::Value& name = at(value, "swagName");
        const Json::Value& option = at(value, "swagOptionName");
        if (!name.isString() || name.asString().empty()) return true;
        return sink(name.asString(), option.isString() ? option.asString() : std::string());
    }
    return sink(key, text);
}

bool processJsonTree(const std::string& key, const Json::Value& value, int regSystem, const ParticipantValueSink& sink,
                     const MembershipNames* memberships) {
    if (regSystem == 15 && key == "swag" && value.isObject() && !value.empty()) {
        for (const Json::Value& element : at(value, "data"))
            if (!processJsonValue("swag", element, regSystem, sink)) return false;
        return true;
    }
    if (!(value.isObject() || value.isArray()) || value.empty()) return processJsonValue(key, value, regSystem, sink);
    auto text = [](const Json::Value& v) -> std::string {
        if (v.isString()) return v.asString();
        if (jsonInteger(v)) return std::to_string(*jsonInteger(v));
        return {};
    };
    if (key == "country" || key == "region") {
        if (has(value, "code") && !processJsonValue(key + ".code", value["code"], regSystem, sink)) return false;
        if (has(value, "name") && !processJsonValue(key + ".name", value["name"], regSystem, sink)) return false;
        return true;
    }
    if (key == "dateOfBirth") {
        if (!value.isArray() || value.size() < 3) return true;
        const auto year = jsonNumber<int>(value[0]), month = jsonNumber<int>(value[1]), day = jsonNumber<int>(value[2]);
        if (!year || !month || !day) return true;
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", *year, *month, *day);
        return sink(key, date);
    }
    if (key == "links") return true;
    if (key == "question_responses") {
        for (const Json::Value& element : value) {
            if (!has(element, "question_text")) break;
            const Json::Value* answer = has(element, "response")    ? &element["response"]
                                        : has(element, "responses") ? &element["responses"]
                                                                    : nullptr;
            if (!answer) break;
            const std::string question = text(element["question_text"]);
            if (!processJsonValue(question, *answer, regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "questionList" || key == "answers") {
        for (const Json::Value& element : value) {
            if (!has(element, "question") || !has(element, "answer")) break;
            const std::string question = text(element["question"]);
            if (question.size() > 512) continue;
            if (!processJsonValue(question, element["answer"], regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "registrationQuestions") {
        for (const Json::Value& element : at(value, "data")) {
            if (!has(element, "questionTitle")) break;
            if (!has(element, "questionAnswer")) continue;
            const std::string title = text(element["questionTitle"]);
            if (title.size() > 100) continue;
            if (!processJsonValue(title, element["questionAnswer"], regSystem, sink)) return false;
        }
        return true;
    }
    if (key == "participant_memberships") {
        const MembershipNames none;
        const MembershipNames& names = memberships ? *memberships : none;
        for (const Json::Value& element : value) {
            if (!has(element, "membership_setting_id")) break;
            const std::string id = idText(element["membership_setting_id"]);
            std::string name;
            if (id == names.usatfId) name = "USATF";
            else if (id == names.usatId) name = "USAT";
            else {
                for (size_t i = 0; i < names.ids.size() && i < names.texts.size(); ++i)
                    if (names.ids[i] == id) {
                        name = names.texts[i];
                        break;
                    }
                if (name.empty()) break;
            }
            if (at(element, "is_member").isString() && at(element, "is_member").asString() == "T") {
                if (!has(element, "additional_field_value")) break;
                if (!processJsonValue(name, element["additional_field_value"], regSystem, sink)) return false;
            } else {
                if (!has(element, "nonmember_additional_field_value")) break;
                if (startsWith(name, "USATF")) name = "usatf_1_day";
                else if (startsWith(name, "USAT")) name = "usat_1_day";
                if (!processJsonValue(name, element["nonmember_additional_field_value"], regSystem, sink)) return false;
            }
        }
        return true;
    }
    if (key == "participant_addons") {
        for (const Json::Value& element : value) {
            if (!has(element, "addon_name") || !has(element, "quantity")) break;
            const std::string addon = text(element["addon_name"]);
            if (!processJsonValue(addon + "_quantity", element["quantity"], regSystem, sink)) return false;
            if (has(element, "amount") && !processJsonValue(addon + "_amount", element["amount"], regSystem, sink))
                return false;
            for (const Json::Value& option : at(element, "participant_addon_options"))
                if (has(option, "participant_addon_option_text") &&
                    !processJsonValue(addon + "_text", option["participant_addon_option_text"], regSystem, sink))
                    return false;
        }
        return true;
    }
    if (value.isObject()) {
        for (const std::string& member : value.getMemberNames()) {
            if (member.empty()) DebugLog("processJsonTree: Processing Json value of zero length.");
            if (!processJsonTree(member, value[member], regSystem, sink, memberships)) return false;
        }
        return true;
    }
    for (const Json::Value& element : value)
        if (!processJsonTree("", element, regSystem, sink, memberships)) return false;
    return true;
}
