#pragma once
// The lock of the open race's database: every seek-and-transfer on the data file, the record
// write with its bookkeeping, the loading of the events and a copy of the race folder take it.
// Only the race database takes it; the rest of the program reaches records, events and files
// through the seams, whose local implementations lock. Recursive: a write under the lock may
// read.

#include <mutex>

extern std::recursive_mutex globalLock;
