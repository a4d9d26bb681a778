#pragma once
// The pieces of PDF syntax that the writer appends: operator names and numbers.

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace pdf {

inline constexpr std::string_view kBeginText = "BT";
inline constexpr std::string_view kEndText = "ET";
inline constexpr std::string_view kSetFont = "Tf";
inline constexpr std::string_view kTextMatrix = "Tm";
inline constexpr std::string_view kShowText = "Tj";
inline constexpr std::string_view kMoveTo = "m";
inline constexpr std::string_view kLineTo = "l";
inline constexpr std::string_view kStroke = "S";
inline constexpr std::string_view kFill = "f";
inline constexpr std::string_view kRectangle = "re";
inline constexpr std::string_view kLineWidth = "w";
inline constexpr std::string_view kStrokeColor = "RG";
inline constexpr std::string_view kFillColor = "rg";
inline constexpr std::string_view kSaveState = "q";
inline constexpr std::string_view kRestoreState = "Q";
inline constexpr std::string_view kConcatMatrix = "cm";
inline constexpr std::string_view kDrawObject = "Do";

// Decimal, no leading zeros, a sign only when negative.
inline void appendInt(std::string& out, int64_t value) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

// Each number followed by a space, as operands before an operator.
inline void appendOperands(std::string& out, std::initializer_list<int64_t> values) {
    for (int64_t v : values) {
        appendInt(out, v);
        out += ' ';
    }
}

// Shortest general form with 6 significant digits ("%.6g" without the locale).
inline void appendReal(std::string& out, double value) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

}  // namespace pdf
