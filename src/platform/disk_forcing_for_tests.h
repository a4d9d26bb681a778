#pragma once
// For tests of what the files hold rather than of the disk's promise: the platform's writes
// (forceToDisk, forceDataToDisk, syncFolder in atomic_file.h) write, rename and close as
// always but force nothing to the disk while it is off. On unless a test turns it off
// (tests/support/unforced_disk_writes.h); nothing under src/ but its definition names it or
// the counts and the failing forcing below (cmake/check_hooks.py), so the programs always force.

namespace platform {

void forceWritesToDiskForTests(bool on);

// The forced writes the platform has made since the program started, counted whether forcing
// is on or not: a test sees what a save forces.
struct ForcedWrites {
    long files = 0;    // forceToDisk (and writeFileSynced, the writers' commits)
    long data = 0;     // forceDataToDisk: the read journal's notes
    long folders = 0;  // syncFolder
};
ForcedWrites forcedWritesForTests();

// While on, forceDataToDisk fails as a disk that cannot take what was written does (EIO): a
// note of the read journal is then not made.
void failDataForcingForTests(bool on);

// For a test that ends a process at a chosen moment of its writes, as a crash would: from now
// on, the step-th of the platform's forcing points (a forced write, a folder's entries forced,
// a file renamed into place) ends this process with SIGKILL before it is made; 0 never.
void endAtDiskStepForTests(long step);

}  // namespace platform
