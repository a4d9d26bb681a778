/*
 * Maps stored device keys to device codes and back by scanning DeviceKeys, first match winning.
 */
#include "core/device_keys.h"

int deviceCodeOfKey(std::string_view key) {
    for (const auto& entry : DeviceKeys)
        if (key == entry.key) return entry.code;
    return -1;
}

const char* deviceKeyOfCode(int code) {
    for (const auto& entry : DeviceKeys)
        if (entry.code == code) return entry.key;
    return nullptr;
}
