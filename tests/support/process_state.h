#pragma once
// Gives each test of a program the same process-wide state, whatever ran before it: the
// settings store starts empty, the headless UI has shown nothing and holds no scripted
// answers, and the program settings, the program and race folders, the current folder, the
// main loop's auto-run state, the online session and the hooks that start-up fills are put
// back as they were once it ends.

#include <gtest/gtest.h>

namespace qvtest {

// The listener that test_main installs.
::testing::TestEventListener* newProcessStateListener();

}  // namespace qvtest
