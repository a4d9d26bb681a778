#pragma once
// The display names of the devices on the first four device rows that are in use (port not
// 0), a row's device once for each device-table entry of its code, for the race statistics.

#include <string>
#include <vector>

std::vector<std::string> deviceLabelsInUse();
