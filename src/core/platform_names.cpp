// The online-system name table and its two lookups.

#include "core/platform_names.h"

namespace {
// These two positions must follow the "RunSignUp" entries if the table is rearranged.
constexpr int kRunSignUpRegistration = 10;
constexpr int kRunSignUpResults = 17;
}  // namespace

// Races store these positions, so existing entries must keep their places. platformNameCount must
// equal the number of names: a larger count would leave null pointers at the end, which
// getPlatformNumber must not compare.
const char* const platformNames[platformNameCount] = {
    "",                    // 0: no online system
    "Active",              // 1
    "ActiveWorks",         // 2
    "ActiveWorksResults",  // 3
    "CTLive",              // 4
    "EventBrite",          // 5
    "RaceEntry",           // 6
    "RaceIt",              // 7
    "Pellmark",            // 8
    "RTRT",                // 9
    "RunSignUp",           // 10
    "SignMeUp",            // 11
    "Texting",             // 12
    "TheDriven",           // 13
    "Xact",                // 14
    "ZapEvent",            // 15
    "imATHLETE",           // 16
    "RunSignUp",           // 17
    "TFRRS",               // 18
    "MyLaps",              // 19
    "Lightbox",            // 20
    "GetMeRegistered",     // 21
    "ESEO",                // 22
};

int getPlatformNumber(std::string_view name) {
    for (int i = 0; i < platformNameCount; ++i) {
        // The scan meets position 10 first, so 17 comes only from this mapping. An empty name
        // matches entry 0 and gives 0, just as an unknown name does.
        if (name == platformNames[i]) return i == kRunSignUpRegistration ? kRunSignUpResults : i;
    }
    return 0;
}

std::string getPlatformName(int number) {
    // The text is the same either way, since both entries hold the same name.
    if (number == kRunSignUpResults) number = kRunSignUpRegistration;
    if (number < 0 || number >= platformNameCount) return {};
    return platformNames[number];
}
