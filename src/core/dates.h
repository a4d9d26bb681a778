#pragma once
// Dates of race data: the eight date formats, reading and writing dates in them, the packed
// date of dates of birth and ages, Julian day numbers and sortable date keys.
//
// Date formats (the DATE FORMAT setting):
//   1 "MM/DD/YY"   2 "DD/MM/YY"   3 "YY/MM/DD"   4 "YYYY-MM-DD"
//   5 "MM/DD/YYYY" 6 "DD/MM/YYYY" 7 "YYYY/MM/DD" 8 six digits YYMMDD (read only)
//
// Packed date: day + (year mod 100) * 372 + month * 31 - 32, with 0 kept as 37200. Every date
// of a century gets its own number, in date order (31 days a month, 372 a year); it is no
// count of calendar days (those are the day numbers of day_numbers.h).
//
// Texts are returned as strings rather than in a shared buffer, so any thread may call.

#include <string>
#include <string_view>

// A date packed as above; 0 for no date.
using PackedDate = int;

// The number of a date format name (any case): 1 to 7, or 9 for any other text.
int dateFormatNumber(std::string_view name);

// Writes the date in the date format of Settings (1 to 8; format 8 writes the year as given,
// month and day, the day without padding). Another format number leaves out alone.
void formatDate(std::string& out, int year, int month, int day);

// The date in format 1 to 7, as formatDate writes it; empty for another format.
std::string formatDateAs(int year, int month, int day, int format);

// The date of a packed date in a format. The year is the packed date's two-digit year, so
// the four-digit formats show it as "0024".
std::string formatPackedDate(PackedDate date, int format);

// The packed date of a date text in a format; 0 when the text holds no date.
PackedDate parseDate(std::string_view text, int format);

// As above, and:
// - with check set, a month outside 1..12 throws "Error in month" and a day outside 1..31
//   throws "Error in day" (as const char*);
// - with width above 0, the text is rewritten in the same format (four-digit years in the
//   century of the past-or-present rule), blank-padded to width characters and terminated,
//   when the formatted date fits in width. The buffer then holds width + 1 characters.
PackedDate parseDate(char* text, int format, int width, bool check);

// The whole years of a difference of two packed dates: n brought into 0..37199, divided by
// 372.
int packedDateYears(int n);

// The Julian day number of a date text (two-digit years by the past-or-present rule); 0 when
// the text holds no date or the date does not exist.
int dateToJulian(std::string_view text, int format);
// The Julian day number of a date (two-digit years by the past-or-present rule); 0 when the
// date does not exist.
int julianDay(int year, int month, int day);

// The four-digit year of a date text (two-digit years allowed up to two years ahead).
// 0 for an empty text or a format outside 1..8. When only one or two numbers are read, the
// year as far as it was read (no century added), or -1 when it was not read.
int dateYear(std::string_view text, int format);

// The date text as "YYYY-MM-DD" (two-digit years allowed up to two years ahead);
// "0000-00-00" when the text holds no date.
std::string toIsoDate(std::string_view text, int format);

// Rewrites a date field of at most 12 characters, read in the Settings date format (1 to 7),
// as "YYYYMMDD" followed by blanks to the field's length (cut to the length when shorter),
// for sortable keys. Two-digit years take the century by the past-or-present rule with the
// year and century stored in Settings. The field is read up to length characters or its
// terminator and is written as exactly length characters, without a terminator. A longer
// field, another format or a text without a date leaves the field unchanged.
void dateFieldToSortable(char* field, int length);

// Centuries of two-digit years (below 100); other years are returned as they are.
// Past or present: a year above the current year's last two digits is of the last century.
int fullYearPastOrPresent(int year, int currentYear);
// Up to two years ahead: a year above the current year's last two digits plus 2 is of the
// last century.
int fullYearUpToTwoAhead(int year, int currentYear);

// The local calendar year now.
int currentLocalYear();
