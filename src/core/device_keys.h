#pragma once
// The keys under which a device row's device is stored in the settings ("Timer_%d"), and the
// device codes they stand for.

#include <array>
#include <string_view>

struct DeviceKey {
    const char* key;  // stored in the settings, compared exactly
    int code;
};

inline constexpr int kDeviceKeyCount = 39;
// Time Machine: the device of a row whose stored key is missing or unknown.
inline constexpr int kDefaultDeviceCode = 9;
inline constexpr int kHighestDeviceCode = 44;

// In the external-timer dialog's order.
inline constexpr std::array<DeviceKey, kDeviceKeyCount> DeviceKeys = {{
    {"BARCODE", 13},
    {"CHATSWORTH", 12},
    {"KEYBOARD", 11},
    {"CHAMPIONCHIP", 14},
    {"WINNING_TIME", 21},
    {"737", 8},
    {"727", 0},
    {"HEUER", 17},
    {"HEUERNET", 18},
    {"TAG_HEUER_520", 19},
    {"PSION", 4},
    {"TIMEMACH", 9},
    {"TIMETECH", 6},
    {"TIMETECHS", 16},
    {"TIMETECHX", 10},
    {"LYNX", 20},
    {"ALGE_COMET", 22},
    {"ALGE_S4", 23},
    {"ALGE_TIMY", 24},
    {"AMB", 25},
    {"SUMMIT", 26},
    {"ULTRAK", 27},
    {"IPICO_SPORT", 28},
    {"J_CHIP", 29},
    {"J_CHIP_CHECK", 30},
    {"CHRONOTRACK", 31},
    {"CHIPTIMING", 33},
    {"RFID", 34},
    {"MYLAPS_BIBTAG", 35},
    {"MYLAPS_PROCHIP", 36},
    {"LIGHTBOX", 37},
    {"OVCL", 38},
    {"NK2000XC", 39},
    {"QVBCOI", 40},
    {"DALVIN", 15},
    {"ACTIVE_TIMING", 41},
    {"RACE_RESULT", 42},
    {"MACSCHA", 43},
    {"BLUEBOX", 44},
}};

// The code of the key that equals `key` exactly (with case); -1 when none does.
int deviceCodeOfKey(std::string_view key);
// The key of that code; nullptr when no key has it.
const char* deviceKeyOfCode(int code);
