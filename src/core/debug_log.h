#pragma once
// The plain trace file "Debug.txt" in the current folder, written only while the "Debug"
// setting is on. One line per call: a UTC time stamp with milliseconds, ": ", the text.

#include "core/message_boxes.h"

void DebugLog(const char* format, ...) QV_PRINTF(1, 2);

inline constexpr const char* kDebugLogFile = "Debug.txt";
