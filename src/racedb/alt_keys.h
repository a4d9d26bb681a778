#pragma once
// Alt-key macros of the data-entry screen, kept in the race folder's file "KEYS": a line
// naming a field by its label text, then lines "<key>: <text>" whose text Alt+key types
// into that field. Macros before the first field line belong to any field (field 0).

#include <string>
#include <vector>

class RecordEngine;

struct AltKeyMacro {
    int field = 0;  // entry number of the field; 0 any field; -1 a field the form lacks
    char key = 0;
    std::string text;  // at most 79 characters
};

// The macros of the open data-entry window.
std::vector<AltKeyMacro>& altKeyMacros();

// Reads the race's KEYS file into the macros (empty when it is missing), naming fields of
// the database's form. Reading stops at the first empty line.
void loadAltKeys(RecordEngine& database);
void clearAltKeys();

inline constexpr const char* kAltKeysFile = "KEYS";
