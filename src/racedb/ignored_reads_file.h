#pragma once
// IgnoredRawChipReads.txt of the race folder: one line for every read the program did not
// store, with its reason, so that nothing a device sends goes without a trace.
//
// Who uses it: the timing devices' refusals and the results store (a push-button time that
// found no use).

#include <string>

// Appends "Bib: .. | chip: .. | event: .. | reason: .. | raw data: ..". Nothing while no race is open.
void appendIgnoredRead(const std::string& bib, const std::string& chip, const std::string& event,
                       const std::string& reason, const std::string& raw);
