#pragma once
// For tests of what the files hold rather than of the disk's promise: the platform's writes
// (forceToDisk, forceDataToDisk, syncFolder in atomic_file.h) write, rename and close as
// always but force nothing to the disk while it is off. On unless a test turns it off
// (tests/support/unforced_disk_writes.h); nothing under src/ but its definition names it
// (cmake/check_hooks.py), so the programs always force.

namespace platform {

void forceWritesToDiskForTests(bool on);

// For a test that ends a process at a chosen moment of its writes, as a crash would: from now
// on, the step-th of the platform's forcing points (a forced write, a folder's entries forced,
// a file renamed into place) ends this process with SIGKILL before it is made; 0 never.
void endAtDiskStepForTests(long step);

}  // namespace platform
