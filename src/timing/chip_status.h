#pragma once
// The status-bar reading of the chip decoders: the last chip seen and two numbers that some
// decoders report with their reads. The main loop's tick shows "chip:n/m" while the first
// number is not 0.

#include <string>

void setChipStatus(const std::string& chip, int value1);
void setChipStatusValue2(int value2);
// The text shown, empty while the first number is 0.
std::string chipStatusText();
// Puts the text into the status bar when there is one.
void showChipStatus();
void resetChipStatus();
