#pragma once
// For tests of what the files hold rather than of the disk's promise: the platform's writes
// (forceToDisk, forceDataToDisk, syncFolder in atomic_file.h) write, rename and close as
// always but force nothing to the disk while it is off. On unless a test turns it off
// (tests/support/unforced_disk_writes.h); nothing under src/ but its definition names it
// (cmake/check_hooks.py), so the programs always force.

namespace platform {

void forceWritesToDiskForTests(bool on);

}  // namespace platform
