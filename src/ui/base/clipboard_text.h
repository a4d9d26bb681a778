#pragma once
// A text of the program (Windows-1252) on the desktop's clipboard.

#include <string>

// False when the clipboard could not be opened (the text is not there).
bool putOnClipboard(const std::string& text);
