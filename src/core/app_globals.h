#pragma once
// Program-wide values set at start and read by every subsystem.

#include <mutex>
#include <string>

// The program's folder with its trailing '/', or empty when the program file has another
// name (files named relative to it then come from the current folder).
extern std::string homePath;
// The race named on the command line, or empty.
extern std::string commandLineRace;
// The listing named by the startup= option, or empty.
extern std::string startupListing;

extern int screenWidth, screenHeight;
extern int sysCharWidth, sysCharHeight, sysLineHeight;
struct TextCellSize {
    int width = 8;
    int height = 16;
};
extern TextCellSize textCellSize;
extern int fixedLineHeight;
extern int textColumns, textRows;
// All race data is single-byte Windows-1252; this is always true here.
extern bool singleByteCodePage;

