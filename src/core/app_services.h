#pragma once
// The process-wide services that live for the whole run: the event log, the crash reporter
// and the race-platform store.

// Creates them in that order; stops at and returns the first non-zero code, 0 when all started.
int initServices(const char* applicationName);
// Destroys the crash reporter, the race-platform store and the event log, in that order.
int exitServices();

inline constexpr const char* kInitFailureText = "Failed to initialize application.\n Please check file permissions.";
inline constexpr const char* kInitFailureCaption = "Application Initialization";
inline constexpr const char* kRacePlatformStoreFile = "race_data.pd";
