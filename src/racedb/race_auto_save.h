#pragma once
// The open race's periodic work that the main loop asks for: auto save and the automatic
// loading of chip files.

// Auto save: the .FNA files with "Save ASCII bibs", the result files, and a copy of the data
// file in "Save entries dir" when that is set.
void autoSaveRace();

// Feeds the chip files of every event with auto-load (of the installed events) to the
// chip-read parser.
void loadAutoChipFiles();
