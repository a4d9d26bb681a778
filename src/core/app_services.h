#pragma once
// The process-wide services that live for the whole run: the event log and the crash
// reporter, then the services that the program's start-up code adds (the race-platform
// store of the online services).

#include <functional>

// A service that the program adds before initServices: start gives 0 or an error code.
struct ProgramService {
    std::function<int()> start;
    std::function<void()> stop;
};
void addProgramService(ProgramService service);

// Creates the event log, the crash reporter and the added services in that order; stops at
// and returns the first non-zero code, 0 when all started.
int initServices(const char* applicationName);
// Stops the crash reporter, the added services (last added first) and the event log.
int exitServices();

inline constexpr const char* kInitFailureText = "Failed to initialize application.\n Please check file permissions.";
inline constexpr const char* kInitFailureCaption = "Application Initialization";
