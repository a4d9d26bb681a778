/*
 * Holds the program-wide folder and name, both empty at start.
 */
#include "core/race_paths.h"

std::string raceFolder;
std::string raceName;
