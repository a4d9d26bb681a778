#pragma once
// The own output file of a scheduled listing run: runs on the worker and the timer's own runs
// at the same moment each write a file of their own.

#include <memory>
#include <string>

// A new, empty file in the race's private folder (the system's temporary folder when that
// cannot be made), removed when the last holder lets it go; null when none can be made.
std::shared_ptr<const std::string> ownRunOutput(const std::string& raceFolder);
