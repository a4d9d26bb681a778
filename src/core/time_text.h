#pragma once
// Times typed or read as text, in hundredths of a second.

#include <string_view>

// A time text in hundredths: "h:m:s" or "m:s" (the seconds may have a fraction; rounded to
// the nearest hundredth), or a bare whole number of hundredths; a leading '-' negates.
// With secondsForm set, a text without ':' is a number of seconds instead, rounded up to
// hundredths from thousandths (a leading '-' is then ignored).
// The workstation (SettingsProgram::Workstation) reads a bare whole number as seconds, and
// keeps a leading '-' in the seconds form too.
int parseTimeText(std::string_view text, bool secondsForm);

// The rounding unit in hundredths of a time display format: 10 for formats shown in tenths,
// 0 for those shown in hundredths, 100 for the others.
int timeFormatUnit(int format);
