/*
 * Gives the shared program-wide values their defaults, which hold until other code sets them.
 */
#include "core/app_globals.h"

std::string homePath;
std::string commandLineRace;
std::string startupListing;
int screenWidth = 0, screenHeight = 0;
int sysCharWidth = 8, sysCharHeight = 16, sysLineHeight = 16;
TextCellSize textCellSize;
int fixedLineHeight = 20;
int textColumns = 80, textRows = 25;
bool singleByteCodePage = true;
