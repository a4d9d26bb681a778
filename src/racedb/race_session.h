#pragma once
// What runs beside the open race, tied to its opening and closing: the device rows start
// with the race when "Auto enable timer" is on, and are stopped and joined before the race's
// data is freed, however they were started.

// Sets the race's hooks (masterHooks) for the subsystems present in the program.
void installMasterHooks();
