#pragma once
// The program's version text.

#include <string>

std::string getVersionString();
// The same text widened character by character, for the crash report.
std::wstring getVersionWString();
