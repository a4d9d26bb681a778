#pragma once
// Adding a runner that the results hold but the database does not: a number typed in the
// results editor, met in an import, read by a timing device or sent by a client workstation
// becomes a new record at the end of the data file, filled from the race's defaults, its
// LOOK UP files and its update rules. Runs on any thread; the record is built in a work
// engine of its own, and globalLock is held from the choice of the record to the rebuilt
// index, so two callers never take the same record.

#include <string>

// Adds the runner and returns the new record's number. The number text is trimmed in place
// and goes into the first search field; with a chip text the runner gets the next free bib
// (the highest all-digit bib + 1) and the chip goes into the next search field. 0 when the
// database has no search field (or no bandit record), -1 when the record could not be written.
int put_db(std::string& number, const std::string& chip);

// Frees put_db's work engine (race close).
void releasePutDbDatabase();
