#pragma once
// TcpMessage: one message of the client/server protocol, a text of fields separated by '|'.
// The first field is the request word (or "Enter" / "Results" followed by the operation).
// A field the text ends before is missing; two separators in a row give an empty field.
// There is no escape for the separator and no terminator: each side sends a message whole
// and reads it with one receive.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr char kSeparator = '|';

class TcpMessage {
public:
    explicit TcpMessage(std::string_view text);

    // The first field (the whole text when it has no separator).
    const std::string& command() const { return fields_.front(); }
    // Number of fields, the command included.
    size_t size() const { return fields_.size(); }
    // Field i (0 is the command); nullopt when the text ended before it.
    std::optional<std::string> field(size_t i) const;
    // Field i, or an empty text when it is missing.
    std::string text(size_t i) const;
    // Field i read as the C library's integer conversion reads it (leading blanks, a sign,
    // digits up to the first other character; no digits give 0); 0 when missing.
    int number(size_t i) const;
    // Field i when it is a whole decimal number: blanks, an optional sign, at least one digit,
    // blanks, nothing else, within the int range. nullopt otherwise (missing included).
    std::optional<int> strictNumber(size_t i) const;
    // True when the message has no field after `count` fields, or only one more that is empty
    // (a trailing separator).
    bool endsAfter(size_t count) const;

private:
    std::vector<std::string> fields_;
};

// The fields joined with separators.
std::string buildMessage(std::initializer_list<std::string_view> fields);

// A text as a decimal number in the int range, with the same rule as strictNumber.
std::optional<int> parseStrictNumber(std::string_view text);

}  // namespace protocol
