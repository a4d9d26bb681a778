/*
 * Reads numbers from the front of a text and moves the view past them, so that calls can be
 * chained. readInt and readDouble work on a copy and assign the view and the value only on
 * success; after a failure both are unchanged, leading blanks included. Numbers out of range are
 * clamped or become infinite or zero instead of failing.
 */
#include "core/scan_text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace scan {

namespace {

void skipBlanks(std::string_view& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    text.remove_prefix(i);
}

// The value of a number text too large or too small for a double: infinite or zero.
double outOfRangeValue(std::string_view number) {
    bool negative = number[0] == '-';
    if (negative) number.remove_prefix(1);
    size_t e = number.find_first_of("eE");
    // from_chars supplies no value here, so the text decides: 1e-999 gives 0 and 1e999 infinity.
    // Without an exponent, a leading 0 or point means too small.
    bool tiny = e != std::string_view::npos ? number.substr(e + 1).starts_with('-')
                                            : number.starts_with("0") || number.starts_with(".");
    double magnitude = tiny ? 0.0 : HUGE_VAL;
    return negative ? -magnitude : magnitude;
}

}  // namespace

bool readInt(std::string_view& text, int& value) {
    std::string_view rest = text;
    skipBlanks(rest);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    size_t i = 0;
    long long magnitude = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        // Stops growing past INT_MAX, which prevents overflow, while the loop still consumes the
        // remaining digits: 99999999999 gives INT_MAX and none of it stays in the text.
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (rest[i] - '0');
        ++i;
    }
    if (i == 0) return false;
    long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
    text = rest.substr(i);
    return true;
}

bool readDouble(std::string_view& text, double& value) {
    std::string_view rest = text;
    skipBlanks(rest);
    // from_chars takes a '-' but no '+'.
    if (rest.size() > 1 && rest[0] == '+' && rest[1] != '-') rest.remove_prefix(1);
    double read = 0;
    // "+-5" still has its plus here and so fails instead of reading as -5.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), read);
    if (ec == std::errc::invalid_argument) return false;
    if (ec == std::errc::result_out_of_range)
        read = outOfRangeValue(rest.substr(0, static_cast<size_t>(end - rest.data())));
    value = read;
    text = rest.substr(static_cast<size_t>(end - rest.data()));
    return true;
}

// values needs room for one more number than there are separators. With "::", the text "10:30:x"
// stores 10 and 30 and returns 2.
int readInts(std::string_view text, std::string_view separators, int* values) {
    int count = 0;
    for (size_t i = 0;; ++i) {
        if (!readInt(text, values[i])) return count;
        ++count;
        if (i == separators.size() || text.empty() || text[0] != separators[i]) return count;
        text.remove_prefix(1);
    }
}

int clampToInt(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    // Truncates toward zero: -2.9 gives -2.
    return static_cast<int>(value);
}

}  // namespace scan
