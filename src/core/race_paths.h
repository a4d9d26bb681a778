#pragma once
#include <string>
// The open race's folder (ending in '/') and name; empty while no race is open.
extern std::string raceFolder;
extern std::string raceName;
