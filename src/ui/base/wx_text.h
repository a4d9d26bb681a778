#pragma once
// The program's texts (Windows-1252) to and from the toolkit's strings.

#include <string>
#include <wx/string.h>

wxString toWxText(const std::string& text);
std::string fromWxText(const wxString& text);
