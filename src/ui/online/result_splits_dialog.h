#pragma once
// The splits of a RunSignUp result set, edited before they are posted back: a list with
// Edit, Add, Delete, Cut, Paste, Move Up and Move Down, and the one-split dialog ("RunSignUp Header"):
// name (23 characters at most), distance and unit (M or K).

#include "online/uploads/result_sets.h"

#include <vector>

class wxWindow;

inline constexpr const char* kResultFieldsCaption = "Result Fields";
inline constexpr const char* kSplitCaption = "RunSignUp Header";

// Lets the user edit the splits; false when cancelled (the list is then unchanged).
bool editResultSplits(wxWindow* parent, std::vector<ResultSplit>& splits);
