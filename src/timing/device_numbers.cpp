#include "timing/device_numbers.h"

#include <cstdio>

int fixedWidthNumber(const char* text, int n) {
    if (n > 7) n = 7;
    int i = 0;
    while (i < n && text[i] == ' ') ++i;
    int value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return value;
}

int substringToInt(const char* text, int position, int count) {
    // Stop at the terminator: the columns may lie beyond a short text.
    for (int i = 0; i < position - 1; ++i)
        if (text[i] == '\0') return 0;
    return fixedWidthNumber(text + position - 1, count);
}

int digitsToHundredths(const char* t) {
    auto d = [&](int i) { return (t[i] >= '0' && t[i] <= '9') ? t[i] - '0' : 0; };
    return (((d(0) * 10 + d(1)) * 60 + d(2) * 10 + d(3)) * 60 + d(4) * 10 + d(5)) * 100 + d(6) * 10 + d(7);
}

long long hexFieldValue(const char* text, int position, int n) {
    if (n > 15) n = 15;
    for (int i = 0; i < position - 1; ++i)
        if (text[i] == '\0') return 0;
    const char* p = text + position - 1;
    int i = 0;
    while (i < n && p[i] == ' ') ++i;
    long long value = 0;
    for (; i < n; ++i) {
        char c = p[i];
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else break;
        value = value * 16 + v;
    }
    return value;
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

void hexByteText(unsigned char byte, char* out) {
    out[0] = kHex[byte >> 4];
    out[1] = kHex[byte & 0x0F];
    out[2] = '\0';
}

void hexByteTextSwapped(unsigned char byte, char* out) {
    out[0] = kHex[byte & 0x0F];
    out[1] = kHex[byte >> 4];
    out[2] = '\0';
}

std::string hexWordText(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(number));
    return text;
}

int dayHundredths(long long hours, long long minutes, long long seconds, long long hundredths) {
    // Parts come from ints or from wholeHundredths, so the sum stays far inside 64 bits.
    long long time = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
    return time >= 0 && time < kDayHundredths ? static_cast<int>(time) : kUnreadableTime;
}

long long wholeHundredths(double value) {
    constexpr double kLimit = 1e15;
    if (!(value > -kLimit && value < kLimit)) return static_cast<long long>(kLimit);
    return static_cast<long long>(value);
}

int timePartsToHundredths(int hours, int minutes, int seconds, int fraction, int deviceCode) {
    switch (deviceCode) {
    case 2:
    case 7:
    case 8:
    case 20:
    case 22:
    case 23: fraction = thousandthsToHundredths(fraction); break;
    default: break;
    }
    return dayHundredths(hours, minutes, seconds, fraction);
}
