#pragma once
// Splitting one line of a delimited file (imports, registration downloads, chip files) into
// its fields.

#include "core/line_list.h"

#include <string_view>

// The fields of the line, in order. Double quotes group a field (the separator is then an
// ordinary character, CR and LF are dropped, and two double quotes stand for one). Outside
// quotes CR or LF ends the line. Leading blanks of each field are removed; a field holds at
// most 999 characters. At the end of the text an empty last field is not added; at a line
// end it is. When the field numbered statusColumn (from 0; -1 for none) is WITHDRAWN or
// DEFERRED (any case) the line is dropped: null, and *dropped is raised when given. An
// empty line gives null.
LineListPtr split_delimited_line(std::string_view line, char separator, int statusColumn = -1, int* dropped = nullptr);

inline constexpr size_t kMaxDelimitedFieldLength = 999;
