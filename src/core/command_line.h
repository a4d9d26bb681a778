#pragma once
// Reading QVServer's command line and finding its home folder.

#include <string>
#include <vector>

struct CommandLine {
    std::string race;     // the race path, or empty
    std::string startup;  // the listing of the startup= option, or empty
};

// args[0] is the program path. "/startup=<listing>" (without case) may stand anywhere and
// the last one wins; of the other arguments, one is the race path, and two are a race file
// name followed by its folder.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The folder of the program file with its trailing '/' when the file is named "qvserver"
// (without case), else empty.
std::string findHomePath(const std::string& programPath, const std::string& programName = "qvserver");
