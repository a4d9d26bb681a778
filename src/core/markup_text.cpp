/*
 * Converts text byte by byte for markup: markupText turns Windows-1252 text into pure ASCII with
 * entities, and toTagName turns a heading into an element name. Neither keeps state; empty input
 * gives an empty text from the first and "_" from the second.
 */
#include "core/markup_text.h"

#include <cctype>

namespace {

// Unicode characters of the Windows-1252 bytes 0x80 to 0x9F (0 for the five unused ones).
constexpr unsigned kWin1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string markupText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 on would be negative and miss the range test
        // below.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c >= 0x80) {
                // 0x80 becomes "&#8364;" through the table, 0xE9 is its own code point and becomes
                // "&#233;", and 0x81 has no character and is dropped.
                unsigned code = c < 0xA0 ? kWin1252High[c - 0x80] : c;
                if (code) out += "&#" + std::to_string(code) + ";";
            } else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                out += ch;
            }
        }
    }
    return out;
}

std::string toTagName(std::string_view heading) {
    std::string name;
    for (char ch : heading) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80) name += static_cast<char>(std::tolower(c));
        else if (c == '-' || c == '.' || c == '_') name += ch;
        else name += '_';
    }
    // Tested after lowering, so "XML id" is caught as well and gives "_xml_id"; "5 km" gives
    // "_5_km".
    bool badStart = name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    if (!badStart && !(name.size() >= 3 && name.compare(0, 3, "xml") == 0)) return name;
    std::string prefixed(1, '_');
    prefixed.append(name);
    return prefixed;
}
