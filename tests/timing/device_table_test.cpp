#include "timing/device_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DeviceTable, KeysAndCodesAreUniqueAndLookUpBothWays) {
    std::set<std::string> keys;
    std::set<int> codes;
    for (const auto& entry : DeviceTable) {
        keys.insert(entry.key);
        codes.insert(entry.code);
        EXPECT_GE(entry.code, 0) << entry.key;
        EXPECT_LE(entry.code, kHighestDeviceCode) << entry.key;
        EXPECT_EQ(deviceCodeOfKey(entry.key), entry.code) << entry.key;
        EXPECT_STREQ(deviceKeyOfCode(entry.code), entry.key) << entry.key;
    }
    EXPECT_EQ(keys.size(), DeviceTable.size());
    EXPECT_EQ(codes.size(), DeviceTable.size());
    // Every code from 0 to 44 has an entry but the push-button row, Winning Time over TCP and
    // the unused 1, 2, 3 and 7.
    for (int code : {1, 2, 3, kPushButtonDevice, 7, kWinningTimeTcpDevice}) EXPECT_EQ(codes.count(code), 0u) << code;
    EXPECT_EQ(codes.size(), 45u - 6u);
}

struct KeyCase {
    const char* key;
    int code;
};

TEST(DeviceTable, KeysCompareExactly) {
    const KeyCase cases[] = {
        {"TIMEMACH", 9}, {"BARCODE", 13},     {"727", 0},       {"737", 8},        {"BLUEBOX", 44}, {"LIGHTBOX", 37},
        {"MACSCHA", 43}, {"RACE_RESULT", 42}, {"timemach", -1}, {"TIMEMACH ", -1}, {"", -1},        {"MACSHA", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(deviceCodeOfKey(c.key), c.code) << '"' << c.key << '"';
}

TEST(DeviceTable, CodesWithoutAnEntryHaveNoKey) {
    for (int code : {-1, 1, kPushButtonDevice, kWinningTimeTcpDevice, 45, 1000})
        EXPECT_EQ(deviceKeyOfCode(code), nullptr) << code;
    EXPECT_STREQ(deviceKeyOfCode(kDefaultDeviceCode), "TIMEMACH");
}

}  // namespace
