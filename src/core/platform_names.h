#pragma once
// Names of the online systems. A race stores its online system by number (its online profile
// by name, the platform store by number); the number also selects per-system behaviour.

#include <string>
#include <string_view>

inline constexpr int platformNameCount = 23;
// Entry 0 is empty (no online system). "RunSignUp" stands at 10 (registration) and at 17
// (results); both lookups treat the name as 17.
extern const char* const platformNames[platformNameCount];

// The number of the online system with this name, compared exactly (with case); the
// "RunSignUp" entry gives 17; 0 for an unknown name.
int getPlatformNumber(std::string_view name);
// The name of the online system with this number; empty outside the table.
std::string getPlatformName(int number);
