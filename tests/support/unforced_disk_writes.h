#pragma once
// For a test of what the files hold, not of the disk's promise (a seeded model test that saves
// hundreds of times): while one lives, the program's saves write, rename and close their files
// as always but force nothing to the disk. A test of the forcing itself leaves it alone.

#include "platform/disk_forcing_for_tests.h"

namespace qvtest {

class UnforcedDiskWrites {
public:
    UnforcedDiskWrites() { platform::forceWritesToDiskForTests(false); }
    ~UnforcedDiskWrites() { platform::forceWritesToDiskForTests(true); }
    UnforcedDiskWrites(const UnforcedDiskWrites&) = delete;
    UnforcedDiskWrites& operator=(const UnforcedDiskWrites&) = delete;
};

}  // namespace qvtest
