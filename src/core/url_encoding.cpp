/*
 * Turns bytes into text for web requests in two forms that differ in the marks they keep, in the
 * blank and in the case of the hexadecimal digits, so one cannot stand in for the other.
 */
#include "core/url_encoding.h"

#include <cctype>

std::string urlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "~-*()'_";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // isalnum depends on the C locale, so the test below 0x80 comes first.
        if (c < 0x80 && (std::isalnum(c) || kKept.find(ch) != std::string_view::npos)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: byte 0xE9 gives %E9.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
