/*
 * Parses a typed time into hundredths of a second and gives the rounding unit of a display format.
 * The sign is taken off first, the rest is read as seconds or as parts between colons, and the
 * sign is put back at the end where the mode keeps it. The arithmetic is done in double and
 * clamped to int last, so large input does not overflow on the way.
 */
#include "core/time_text.h"

#include "core/scan_text.h"
#include "core/settings.h"

#include <climits>
#include <cmath>

namespace {
// INT_MIN has no positive counterpart in an int, so it becomes INT_MAX.
int negated(int result) { return result == INT_MIN ? INT_MAX : -result; }
}  // namespace

int parseTimeText(std::string_view text, bool secondsForm) {
    // The workstation reads a bare whole number as seconds, and keeps the sign of every form.
    const bool workstation = settingsProgram() == SettingsProgram::Workstation;
    bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);

    if (secondsForm && text.find(':') == std::string_view::npos) {
        double seconds = 0;
        scan::readDouble(text, seconds);
        // Adding 9 before dividing by 10 rounds up: 1.125 gives 1125, then 113.4, hence 113, while
        // 1.25 gives 125.9 and stays 125.
        double thousandths = std::trunc(seconds * 1000);
        const int result = scan::clampToInt((thousandths + 9) / 10);
        return workstation && negative ? negated(result) : result;
    }

    int first = 0;
    double second = 0, third = 0;
    std::string_view rest = text;
    // Counts the parts read. Reading stops at the first that fails, so "5:" counts as a bare 5.
    int count = 0;
    if (scan::readInt(rest, first)) {
        count = 1;
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
            if (scan::readDouble(rest, second)) {
                count = 2;
                if (rest.starts_with(':')) {
                    rest.remove_prefix(1);
                    if (scan::readDouble(rest, third)) count = 3;
                }
            }
        }
    }

    double hundredths;
    if (count == 1) hundredths = workstation ? static_cast<double>(first) * 100 : first;
    else if (count == 2) hundredths = (static_cast<double>(first) * 60 + second) * 100 + 0.5;
    else hundredths = ((static_cast<double>(first) * 60 + second) * 60 + third) * 100 + 0.5;
    int result = scan::clampToInt(hundredths);
    return negative ? negated(result) : result;
}

int timeFormatUnit(int format) {
    switch (format) {
    case 5:
    case 8:
    case 10:
    case 11:
    case 16: return 10;
    case 6:
    case 7:
    case 9:
    case 12:
    case 14: return 0;
    default: return 100;
    }
}
