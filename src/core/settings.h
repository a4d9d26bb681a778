#pragma once
// The program settings: one process-wide record loaded from the settings store at start
// (LoadSettings) and written back when changed (SaveSettings), plus run-time fields that the
// race's update rules and menu toggles set.

struct ProgramSettings {
    // Run-time: date format 1..8 (DATE FORMAT), the current two-digit year and century.
    int dateFormat = 1;
    int currentYear2 = 0;
    int currentCentury = 0;
    // "Debug": non-zero makes DebugLog write Debug.txt.
    int debug = 0;
};

extern ProgramSettings Settings;

void LoadSettings();
bool SaveSettings(bool force);
