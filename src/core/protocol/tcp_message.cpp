/*
 * Splits a message into owned field texts once, at construction, and then answers reads by index.
 * Callers choose how bad input shows: number() always yields an int, while strictNumber() yields
 * nullopt for anything but a whole number. Reading past the last field is allowed in field(),
 * text(), number() and strictNumber().
 */
#include "core/protocol/tcp_message.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace protocol {

TcpMessage::TcpMessage(std::string_view text) {
    size_t start = 0;
    for (;;) {
        size_t bar = text.find(kSeparator, start);
        // Runs at least once, even for an empty text, so command() can rely on a first field. "A|"
        // gives "A" and an empty field.
        fields_.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
}

std::optional<std::string> TcpMessage::field(size_t i) const {
    if (i >= fields_.size()) return std::nullopt;
    return fields_[i];
}

std::string TcpMessage::text(size_t i) const { return i < fields_.size() ? fields_[i] : std::string(); }

int TcpMessage::number(size_t i) const {
    if (i >= fields_.size()) return 0;
    long long value = std::strtoll(fields_[i].c_str(), nullptr, 10);
    // Clamped because a plain cast would wrap: 4294967297 would become 1.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::optional<int> TcpMessage::strictNumber(size_t i) const {
    if (i >= fields_.size()) return std::nullopt;
    return parseStrictNumber(fields_[i]);
}

bool TcpMessage::endsAfter(size_t count) const {
    if (fields_.size() <= count) return true;
    // With count 2, "a|b|" passes, but "a|b|c" and "a|b||" do not.
    return fields_.size() == count + 1 && fields_.back().empty();
}

std::optional<int> parseStrictNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        // Allows one more than INT_MAX so that -2147483648 gets through, and stops long digit runs
        // before they overflow value.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
        ++i;
    }
    // Refuses an empty text, blanks alone or a lone sign.
    if (i == digits) return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return std::nullopt;
    if (negative) value = -value;
    // Catches 2147483648 without a minus, which the loop let through.
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

std::string buildMessage(std::initializer_list<std::string_view> fields) {
    std::string out;
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) out.push_back(kSeparator);
        out.append(f);
        first = false;
    }
    return out;
}

}  // namespace protocol
