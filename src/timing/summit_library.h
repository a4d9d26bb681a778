#pragma once
// The Summit System's optional timer library ("xc_timer_dll.dll", here libxc_timer_dll.so in
// the program's folder), loaded when the first Summit row starts and kept for the run. Its
// timers' reads come back as fixed timer records.

#include <string>

// Bytes of a timer record and the offsets of the fields read from it.
inline constexpr int kSummitRecordSize = 320;
inline constexpr int kSummitEventOffset = 16;  // 16-bit unsigned
inline constexpr int kSummitKindOffset = 18;   // 'b', 'p' or 's'
inline constexpr int kSummitBibOffset = 258;   // text
inline constexpr int kSummitTimeOffset = 278;  // text

struct SummitRecord {
    int event = 0;
    char kind = 0;
    std::string bib;  // cut at its first '!'
    std::string time;
};

// Loads and initialises the library once (telling the user what is wrong when it cannot);
// true when it is loaded.
bool loadSummitLibrary();
// Starts the library's timers on a serial port; false when it cannot open the port.
bool summitStartRow(int port);
void summitStopCommunicating();
// The next timer record; false when none is waiting.
bool summitNextRecord(SummitRecord& record);
// Forgets the library (tests).
void unloadSummitLibrary();
