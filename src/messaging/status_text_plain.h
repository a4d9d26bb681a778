#pragma once
#include <string>

// Shows the text as it is (no format) in the status text pane of the main window.
// Worker threads call it too.
void setStatusTextPlain(const std::string& text);
