#pragma once
// Whether the race's data entry looks runners up: on a workstation the LOOK UP databases are
// the server's, so the race's ".ini" file only tells whether there is one (a "ZIP" line or a
// keyword beginning "LOOK") and whether the last one adds runners it does not find.

#include <string>

struct LookUpMarker {
    bool present = false;
    bool autoAdd = false;
};

// Reads the marker from the keyword file; none when the file cannot be read.
LookUpMarker readLookUpMarker(const std::string& path);
