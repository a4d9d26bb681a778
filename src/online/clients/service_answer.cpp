#include "online/clients/service_answer.h"

#include "core/compact_json.h"
#include "core/json_text.h"

#include <cctype>

namespace {

constexpr size_t kLongest = 200;
constexpr int kDeepest = 4;

// One line, at most kLongest characters.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
    // Its own full stop too: the words go into a sentence.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    if (text.size() > kLongest) text = text.substr(0, kLongest - 3) + "...";
    return text;
}

// The first text of the value: itself, or the first text of its members or items.
std::string firstText(const Json::Value& value, int depth) {
    if (value.isString()) return value.asString();
    if (depth >= kDeepest) return {};
    if (value.isObject()) {
        for (const char* name : {"error_msg", "message", "msg", "error_description", "description", "detail"})
            if (value.isMember(name))
                if (std::string text = firstText(value[name], depth + 1); !text.empty()) return text;
        for (const std::string& name : value.getMemberNames())
            if (std::string text = firstText(value[name], depth + 1); !text.empty()) return text;
    } else if (value.isArray()) {
        for (const Json::Value& item : value)
            if (std::string text = firstText(item, depth + 1); !text.empty()) return text;
    }
    return {};
}

}  // namespace

std::string serviceErrorText(const Json::Value& root) {
    if (!root.isObject()) return {};
    for (const char* name : {"error", "errors", "error_msg", "error_description", "message", "msg", "detail"})
        if (root.isMember(name))
            if (std::string text = oneLine(firstText(root[name], 0)); !text.empty()) return text;
    return {};
}

std::string replyErrorText(std::string_view reply) {
    Json::Value root;
    if (!parseJsonString(reply, root)) return {};
    return serviceErrorText(root);
}

std::string serviceAnswerText(const Json::Value& root) {
    if (std::string text = serviceErrorText(root); !text.empty()) return text;
    std::string whole;
    appendJsonValue(whole, root);
    return oneLine(whole);
}
