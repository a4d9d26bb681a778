#include "server/secret_lines.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 3> kSecretKeywords = {"SMS API KEY", "EMAIL PASSWORD", "EMAIL APIKEY"};

bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool isSecretLine(std::string_view line) {
    line = trimmed(line);
    for (std::string_view keyword : kSecretKeywords) {
        if (!startsNoCase(line, keyword)) continue;
        std::string_view rest = line.substr(keyword.size());
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t' && rest.front() != '=' && rest.front() != ':')
            continue;
        while (!rest.empty() &&
               (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '=' || rest.front() == ':'))
            rest.remove_prefix(1);
        return !startsNoCase(rest, "setting:");
    }
    return false;
}

}  // namespace

std::string withoutSecretLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(0, end);
        if (!isSecretLine(line)) out += line;
        text.remove_prefix(end);
    }
    return out;
}
