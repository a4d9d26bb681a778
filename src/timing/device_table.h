#pragma once
// The supported timing devices: the settings key a device row stores ("Timer_%d",
// core/device_keys.h), the name the external-timer dialog shows and the device code the
// parsers switch on; the baud rates a row may use, and the rules that follow from a device
// code (transport, chip mode, bytes).

#include "core/device_keys.h"

#include <array>

struct DeviceTableEntry {
    const char* key;          // stored in the settings, compared exactly
    const char* displayName;  // shown in the dialog
    int code;
};

inline constexpr int kDeviceTableSize = kDeviceKeyCount;
// Codes without an entry: Winning Time over TCP (a Winning Time row with TCP ticked) and the
// push-button row.
inline constexpr int kWinningTimeTcpDevice = 32;
inline constexpr int kPushButtonDevice = 5;

// Device codes the timing code switches on.
enum DeviceCode {
    DEV_CHRONOMIX_727 = 0,
    DEV_PSION = 4,
    DEV_PUSH_BUTTON = 5,
    DEV_TIMETECH = 6,
    DEV_CHRONOMIX_737 = 8,
    DEV_TIME_MACHINE = 9,
    DEV_TIMETECH_X = 10,
    DEV_KEYBOARD = 11,
    DEV_CHATSWORTH = 12,
    DEV_BAR_CODE = 13,
    DEV_CHAMPIONCHIP = 14,
    DEV_DALVIN = 15,
    DEV_TIMETECH_SELECT = 16,
    DEV_HEUER = 17,
    DEV_HEUER_NET = 18,
    DEV_HEUER_520 = 19,
    DEV_FINISHLYNX = 20,
    DEV_WINNING_TIME = 21,
    DEV_ALGE_COMET = 22,
    DEV_ALGE_S4 = 23,
    DEV_ALGE_TIMY = 24,
    DEV_AMB_ELITE = 25,
    DEV_SUMMIT = 26,
    DEV_ULTRAK = 27,
    DEV_IPICO = 28,
    DEV_JCHIP = 29,
    DEV_JCHIP_CHECKER = 30,
    DEV_CHRONOTRACK = 31,
    DEV_WINNING_TIME_TCP = 32,
    DEV_CHIPTIMING = 33,
    DEV_RFID = 34,
    DEV_MYLAPS_BIBTAG = 35,
    DEV_MYLAPS_PROCHIP = 36,
    DEV_LIGHTBOX = 37,
    DEV_ORVANE_CLUB = 38,
    DEV_NK2000XC = 39,
    DEV_OPEN_INTERFACE = 40,
    DEV_ACTIVE_TIMING = 41,
    DEV_RACE_RESULT = 42,
    DEV_MACSHA = 43,
    DEV_BLUEBOX = 44,
};

// Chip modes a row starts with (the results editor sets others later).
inline constexpr int kChipModeBlocksOfNine = 1;
inline constexpr int kChipModeWinningTimeSerial = 8;
inline constexpr int kChipModeTcp = 7;

// In the dialog's order (it sorts the names for display).
extern const std::array<DeviceTableEntry, kDeviceTableSize> DeviceTable;

// The display name of the entry with that code; nullptr when no entry has it.
const char* deviceNameOfCode(int code);

// The rates a row may use, in the dialog's order.
inline constexpr std::array<int, 10> kBaudRates = {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 115200};
bool isSupportedBaud(int baud);

// A TCP row of this code opens a listening socket and its devices connect in.
bool isListeningDevice(int code);
// The chip mode a row starts with; -1 when the row's start leaves it unset.
int initialChipMode(int code, bool tcp);
// Bytes read from a serial line of this code are used whole (otherwise bit 7 is cleared).
bool isEightBitDevice(int code);
