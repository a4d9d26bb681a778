#pragma once
// Reading text files line by line, as race and settings files are written (CR LF line ends,
// sometimes a Ctrl-Z end mark).

#include <cstddef>
#include <cstdio>
#include <string>

// Reads one line of at most size-1 characters into `line`. CR characters are dropped; LF or
// the end of the file ends the line and is not stored; a Ctrl-Z (0x1A) at the end of the line
// is removed. A longer line comes in pieces: the rest is returned by the next call.
// False only at the end of the file with nothing read.
bool readLine(std::string& line, size_t size, FILE* file);

// As readLine, but a line feed inside double quotes belongs to the text: a double quote opens
// a quoted stretch and the next one closes it.
bool readCsvLine(std::string& line, size_t size, FILE* file);
