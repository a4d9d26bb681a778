#pragma once
// Shows a listing's output outside the program: in the text editor the settings name, or in
// the desktop's web browser. Neither waits for the viewer.

#include <string>

bool openInExternalEditor(const std::string& file);
bool openInBrowser(const std::string& file);
