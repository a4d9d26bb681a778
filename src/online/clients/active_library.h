#pragma once
// The Active registration service's library ("QVAM.DLL", libqvam.so in the program's
// folder), loaded once when the registration download first needs it and kept until the
// program ends. Its entry points are used by the registration download, which knows their
// calls.

struct ActiveLibrary {
    void* DownloadRegistrations = nullptr;  // needed
    void* ShowValidationResults = nullptr;  // may be missing
    void* UploadResults = nullptr;          // may be missing
};

// The entry points; all null until the library has loaded.
const ActiveLibrary& activeLibrary();

// Loads the library when it is not loaded yet: false when the entry points are there, true
// (after a message) when the library or DownloadRegistrations is missing. A failure is tried
// again on the next call.
bool loadActiveLibrary();
// Closes the library and forgets its entry points, so a test can load another.
void unloadActiveLibraryForTesting();

inline constexpr const char* kActiveLibraryName = "QVAM.DLL";
// The name the library is opened by: libqvam.so.
inline constexpr const char* kActiveLibraryFile = "qvam.dll";
