#pragma once
// A record engine of its own over the open race's form, for work that must not touch the
// value buffers of the main database (which the data-entry window shows): rule updates of
// the whole database and runners added by number. It shares the data file, the record
// count and the search areas, and starts from the race's default values.

#include <memory>

class RecordEngine;

// Null while no race database is open.
std::unique_ptr<RecordEngine> newWorkDatabase();
