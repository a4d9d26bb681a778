#pragma once
// Operations on line lists used by the record engine and its users: copying, appending,
// finding and removing lines.

#include "core/line_list.h"

#include <string_view>

// A copy of the list, node by node (null for a null list).
LineListPtr copyLineList(const LineList* list);

// Appends a copy of the text at the end of the list (the text becomes the head of an empty list).
void appendLineNode(LineListPtr& head, std::string_view text);

// The first node whose text equals the text exactly / ignoring case; null when none.
LineList* findLine(LineList* list, std::string_view text);
LineList* findLineNoCase(LineList* list, std::string_view text);

// Removes the first node whose text equals the text exactly; true when one was found.
// Removing the only node leaves an empty (null) list.
bool removeLine(LineListPtr& head, std::string_view text);
