#pragma once
// Gives each test of a program the same process-wide state, whatever ran before it: the
// settings store starts empty, the headless UI has shown nothing and holds no scripted
// answers, and the program settings, the program and race folders, the current folder, the
// main loop's auto-run state, the online session and the hooks that start-up fills are put
// back as they were once it ends. The program runs in an empty current folder of its own; a
// test that leaves anything there fails, and what it left is removed. Each test gets an empty
// temporary folder of its own as the system's (TMPDIR), removed when it ends.

#include <gtest/gtest.h>

#include <filesystem>

namespace qvtest {

// The listener that test_main installs. The program's current folder is root/cwd; each test's
// temporary folder is root/tmp.
::testing::TestEventListener* newProcessStateListener(const std::filesystem::path& root);

}  // namespace qvtest
