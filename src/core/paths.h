#pragma once
// File paths of the race and program folders. Folder paths end in '/'.

#include <span>
#include <string>
#include <string_view>

// Appends '/' unless the path is empty or already ends in ':' or '/'.
void addBackslash(std::string& path);

// The race folder, the race name and, when an extension is given, a dot and the extension.
std::string raceFilePath(const char* extension = nullptr);

// The program's folder followed by the name.
std::string homeFilePath(std::string_view name);

// The path with the number and '_' put in front of its file name (the part behind the last
// '/', or the whole path when it has none).
std::string prefixFileName(int number, std::string_view path);

// The first text of the list that contains the path's file name; the path itself when none
// does.
std::string findByFileName(std::span<const std::string> list, std::string_view path);
