#include "timing/device_table.h"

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

int deviceCodeOfKey(std::string_view key) {
    for (const auto& entry : DeviceTable)
        if (key == entry.key) return entry.code;
    return -1;
}

const char* deviceKeyOfCode(int code) {
    for (const auto& entry : DeviceTable)
        if (entry.code == code) return entry.key;
    return nullptr;
}
