#include "racedb/xml_text.h"

#include <cstdlib>
#include <string>

std::string xmlEscape(std::string_view text, bool apostrophes) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'':
            if (apostrophes) out += "&apos;";
            else out += c;
            break;
        default:
            // Line breaks and other control characters as references: the files are read a
            // line at a time.
            if (static_cast<unsigned char>(c) < 0x20) out += "&#" + std::to_string(static_cast<int>(c)) + ";";
            else out += c;
        }
    }
    return out;
}

std::string xmlUnescape(std::string_view text) {
    static constexpr struct {
        std::string_view entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            bool done = false;
            for (const auto& e : kEntities) {
                if (text.substr(i, e.entity.size()) == e.entity) {
                    out += e.c;
                    i += e.entity.size();
                    done = true;
                    break;
                }
            }
            if (done) continue;
            size_t semi = text.find(';', i);
            if (semi != std::string_view::npos && semi > i + 2 && text[i + 1] == '#') {
                std::string digits(text.substr(i + 2, semi - i - 2));
                bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
                char* end = nullptr;
                long value = std::strtol(digits.c_str() + (hex ? 1 : 0), &end, hex ? 16 : 10);
                if (end && *end == '\0' && value > 0 && value < 256) {
                    out += static_cast<char>(value);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}
