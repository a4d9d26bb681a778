#pragma once
// Opens documents, pages and mail addresses with the desktop's handler (xdg-open), and runs
// programs from an argument list. Never through a shell command line.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (argv[0] is the program, found on PATH when it has
// no slash) and does not wait. False when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

// Runs the program and waits; returns its exit status, or -1 when it could not be started.
int runAndWait(const std::vector<std::string>& argv);

// xdg-open of a file, folder or address. False when it could not be started.
bool shellOpen(const std::string& target);
// The same, and when xdg-open ends in failure within `within` (it found nothing that opens the
// target: no browser), `failed` runs on a thread of its own. A failure after that time (the
// browser it ran ended badly) is left alone.
bool shellOpen(const std::string& target, std::chrono::seconds within, std::function<void()> failed);

}  // namespace platform
