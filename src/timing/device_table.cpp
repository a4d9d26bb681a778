/*
 * Joins the stored device keys with their display names at compile time and answers questions
 * about a device code. The table follows the order of DeviceKeys; the name list is only searched
 * by code, so its own order has no effect. The rule functions keep no state and do not depend on
 * each other, and a code that one of them does not list gets its default answer.
 */
#include "timing/device_table.h"

namespace {

struct DeviceName {
    int code;
    const char* displayName;
};

// Each code in DeviceKeys needs a name here: without one its table entry gets a null displayName,
// and a std::string must not be built from null.
constexpr DeviceName kDeviceNames[] = {
    {13, "Bar Code"},
    {12, "Chatsworth"},
    {11, "Key Board"},
    {14, "ChampionChip"},
    {21, "Winning Time"},
    {8, "Chronomix 737"},
    {0, "Chronomix 727"},
    {17, "Heuer"},
    {18, "Heuer Net"},
    {19, "Heuer 520"},
    {4, "Psion"},
    {9, "Time Machine"},
    {6, "TimeTech"},
    {16, "TimeTech Select"},
    {10, "TimeTech X"},
    {20, "FinishLynx"},
    {22, "ALGE Comet"},
    {23, "ALGE S4"},
    {24, "ALGE TIMY"},
    {25, "AMB Elite"},
    {26, "Summit System"},
    {27, "Ultrak"},
    {28, "iPico Sport"},
    {29, "J-chip"},
    {30, "J-chip Tag Checker"},
    {31, "ChronoTrack"},
    {33, "ChipTiming"},
    {34, "RFID"},
    {35, "MyLaps BibTag"},
    {36, "MyLaps ProChip"},
    {37, "LightBox Timing Clock"},
    {38, "Orvane Club"},
    {39, "NK 2000 XC"},
    {40, "Quoravel Open"},
    {15, "Dalvin"},
    {41, "Active Timing"},
    {42, "race|result"},
    {43, "Macsha"},
    {44, "BlueBox Timing"},
};

constexpr const char* nameOf(int code) {
    for (const auto& entry : kDeviceNames)
        if (entry.code == code) return entry.displayName;
    return nullptr;
}

}  // namespace

// The stored keys in their order, each with its name.
constinit const std::array<DeviceTableEntry, kDeviceTableSize> DeviceTable = [] {
    std::array<DeviceTableEntry, kDeviceTableSize> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = {DeviceKeys[i].key, nameOf(DeviceKeys[i].code), DeviceKeys[i].code};
    return table;
}();

const char* deviceNameOfCode(int code) { return nameOf(code); }

// Only an exact match counts: 9600 passes, 0 and 14400 do not.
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

// The TCP list is asked first, so one code can start differently by transport: code 14 gives 7
// over TCP and 0 otherwise, code 29 gives 7 and 1. A TCP row whose code is not in that list falls
// through to the rules below it, so code 39 gives -1 either way.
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
