#pragma once
// What the printouts read of a listing run's print control: font, pitch, copies, orientation,
// lines per inch and per page, margins, bar-code indent and tab stops. The program fills it
// from the run's record.

#include <string>
#include <vector>

struct PrintLayout {
    std::string fontName;
    int fontSize = 0;  // points; 0: chosen from the pitch
    int pitch = 10;    // characters per inch
    bool bold = false;
    int copies = 1;
    bool landscape = false;
    double linesPerInch = 6.0;
    int pageLength = 66;        // lines per page; 0 or below: pages end at form feeds only
    int topMargin = 0;          // lines
    int barCodeIndent = 2;      // columns
    std::vector<int> tabStops;  // columns
    std::string listingName;
};
