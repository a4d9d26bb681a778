#pragma once
// Whole-file reads and writes and file facts used by every subsystem: race files, line
// sets, listing-file lists, existence checks and the self-scrolling HTML page.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The whole file, byte for byte; nullopt when it is empty or cannot be opened.
std::optional<std::string> readWholeFile(const std::string& path);
// readWholeFile of the open race's folder followed by the name.
std::optional<std::string> readRaceFile(const std::string& name);

// The whole file up to its first NUL byte; empty when it is missing or empty.
std::string readFileToString(const std::string& path);

// The file's lines up to the first empty line, sorted; empty when it cannot be opened.
std::set<std::string> readLineSet(const std::string& path);
// Writes each string followed by a line end, in the set's order, replacing the file.
// False when the file could not be written.
bool writeLineSet(const std::set<std::string>& lines, const std::string& path);

// The file's length in bytes; 0 when it cannot be opened.
uint64_t getFileSize(const std::string& path);
// The last-write time as a Windows FILETIME value (100 ns units since 1601-01-01 UTC), as
// the race files keep it; 0 when the file cannot be opened.
uint64_t getFileTime(const std::string& path);

// True when a file or folder of that name exists. A null or empty path, one ending in a
// path separator and one holding '*' or '?' are refused (false) with a warning in the
// event log.
bool exists(const char* path);
bool exists(const std::string& path);

// The name (without folder) of each file that matches the wildcard path (folder + pattern with '*' and '?',
// matched without case), in the order the file system returns them.
std::vector<std::string> listFiles(const std::string& wildcardPath);

// Rewrites a text file in place as an HTML page that scrolls itself through the text. The
// lines are shown as text (special characters as entities) unless they already are mark-up
// (an HTML listing), which goes into the page as it is. A file that cannot be read is left
// alone.
void textToScrollingHtml(const std::string& path, bool linesAreMarkup);
