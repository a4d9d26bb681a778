#pragma once
// What a browser's in-place edit does to the record besides the typed value: the age fields
// from the birth date and the race date, and the modification stamp when an online-mapped
// field changed.

#include <string>

class RecordEngine;

// Completes the record image of record n (read, edited, not yet written). The database's
// entry values are used for the work and are as they were afterwards.
void completeBrowseEdit(RecordEngine& database, int n, std::string& image, bool trackedChanged);
