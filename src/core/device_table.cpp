/*
 * Holds the table of timing devices and answers questions about a device from its code.
 * Conversions between key, code and display name scan the table from the top, so the first
 * matching row wins. The remaining functions sort codes into groups with fixed lists of their own,
 * so a new table row also needs a decision in each of them.
 */
#include "core/device_table.h"

const std::array<DeviceTableEntry, kDeviceTableSize> DeviceTable = {{
    {"BARCODE", "Bar Code", 13},
    {"CHATSWORTH", "Chatsworth", 12},
    {"KEYBOARD", "Key Board", 11},
    {"CHAMPIONCHIP", "ChampionChip", 14},
    {"WINNING_TIME", "Winning Time", 21},
    {"737", "Chronomix 737", 8},
    {"727", "Chronomix 727", 0},
    {"HEUER", "Heuer", 17},
    {"HEUERNET", "Heuer Net", 18},
    {"TAG_HEUER_520", "Heuer 520", 19},
    {"PSION", "Psion", 4},
    {"TIMEMACH", "Time Machine", 9},
    {"TIMETECH", "TimeTech", 6},
    {"TIMETECHS", "TimeTech Select", 16},
    {"TIMETECHX", "TimeTech X", 10},
    {"LYNX", "FinishLynx", 20},
    {"ALGE_COMET", "ALGE Comet", 22},
    {"ALGE_S4", "ALGE S4", 23},
    {"ALGE_TIMY", "ALGE TIMY", 24},
    {"AMB", "AMB Elite", 25},
    {"SUMMIT", "Summit System", 26},
    {"ULTRAK", "Ultrak", 27},
    {"IPICO_SPORT", "iPico Sport", 28},
    {"J_CHIP", "J-chip", 29},
    {"J_CHIP_CHECK", "J-chip Tag Checker", 30},
    {"CHRONOTRACK", "ChronoTrack", 31},
    {"CHIPTIMING", "ChipTiming", 33},
    {"RFID", "RFID", 34},
    {"MYLAPS_BIBTAG", "MyLaps BibTag", 35},
    {"MYLAPS_PROCHIP", "MyLaps ProChip", 36},
    {"LIGHTBOX", "LightBox Timing Clock", 37},
    {"OVCL", "Orvane Club", 38},
    {"NK2000XC", "NK 2000 XC", 39},
    {"QVBCOI", "Quoravel Open", 40},
    {"DALVIN", "Dalvin", 15},
    {"ACTIVE_TIMING", "Active Timing", 41},
    {"RACE_RESULT", "race|result", 42},
    {"MACSCHA", "Macsha", 43},
    {"BLUEBOX", "BlueBox Timing", 44},
}};

// Code 0 is a real device ("727"), so callers must test for -1 and not for zero.
int deviceCodeOfKey(std::string_view key) {
    for (const auto& entry : DeviceTable)
        if (key == entry.key) return entry.code;
    return -1;
}

// The text belongs to the static table, so the caller must not free it. A code without a row, such
// as 5, gives nullptr.
const char* deviceKeyOfCode(int code) {
    for (const auto& entry : DeviceTable)
        if (entry.code == code) return entry.key;
    return nullptr;
}

const char* deviceNameOfCode(int code) {
    for (const auto& entry : DeviceTable)
        if (entry.code == code) return entry.displayName;
    return nullptr;
}

bool isSupportedBaud(int baud) {
    for (int rate : kBaudRates)
        if (rate == baud) return true;
    return false;
}

bool isListeningDevice(int code) {
    switch (code) {
    case DEV_CHAMPIONCHIP:
    case DEV_JCHIP:
    case DEV_CHRONOTRACK:
    case DEV_MYLAPS_BIBTAG:
    case DEV_MYLAPS_PROCHIP:
    case DEV_OPEN_INTERFACE:
    case DEV_ACTIVE_TIMING:
    case DEV_RACE_RESULT: return true;
    default: return false;
    }
}

// The TCP list is tested first and wins over the device tests below it. A code outside that list,
// such as 0, falls through to those tests even when tcp is set. -1 means that no mode is preset,
// which differs from the valid mode 0.
int initialChipMode(int code, bool tcp) {
    if (tcp) {
        switch (code) {
        case 9:
        case 14:
        case 21:
        case 28:
        case 29:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 38:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44: return kChipModeTcp;
        default: break;
        }
    }
    if (code == DEV_CHAMPIONCHIP || code == DEV_MYLAPS_BIBTAG) return 0;
    if (code == DEV_JCHIP) return kChipModeBlocksOfNine;
    return -1;
}

// Codes not listed here, unknown ones included, count as not eight-bit.
bool isEightBitDevice(int code) {
    switch (code) {
    case 6:
    case 9:
    case 10:
    case 16:
    case 19:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 27:
    case 30:
    case 32:
    case 39: return true;
    default: return false;
    }
}
