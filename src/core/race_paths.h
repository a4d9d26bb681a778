#pragma once
// The folder and name of the open race. Both are empty while no race is open.

#include <string>

// The race's folder, ending in '/'.
extern std::string raceFolder;
// The race's name: the base name of its files (<race>.frm, <race>.DTA ...).
extern std::string raceName;
