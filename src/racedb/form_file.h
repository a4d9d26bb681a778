#pragma once
// The race's form file <race>.frm: the entries of the screen layout, one after another, each
// as five lines (kind in hex, row and column, attribute in hex, length, text), ended by a
// form feed. Template characters of a data field are written as entries of their own.

#include "racedb/field_def.h"

#include <string>

// The first entry of a new form list, or null when the file cannot be opened (or holds no
// entry). Two data fields of the same name are warned about.
FieldDef* readFormFile(const std::string& path);

// Writes the whole list in the row/column format; false when the file cannot be created.
bool writeFormFile(const std::string& path, const FieldDef* form);
