#pragma once
// Command texts and addresses handed to outside programs (the external editor, the web
// browser). They become argument lists, never a shell command line.

#include <string>
#include <string_view>
#include <vector>

// The program and its arguments of a command text: words split at blanks and tabs; a part in
// double quotes is kept whole, without its quotes ("C:/My Editor/ed" -w).
std::vector<std::string> splitCommandText(std::string_view text);

// The file:// address of a path; a relative path is taken from the folder. Every byte but
// the unreserved characters and '/' is percent-encoded.
std::string fileUri(const std::string& path, const std::string& folder);

// Opens the address in the web browser (the desktop's handler, as an argument). Only http and
// https addresses are opened; false, with nothing started, for any other.
bool openWebAddress(const std::string& address);

// Starts the "External Editor" (program and arguments) with the file, made whole, as its last
// argument; xdg-open when the setting is empty. A program that does not start is told
// ("Problem invoking editor"). Any thread.
void openInEditor(const std::string& file);
