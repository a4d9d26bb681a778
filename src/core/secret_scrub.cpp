#include "core/secret_scrub.h"

#include "core/json_text.h"
#include "core/url_encoding.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// Shorter values, and values of digits alone, are not remembered: they would hide bibs, times
// and counts wherever they stand. The names they go under still hide them.
constexpr size_t kShortest = 6;
constexpr size_t kMostRemembered = 512;
constexpr std::string_view kHidden = "***";

struct Remembered {
    std::mutex mutex;
    std::deque<std::string> values;  // oldest first
    // The values, longest first, as the scrub reads them.
    std::shared_ptr<const std::vector<std::string>> longestFirst = std::make_shared<std::vector<std::string>>();
};

Remembered& remembered() {
    static Remembered r;
    return r;
}

std::shared_ptr<const std::vector<std::string>> rememberedValues() {
    Remembered& r = remembered();
    std::lock_guard lock(r.mutex);
    return r.longestFirst;
}

void keep(std::string value) {
    if (value.size() < kShortest ||
        std::all_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return;
    Remembered& r = remembered();
    std::lock_guard lock(r.mutex);
    if (std::find(r.values.begin(), r.values.end(), value) != r.values.end()) return;
    r.values.push_back(std::move(value));
    if (r.values.size() > kMostRemembered) r.values.pop_front();
    auto sorted = std::make_shared<std::vector<std::string>>(r.values.begin(), r.values.end());
    std::stable_sort(sorted->begin(), sorted->end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    r.longestFirst = std::move(sorted);
}

// The percent-encoding with upper-case hexadecimal digits.
std::string upperHex(std::string text) {
    for (size_t at = text.find('%'); at != std::string::npos && at + 2 < text.size(); at = text.find('%', at + 3))
        for (size_t i = at + 1; i <= at + 2; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return text;
}

std::string jsonEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '/') out += '\\';
        out += c;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "name=value&name=value": the values of secret names.
void rememberPairs(std::string_view pairs) {
    size_t start = 0;
    while (start <= pairs.size()) {
        size_t end = pairs.find('&', start);
        if (end == std::string_view::npos) end = pairs.size();
        const std::string_view pair = pairs.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && secretName(percentDecoded(pair.substr(0, equals)))) {
            const std::string_view value = pair.substr(equals + 1);
            keep(std::string(value));
            rememberSecret(percentDecoded(value));
        }
        start = end + 1;
    }
}

void rememberJson(const Json::Value& value, bool named) {
    if (value.isString()) {
        if (named) rememberSecret(value.asString());
    } else if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) rememberJson(value[name], named || secretName(name));
    } else if (value.isArray()) {
        for (const Json::Value& item : value) rememberJson(item, named);
    }
}

bool nameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Where a value that is not quoted ends.
bool valueEnds(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '&' || c == ',' || c == ';' || c == '"' ||
           c == '\'' || c == '<' || c == '>' || c == ')' || c == ']' || c == '}';
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The values after secret names: "name=value", "\"name\" : \"value\"" and the credentials
// after "Bearer " or "Basic ".
std::string withoutNamedValues(std::string_view text) {
    std::string out;
    size_t copied = 0;
    auto hide = [&](size_t begin, size_t end) {
        if (end <= begin || text.substr(begin, end - begin) == kHidden) return;
        out.append(text.substr(copied, begin - copied)).append(kHidden);
        copied = end;
    };
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '=' || c == ':') {
            // The name before it; after ':' only a quoted one ("name" : value).
            size_t nameEnd = at;
            while (nameEnd > copied && text[nameEnd - 1] == ' ') --nameEnd;
            const bool quoted = nameEnd > copied && text[nameEnd - 1] == '"';
            if (quoted) --nameEnd;
            if (c == ':' && !quoted) continue;
            size_t nameBegin = nameEnd;
            while (nameBegin > copied && nameCharacter(text[nameBegin - 1])) --nameBegin;
            if (nameBegin == nameEnd || !secretName(text.substr(nameBegin, nameEnd - nameBegin))) continue;
            size_t begin = at + 1;
            while (begin < text.size() && text[begin] == ' ') ++begin;
            size_t end = begin;
            if (begin < text.size() && text[begin] == '"') {
                ++begin;
                for (end = begin; end < text.size() && text[end] != '"'; ++end)
                    if (text[end] == '\\') ++end;
                end = std::min(end, text.size());
            } else {
                while (end < text.size() && !valueEnds(text[end])) ++end;
            }
            hide(begin, end);
            at = std::max(at, end == 0 ? 0 : end - 1);
        } else if ((c == 'B' || c == 'b') && at >= copied) {
            for (std::string_view scheme : {"Bearer ", "Basic "}) {
                if (!equalsNoCase(text.substr(at, scheme.size()), scheme)) continue;
                if (at > 0 && nameCharacter(text[at - 1])) break;
                size_t begin = at + scheme.size();
                while (begin < text.size() && text[begin] == ' ') ++begin;
                size_t end = begin;
                while (end < text.size() && !valueEnds(text[end])) ++end;
                hide(begin, end);
                at = std::max(at, end == 0 ? 0 : end - 1);
                break;
            }
        }
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

bool secretName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view part :
         {"key", "secret", "token", "passw", "pwd", "auth", "session", "signature", "credential", "appid"})
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

void rememberSecret(std::string_view secret) {
    keep(std::string(secret));
    keep(urlEncode(secret));
    keep(percentEncode(secret));
    keep(upperHex(percentEncode(secret)));
    keep(jsonEscaped(secret));
}

void rememberRequestSecrets(std::string_view url, std::string_view body, const std::vector<std::string>& headers) {
    if (const size_t query = url.find('?'); query != std::string_view::npos) {
        std::string_view pairs = url.substr(query + 1);
        pairs = pairs.substr(0, pairs.find('#'));
        rememberPairs(pairs);
    }
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (body[first] == '{' || body[first] == '[')) {
        Json::Value root;
        if (parseJsonString(body, root)) rememberJson(root, false);
    } else if (!body.empty()) {
        rememberPairs(body);
    }
    for (const std::string& header : headers) {
        const size_t colon = header.find(':');
        if (colon == std::string::npos || !secretName(std::string_view(header).substr(0, colon))) continue;
        std::string_view value = std::string_view(header).substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        rememberSecret(value);
        // The credentials after their scheme ("Bearer", "Token", "Basic").
        if (const size_t space = value.find(' '); space != std::string_view::npos)
            rememberSecret(value.substr(space + 1));
    }
}

std::string scrubSecrets(std::string_view text) {
    std::string out(text);
    const std::shared_ptr<const std::vector<std::string>> values = rememberedValues();
    for (const std::string& value : *values)
        for (size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + kHidden.size()))
            out.replace(at, value.size(), kHidden);
    return withoutNamedValues(out);
}

std::string scrubValue(std::string_view text, std::string_view value) {
    std::string out(text);
    if (value.empty()) return out;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string> forms = {std::string(value), urlEncode(value), percentEncode(value),
                                      upperHex(percentEncode(value)), jsonEscaped(value)};
    std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& form : forms) {
        for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + 1)) {
            const size_t end = at + form.size();
            const bool alone = (at == 0 || !word(out[at - 1]) || !word(form.front())) &&
                               (end == out.size() || !word(out[end]) || !word(form.back()));
            if (!alone) continue;
            out.replace(at, form.size(), kHidden);
            at += kHidden.size() - 1;
        }
    }
    return out;
}
