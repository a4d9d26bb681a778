#pragma once
// The per-service state of a race, one file per service in the race folder ("RunSignUp.ini",
// "RTRT.ini" ...): the time stamps of the last participant download and upload, and which of
// the race's online events are chosen. What each service writes and reads back:
//   2 "ActiveWorks.ini": reg_unix_time_ms;  5, 6, 11, 20: lasta;  8: lasta, upload_lasta;
//   9, 10, 18: reg_start, reg_unix_time, upload_lasta, events (name, reg_start,
//   reg_unix_time, selected);  21: writes those, reads back reg_start and reg_unix_time;
//   12: writes lasta, reads reg_start and reg_unix_time;  14: writes reg_start, reads both;
//   15: lasta and events (name, selected);  16: lasta (the service's clock when its last
//   whole run began; empty after one that did not end whole).
// With an upload stamp, "upload_last_modified.txt" holds the listing condition that selects
// the records changed since ("GT", blanks to column 21, the stamp).

#include <string>
#include <vector>

struct InitDataEvent {
    std::string name;
    int regStart = 0;
    int regUnixTime = 0;
    bool selected = false;
};

struct ServiceInitData {
    std::string lastDownload;  // "lasta"
    std::string lastUpload;    // "upload_lasta"
    int regStart = 0;
    int regUnixTime = 0;
    int previousRegStart = 0;
    long long regUnixTimeMs = 0;
};

// The file of the RegSystem code; "" for a code without one.
const char* initDataFileName(int regSystem);
// Reads the service's file into the data and the race's events (in the race's order). A
// missing file leaves the defaults.
void readInitData(int regSystem, ServiceInitData& data, std::vector<InitDataEvent>& events);
// Writes the service's file (negative stamps as 0). False when a file cannot be written.
[[nodiscard]] bool saveInitData(int regSystem, ServiceInitData& data, const std::vector<InitDataEvent>& events);
