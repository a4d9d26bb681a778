#pragma once
// Opens documents, pages and mail addresses with the desktop's handler (xdg-open), and runs
// programs from an argument list. Never through a shell command line.

#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (argv[0] is the program, found on PATH when it has
// no slash) and does not wait. False when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

// Runs the program and waits; returns its exit status, or -1 when it could not be started.
int runAndWait(const std::vector<std::string>& argv);

// xdg-open of a file, folder or address.
bool shellOpen(const std::string& target);

}  // namespace platform
