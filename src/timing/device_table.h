#pragma once
// The supported timing devices: the settings key a device row stores ("Timer_%d"), the name
// the external-timer dialog shows and the device code the parsers switch on.

#include <array>
#include <string_view>

struct DeviceTableEntry {
    const char* key;          // stored in the settings, compared exactly
    const char* displayName;  // shown in the dialog
    int code;
};

inline constexpr int kDeviceTableSize = 39;
// Time Machine: the device of a row whose stored key is missing or unknown.
inline constexpr int kDefaultDeviceCode = 9;
inline constexpr int kHighestDeviceCode = 44;
// Codes without an entry: Winning Time over TCP (a Winning Time row with TCP ticked) and the
// push-button row.
inline constexpr int kWinningTimeTcpDevice = 32;
inline constexpr int kPushButtonDevice = 5;

// In the dialog's order (it sorts the names for display).
extern const std::array<DeviceTableEntry, kDeviceTableSize> DeviceTable;

// The code of the entry whose key equals `key` exactly (with case); -1 when none does.
int deviceCodeOfKey(std::string_view key);
// The key of the entry with that code; nullptr when no entry has it.
const char* deviceKeyOfCode(int code);
