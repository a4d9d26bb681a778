#pragma once
// What the race's data asks of QVClient's windows: the instant print of the entrant on the
// data-entry screen (Ctrl+A, Ctrl+B, Paste). The template comes from the server, the text is
// made here from the server's record and printed (or put on the clipboard) on this
// workstation; no mail goes out from a workstation. The devices' location question is
// DeviceRaceWindows'; the rest keeps RaceWindows' defaults.

#include "timing/device_race_windows.h"

#include <string>

class ClientRaceWindows : public DeviceRaceWindows {
public:
    void instantPrint(const std::string& templateName, int place, int record) override;
};

// Fetches the template into the race's work folder and runs it for the record; false (and
// nothing printed) when the name is refused, the template cannot be fetched or did not run.
bool clientInstantPrint(const std::string& templateName, int place, int record);
