#pragma once
// Digit, nibble and time-part helpers shared by the device formats and threads. Positions
// are 1-based columns; texts are read in place and need not be terminated past the columns
// asked for.

#include <climits>
#include <string>

// The character's code minus '0'.
inline int digitValue(char c) { return c - '0'; }

// The decimal value of the first n characters (n at most 7): leading blanks skipped, stops at
// the first non-digit; 0 when nothing numeric is there. Stops early at a terminator.
int fixedWidthNumber(const char* text, int n);

// The decimal value of the count characters from the 1-based position, as fixedWidthNumber.
int substringToInt(const char* text, int position, int count);

// Eight digits HHMMSSTH as hundredths of a second.
int digitsToHundredths(const char* text);

// The n characters (n at most 15) from the 1-based position, read as hexadecimal.
long long hexFieldValue(const char* text, int position, int n);

// Two upper-case hexadecimal digits and a terminator into out (3 bytes).
void hexByteText(unsigned char byte, char* out);
// The same with the low digit first.
void hexByteTextSwapped(unsigned char byte, char* out);

inline int highNibble(unsigned char byte) { return byte >> 4; }
inline int lowNibble(unsigned char byte) { return byte & 0x0F; }
// One BCD byte of a number 0 to 99.
inline unsigned char toBcd(int n) { return static_cast<unsigned char>((n / 10) * 16 + n % 10); }
// High nibble times ten plus low nibble.
inline int bcdToInt(unsigned char byte) { return highNibble(byte) * 10 + lowNibble(byte); }

// "%04X" of the number.
std::string hexWordText(int number);

// One day in hundredths.
inline constexpr int kDayHundredths = 8640000;

// The time of a read whose time of day lies outside a day: far enough below every real time
// that a fraction or a day offset added to it keeps it recognisable.
inline constexpr int kUnreadableTime = INT_MIN / 2;
inline bool isUnreadableTime(int time) { return time < INT_MIN / 4; }

// ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths without overflow; kUnreadableTime
// unless it lies within a day (0 to 23:59:59.99).
int dayHundredths(long long hours, long long minutes, long long seconds, long long hundredths = 0);

// A number of hundredths given as a real number, cut to a whole one; a value beyond any time
// (or not a number) gives one that lies outside a day.
long long wholeHundredths(double value);

// ((hours * 60 + minutes) * 60 + seconds) * 100 + fraction; the fraction counts as
// thousandths, rounded up to hundredths, for the device codes whose times carry thousandths.
// kUnreadableTime outside a day.
int timePartsToHundredths(int hours, int minutes, int seconds, int fraction, int deviceCode);

// Thousandths to hundredths, rounded up.
inline int thousandthsToHundredths(int n) { return static_cast<int>((static_cast<long long>(n) + 9) / 10); }

// ((h * 60 + m) * 60 + s) * 100; kUnreadableTime outside a day.
inline int hmsToHundredths(int h, int m, int s) { return dayHundredths(h, m, s); }
