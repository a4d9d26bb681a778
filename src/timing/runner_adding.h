#pragma once
// Adding a runner that a device read but the database does not hold ("Not found added"): a
// bib alone goes into the first search field; with a chip the runner gets the next free bib
// (the highest all-digit bib + 1) and the chip goes into the next search field. The record is
// added as every new runner is (put_db): defaults, LOOK UP files and update rules applied.

#include <string>

// The new record's number; -1 when it could not be added (no race open, no search field,
// the data file refused it).
int addRunnerFromRead(const std::string& bib, const std::string& chip);
