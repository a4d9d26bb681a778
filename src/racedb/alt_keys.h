#pragma once
// Alt-key macros of the data-entry screen, kept in the race folder's file "KEYS": a line
// naming a field by its label text, then lines "<key>: <text>" whose text Alt+key types
// into that field. Macros before the first field line belong to any field (field 0).

#include <string>
#include <vector>

class RecordEngine;
struct FieldDef;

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

// The Alt-Keys dialog's text for a data field: a line "<key>: <text>" (CR LF ended) for each
// macro of the field, or for each macro of any field when the field has none.
std::string altKeysText(const FieldDef& field);
// Makes the field's macros those of the text's "<key>: <text>" lines (other lines ignored,
// texts cut to 79 characters): the field's block of KEYS is replaced, added or, for no
// lines, removed; the rest of the file stays as it was. The macros are loaded again. False
// when KEYS could not be written. A text equal to altKeysText(field) changes nothing.
[[nodiscard]] bool saveAltKeysOfField(RecordEngine& database, const FieldDef& field, const std::string& text);

inline constexpr const char* kAltKeysFile = "KEYS";
