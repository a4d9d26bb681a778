#pragma once
// For a test of what the files hold, not of the disk's promise (a seeded model test that saves
// hundreds of times): while one lives, the program's saves write, rename and close their files
// as always but force nothing to the disk. A test of the forcing itself leaves it alone. And
// for a test of a disk that fails: while a FailingJournalNotes lives, the journal's notes fail.

#include "platform/disk_forcing_for_tests.h"

namespace qvtest {

class UnforcedDiskWrites {
public:
    UnforcedDiskWrites() { platform::forceWritesToDiskForTests(false); }
    ~UnforcedDiskWrites() { platform::forceWritesToDiskForTests(true); }
    UnforcedDiskWrites(const UnforcedDiskWrites&) = delete;
    UnforcedDiskWrites& operator=(const UnforcedDiskWrites&) = delete;
};

// While one lives, the platform's data forcing fails as a disk that cannot take what was
// written does: the read journal cannot make a note (of a save, among others).
class FailingJournalNotes {
public:
    FailingJournalNotes() { platform::failDataForcingForTests(true); }
    ~FailingJournalNotes() { platform::failDataForcingForTests(false); }
    FailingJournalNotes(const FailingJournalNotes&) = delete;
    FailingJournalNotes& operator=(const FailingJournalNotes&) = delete;
};

}  // namespace qvtest
