// Statements of page layout, columns, printers, destinations and output forms, and the
// general statements (prompts, pauses, commands).

#include "core/dates.h"
#include "core/message_boxes.h"
#include "core/numbers.h"
#include "listing/header_interpreter.h"
#include "listing/listing_text.h"
#include "racedb/form_file.h"
#include "racedb/record_engine.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using HI = HeaderInterpreter;

// An empty text gives '\0', which matches no letter in the switches below, so a statement without
// a value leaves its setting as it was. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
char firstLetter(const std::string& text) {
    return text.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Adds the column that later column statements such as FIELD LENGTH, TAB or CASE work on through
// in.current. The name RECORD NUMBER makes a column of five characters with no data field behind
// it; any other name must be found by findField, and the column then takes its header, width and
// justification from that field.
void fieldColumn(HI& in, bool barCode) {
    // Clearing the pending kind makes a following TEXT COLOR, FIELD LENGTH or FIELD HEADER apply
    // to the column itself. With an old kind left standing, say 3, the next FIELD LENGTH would set
    // placeWidth instead of columnWidth.
    in.pendingKind = 0;
    std::string name = in.text();
    ListingField* column = nullptr;
    if (equalsNoCase(name, "RECORD NUMBER")) {
        column = &in.addColumn();
        column->header = "RECNO";
        column->ownsHeader = true;
        column->width = 5;
        column->rightJustify = 1;
        column->recordNumber = 1;
    } else {
        // The lookup comes before addColumn, so an unknown name reports an error and adds no
        // column.
        FieldDef* field = in.findField(name);
        if (!field) {
            in.error("Can't find field", in.keyword, name);
            return;
        }
        column = &in.addColumn();
        // A field may have no name; the test keeps a null pointer from being turned into a string.
        column->header = field->name ? field->name : "";
        column->value = field->text;
        column->dataField = field;
        column->width = field->length;
        column->timeWidth = field->length;
        column->rightJustify = field->rightJustified() ? 1 : 0;
    }
    // The column starts as wide as its data. FIELD LENGTH later changes columnWidth alone, and
    // width keeps the length of the field.
    column->columnWidth = column->width;
    // A bar code starts with the value 3, which BAR CODE PASSES can replace; 0 marks a plain
    // column.
    column->barCode = barCode ? 3 : 0;
    if (barCode) {
        // The count and the newline in trailingText go together, as in lineFeed; change both or
        // neither.
        column->lineFeeds = 1;
        column->trailingText += "\n";
    }
}

// Sorts the text into printer, label printer, port, browser or file, and sets the matching flags
// in def and prt. Several other statements read these flags while the header is still being read:
// PRINTER, PITCH and FONT need printerPort, so DESTINATION has to stand before them.
void destination(HI& in, bool append) {
    std::string text = in.text();
    if (!in.going()) return;
    if (append) in.def.destinationAppend = 1;
    // PRINTER leaves the destination as it is; only the append flag may have changed by now.
    if (equalsNoCase(text, "PRINTER")) return;
    if (equalsNoCase(text, "label printer")) {
        in.def.labelPrinter = true;
        in.prt.labelPrinter = true;
        return;
    }
    std::string path = HI::tildePath(text);
    // A port name has at most four characters, so a longer file name such as "COMBINED.TXT" is not
    // mistaken for a COM port.
    bool device = text.size() <= 4 && (beginsNoCase(text, "LPT1") || beginsNoCase(text, "LPT2") ||
                                       equalsNoCase(text, "PRN") || beginsNoCase(text, "COM"));
    bool browse = text.size() > 4 && beginsNoCase(text, "BROWSE");
    // Ports and the browser are not files and skip the check. A refused file path returns here,
    // before the destination or an output flag is changed.
    if (!device && !browse && !in.confineOutput(path)) return;
    // A file named without a folder goes into the race folder, on both programs.
    if (!device && !browse) path = destinationInRaceFolder(path);
    in.def.destination = path;
    if (browse) in.def.browse = true;
    if (text.size() <= 4) {
        if (beginsNoCase(text, "LPT1") || beginsNoCase(text, "LPT2") || equalsNoCase(text, "PRN"))
            in.prt.printerPort = true;
        // The digits after "COM" are the port number: "COM2" gives 2.
        if (beginsNoCase(text, "COM")) in.prt.comPort = std::atoi(text.c_str() + 3);
    }
    const std::string& d = in.def.destination;
    // The file ending selects the form of output. PDF also switches off JSON and printing, while
    // the csv and text flags below are added to whatever is already set.
    if (d.find(".pdf") != std::string::npos) {
        in.prt.pdf = true;
        in.prt.json = false;
        in.prt.print = false;
    }
    if (d.find(".csv") != std::string::npos) in.prt.csv = true;
    if (d.find(".txt") != std::string::npos) in.prt.text = true;
    // prt gets at most 511 characters of the path; def keeps all of it.
    in.prt.destination = d.substr(0, 511);
    // A PDF is listed as an output file only if it is not appended to and no external report is
    // chosen. EXTERNAL REPORT TO therefore has to come before DESTINATION to keep the file off the
    // list.
    if (!append && in.prt.pdf && in.prt.externalReportTo == 0) in.prt.outputFiles.push_back(d);
}

void appendPrinterCodes(HI& in, const std::string& codes) { in.def.printerCodes += codes; }

void dateFormat(HI& in) {
    std::string text = in.text();
    // The position in this array plus one is the stored format number, so "DD/MM/YYYY" gives 2.
    // Reordering the names would change the meaning of the numbers.
    static const char* names[] = {"MM/DD/YYYY", "DD/MM/YYYY", "YYYY/MM/DD", "YYYY-MM-DD"};
    for (int i = 0; i < 4; ++i) {
        if (equalsNoCase(text, names[i])) {
            in.def.dateFormat = i + 1;
            return;
        }
    }
    in.error("Invalid Date Format");
    in.def.dateFormat = dateFormatNumber(text);
    if (in.def.dateFormat == 9 && in.going()) in.error("Invalid Date Format");
}

// Reads the leading number of the text, so "8 lpi" gives 8, and text without a number falls back
// to 6. An empty value is an error and changes nothing.
void linesPerInch(HI& in) {
    std::string text = in.text();
    if (text.empty()) {
        in.error("Problem setting Lines/Inch");
        return;
    }
    char* end = nullptr;
    double lpi = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) lpi = 6;
    // linesPerInchSet records a real change only: naming the value already in force leaves the
    // flag alone.
    if (lpi != in.prt.linesPerInch) {
        in.prt.linesPerInch = lpi;
        in.def.linesPerInchSet = true;
    }
}

// Chooses the family of control codes that PITCH and FONT add afterwards: 0 for IBM, 1 for EPSON,
// 2 for HP. Without a printer port from DESTINATION the statement does nothing, not even warn of
// an unknown name.
void printer(HI& in) {
    std::string text = in.text();
    if (!in.prt.printerPort) return;
    if (beginsNoCase(text, "IBM")) {
        in.def.printerType = 0;
    } else if (beginsNoCase(text, "EPSON")) {
        in.def.printerType = 1;
    } else if (beginsNoCase(text, "HP")) {
        in.def.printerType = 2;
        // The page length is written into the code now, so PAGE LENGTH has to come before PRINTER
        // HP. With 66 lines the first part ends in "66F"; a later PAGE LENGTH does not alter codes
        // already added.
        appendPrinterCodes(in, "\x1b&l3e" + std::to_string(in.def.pageLength) + "F\x1b(s0p10p0b3T");
    } else {
        warningBox("Invalid printer: %s", text.c_str());
    }
}

void pitch(HI& in) {
    int n = in.number();
    if (!in.going()) return;
    // The pitch is kept for every destination; the control codes below are added for a printer
    // port only.
    in.prt.pitch = n;
    if (!in.prt.printerPort) return;
    // Each printer type has its own codes. Types 0 and 1 know a few pitches and add nothing for
    // others: 17 works for type 0 but not for type 1. Type 2 puts the number itself into the code,
    // so 12 gives "(s12H" after the escape character.
    switch (in.def.printerType) {
    case 0:
        if (n == 10) appendPrinterCodes(in, "\x12");
        else if (n == 12) appendPrinterCodes(in, "\x1b:");
        else if (n == 16 || n == 17) appendPrinterCodes(in, "\x0f");
        break;
    case 1:
        if (n == 10) appendPrinterCodes(in, "\x12");
        else if (n == 12) appendPrinterCodes(in, "\x1bM");
        else if (n == 16) appendPrinterCodes(in, "\x0f");
        break;
    case 2: appendPrinterCodes(in, "\x1b(s" + std::to_string(n) + "H"); break;
    default: break;
    }
}

// BOLD and ENHANCED mean the same and set prt.bold for any destination. Codes follow only for a
// printer port, and the choice between them depends on the type set by an earlier PRINTER.
void font(HI& in) {
    std::string text = in.text();
    bool bold = equalsNoCase(text, "BOLD") || equalsNoCase(text, "ENHANCED");
    if (bold) in.prt.bold = true;
    if (!in.prt.printerPort) return;
    // The escape and the letter E are two literals on purpose. E is a hexadecimal digit, so
    // written as one literal it would be read as part of the \x escape.
    if (bold)
        appendPrinterCodes(in, in.def.printerType == 2 ? "\x1b(s3B"
                                                       : "\x1b"
                                                         "E");
    else if (equalsNoCase(text, "NLQ") && in.def.printerType != 2) appendPrinterCodes(in, "\x1bG");
}

// Text that starts with a digit is a list of decimal character codes separated by blanks: "27 69"
// adds the two bytes escape and E. Any other text is added as it stands. Unlike PITCH and FONT,
// this does not ask for a printer port.
void printerControl(HI& in) {
    std::string text = in.text();
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        std::istringstream words(text);
        std::string word;
        while (words >> word) appendPrinterCodes(in, std::string(1, static_cast<char>(std::atoi(word.c_str()))));
    } else {
        appendPrinterCodes(in, text);
    }
}

void outputFormat(HI& in) {
    std::string text = in.text();
    PrtCtl& p = in.prt;
    // All six forms are cleared first, so the last OUTPUT FORMAT wins. A word not known below
    // leaves every one of them off.
    p.text = p.pdf = p.html = p.xml = p.json = p.csv = false;
    if (equalsNoCase(text, "json")) p.json = true;
    else if (equalsNoCase(text, "xml")) p.xml = true;
    else if (equalsNoCase(text, "html")) p.html = true;
    else if (equalsNoCase(text, "csv") || equalsNoCase(text, "gru")) p.csv = true;
    else if (equalsNoCase(text, "pdf")) {
        p.pdf = true;
        p.jsonStarted = false;
        // Only PDF switches printing off, and choosing another form afterwards does not switch it
        // on again.
        p.print = false;
    } else if (equalsNoCase(text, "txt")) p.text = true;
}

void outputTo(HI& in) {
    std::string text = in.text();
    // The path has to pass confineOutput before it is stored, so a refused path changes neither
    // outputTo nor the output flags.
    if (!in.confineOutput(text)) return;
    in.prt.outputTo = text;
    if (text.find(".pdf") != std::string::npos || text.find(".PDF") != std::string::npos) {
        in.prt.pdf = true;
        in.prt.json = false;
        in.prt.print = false;
    }
}

void importFile(HI& in, bool replace) {
    std::string path = HI::tildePath(in.text());
    // The check stands before both assignments, so a refused path cannot leave importReplace set
    // without its file.
    if (!in.confinePath(path)) return;
    if (replace) in.def.importReplace = true;
    in.def.importFile = path;
}

void space(HI& in) {
    int n = in.number();
    if (!in.going()) return;
    if (n < 0) {
        in.error("SPACE error");
        return;
    }
    // trimRight runs first, so the number sets the gap after the column instead of adding to it:
    // SPACE 5 followed by SPACE 2 leaves two blanks.
    trimRight(in.current->trailingText);
    in.current->trailingText.append(static_cast<size_t>(n), ' ');
}

void lineFeed(HI& in) {
    // LINE FEED without a value means one line.
    int n = in.value.empty() ? 1 : in.number();
    if (!in.going()) return;
    in.current->lineFeeds += n;
    // A negative number lowers lineFeeds but adds no newline. Without the max, the cast to size_t
    // would turn -1 into an enormous length.
    in.current->trailingText.append(static_cast<size_t>(std::max(n, 0)), '\n');
}

void tab(HI& in) {
    ListingField& c = *in.current;
    c.squeeze = 1;
    // The tab takes the place of the last character, which after a MESSAGE is the blank that
    // statement adds: MESSAGE with "x" leaves "x ", and TAB makes it "x" and a tab.
    if (c.trailingText.empty()) c.trailingText.assign(1, '\t');
    else c.trailingText.back() = '\t';
}

// Colours the thing named by the most recent statement, which pendingKind identifies. Kinds 18 to
// 20 are colours of the whole listing and go to def; the other cases belong to the current column.
// The code is also kept in in.colour whichever case applies.
void textColour(HI& in) {
    int code = parse_color_name(in.text());
    in.colour = code;
    ListingField& c = *in.current;
    switch (in.pendingKind) {
    case 3: c.placeColour = code; break;
    case 7: c.divisionPlaceColour = code; break;
    case 13: c.lapsCompletedColour = code; break;
    case 14: c.distanceCompletedColour = code; break;
    case 17: c.lapsLeftColour = code; break;
    case 18: in.def.averageLapColour = code; break;
    case 19: in.def.fastestLapColour = code; break;
    case 20: in.def.lastLapColour = code; break;
    default: c.colour = code; break;
    }
}

// Uses the same pending kinds as textColour for the parts of a column that have their own width.
// Keep the two switches in step when a kind with a width is added.
void fieldLength(HI& in) {
    int n = in.number();
    if (!in.going()) return;
    ListingField& c = *in.current;
    switch (in.pendingKind) {
    case 3: c.placeWidth = n; break;
    case 7: c.divisionPlaceWidth = n; break;
    case 13: c.lapsCompletedWidth = n; break;
    case 14: c.distanceCompletedWidth = n; break;
    case 17: c.lapsLeftWidth = n; break;
    default: c.columnWidth = n; break;
    }
}

// Kinds 4 and 5 have header texts of their own. For the rest, ownsHeader marks that the header was
// given by the listing and not taken from the field.
void fieldHeader(HI& in) {
    ListingField& c = *in.current;
    if (in.pendingKind == 4) c.paceHeader = in.value;
    else if (in.pendingKind == 5) c.rateHeader = in.value;
    else {
        c.header = in.value;
        c.ownsHeader = true;
    }
}

// Takes a pointer to the member, so one function serves the plain on/off settings of ListingDef.
// It can only switch a setting on.
void pageFlag(HI& in, bool ListingDef::*member) { in.def.*member = true; }

// Each entry joins a statement keyword to the code that carries it out. The handlers share one
// interpreter: page settings go to def, output settings to prt, column settings to in.current.
// Where a number is read with in.number(), it is stored only after in.going() has agreed. Some
// handlers read what earlier ones stored, so the order of statements in a listing matters.
const StatementEntry kRules[] = {
    {"PAGE LENGTH",
     [](HI& in) {
         int n = in.number();
         if (in.going()) {
             in.def.pageLength = n;
             in.prt.pageLength = n;
         }
     }},
    {"FROM PAGE NUMBER",
     [](HI& in) {
         int n = in.number();
         if (in.going()) {
             if (n < 1) n = 1;
             // The last page is set as well, so FROM PAGE NUMBER alone selects one page. TO PAGE
             // NUMBER has to follow it: FROM 3 then TO 7 gives pages 3 to 7, while the reverse
             // order gives page 3 only.
             in.def.firstPage = in.def.lastPage = n;
         }
     }},
    {"TO PAGE NUMBER",
     [](HI& in) {
         int n = in.number();
         if (in.going() && n >= 0) in.def.lastPage = n;
     }},
    {"RECORDS/PAGE",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         in.prt.recordsPerPage = n;
         // An announcer listing holds at most 31 records a page: with 50, prt keeps 50 and def
         // gets 31. ANNOUNCE applies the same limit, so either statement may come first.
         in.def.recordsPerPage = in.def.announceFlags != 0 ? std::min(n, 31) : n;
     }},
    {"RECORDS PER PAGE",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         in.prt.recordsPerPage = n;
         in.def.recordsPerPage = in.def.announceFlags != 0 ? std::min(n, 31) : n;
     }},
    {"COLUMNS",
     [](HI& in) {
         int n = in.number();
         if (in.going() && n > 0) in.def.columns = n;
     }},
    {"LINE LENGTH",
     [](HI& in) {
         int n = in.number();
         // A length of 1 or less is passed over without an error and the old one stays. COLUMNS
         // and LEFT MARGIN treat values below 1 the same way.
         if (in.going() && n > 1) in.def.lineLength = n;
     }},
    {"LEFT MARGIN",
     [](HI& in) {
         int n = in.number();
         if (in.going() && n > 0) in.def.leftMargin = n;
     }},
    {"TOP MARGIN",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.prt.topMargin = n;
     }},
    {"NO PAGE NUMBERS", [](HI& in) { in.def.pageNumbers = false; }},
    {"NO COLUMN HEADERS", [](HI& in) { in.def.columnHeaders = false; }},
    {"HEADER CASE",
     [](HI& in) {
         // Only the first letter counts, in either case, so "upper" and "U" both give 1. Other
         // letters keep the present setting.
         switch (firstLetter(in.text())) {
         case 'U': in.def.headerCase = 1; break;
         case 'L': in.def.headerCase = 2; break;
         case 'P': in.def.headerCase = 3; break;
         case 'N': in.def.headerCase = 4; break;
         default: break;
         }
     }},
    {"DATE", [](HI& in) { in.def.dateStamp = true; }},
    {"TIME STAMP", [](HI& in) { in.def.dateStamp = true; }},
    {"TIME DISPLAY",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         in.def.clockHours = n;
         if (n != 12 && n != 24) in.error("Invalid time display format");
     }},
    {"DATE FORMAT", dateFormat},
    {"RACE DATE",
     [](HI& in) {
         std::string text = in.text();
         // The text is read in the format in force at this point, so DATE FORMAT has to come
         // first: 03/04 may be a day in March or in April. A result of 0 means the date could not
         // be read.
         in.def.raceDate = parseDate(text, in.def.dateFormat);
         if (in.def.raceDate == 0) in.error("Bad date");
     }},
    {"FORM FEED AT END", [](HI& in) { pageFlag(in, &ListingDef::formFeedAtEnd); }},
    {"FORM FEED AFTER BY", [](HI& in) { pageFlag(in, &ListingDef::formFeedAfterBy); }},
    {"CONDITIONAL FF",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.def.conditionalFormFeed = n;
     }},
    {"CONDITIONAL HEADERS", [](HI& in) { pageFlag(in, &ListingDef::conditionalHeaders); }},
    {"PRINT FILE NAME", [](HI& in) { pageFlag(in, &ListingDef::printFileName); }},
    {"STOP", [](HI& in) { pageFlag(in, &ListingDef::stop); }},
    {"LABELS", [](HI& in) { in.def.labels = true; }},
    {"LABELS BY ROW", [](HI& in) { in.def.labels = true; }},
    {"LABELS BY COLUMN",
     [](HI& in) {
         in.def.labels = true;
         in.def.labelsByColumn = true;
     }},
    {"LABELS NO SQUEEZE",
     [](HI& in) {
         in.def.labels = true;
         in.def.labelsNoSqueeze = true;
     }},
    // Columns.
    {"FIELD", [](HI& in) { fieldColumn(in, false); }},
    {"BAR CODE", [](HI& in) { fieldColumn(in, true); }},
    {"BAR CODE PASSES",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // The number replaces the 3 stored by fieldColumn, so this statement has to follow its
         // BAR CODE. A negative number is reported and not stored.
         if (n < 0) in.error("BAR CODE PASSES error");
         else in.current->barCode = n;
     }},
    {"BAR CODE INDENT",
     [](HI& in) {
         int n = in.number();
         if (in.going()) in.prt.barCodeIndent = n;
     }},
    {"FIELD HEADER", fieldHeader},
    {"FIELD LENGTH", fieldLength},
    {"LINE FEED", lineFeed},
    {"SPACE", space},
    {"MESSAGE", [](HI& in) { in.current->trailingText += in.text() + " "; }},
    {"TAB", tab},
    {"SQUEEZE", [](HI& in) { in.current->squeeze = 1; }},
    {"CASE",
     [](HI& in) {
         switch (firstLetter(in.text())) {
         case 'U': in.current->textCase = 1; break;
         case 'L': in.current->textCase = 2; break;
         case 'P': in.current->textCase = 3; break;
         default: break;
         }
     }},
    {"TEXT COLOR", textColour},
    {"BACKGROUND COLOR", [](HI& in) { in.def.backgroundColour = parse_color_name(in.text()); }},
    {"LOGO", [](HI& in) { in.current->logo = HI::tildePath(in.text()); }},
    // Printers and fonts.
    {"COPIES",
     [](HI& in) {
         int n = in.number();
         if (in.going()) {
             in.def.copies = n;
             in.prt.copies = n;
         }
     }},
    {"ORIENTATION",
     [](HI& in) {
         char c = firstLetter(in.text());
         if (c == 'P') in.prt.orientation = 0;
         else if (c == 'L') in.prt.orientation = 1;
     }},
    {"FONT NAME",
     [](HI& in) {
         // A client's FONT NAME is ignored unless the listing is already an announcer listing, so
         // there ANNOUNCE has to come first. ANNOUNCE also sets the font to Arial, which replaces
         // a name given before it.
         if (in.runner.isRemote() && in.def.announceFlags == 0) return;
         in.prt.fontName = in.text().substr(0, 31);
     }},
    {"FONT SIZE",
     [](HI& in) {
         int n = in.number();
         if (!in.going()) return;
         // Zero and negative sizes become 6.
         in.prt.fontSize = n < 1 ? 6 : n;
         in.def.fontSizeSet = true;
     }},
    {"LINES/INCH", linesPerInch},
    {"PRINTER", printer},
    {"PITCH", pitch},
    {"FONT", font},
    {"PRINTER CONTROL", printerControl},
    {"AP FORMAT",
     [](HI& in) {
         in.prt.apFormat = true;
         // Copies the line length as it is now; a LINE LENGTH further down does not reach
         // apLineLength.
         in.prt.apLineLength = in.def.lineLength;
     }},
    {"TITLE", [](HI& in) { in.prt.title = in.value; }},
    // Destinations and output forms.
    {"DESTINATION", [](HI& in) { destination(in, false); }},
    {"DESTINATION APPEND", [](HI& in) { destination(in, true); }},
    {"OUTPUT FORMAT", outputFormat},
    {"OUTPUT TO", outputTo},
    {"EXPORT",
     [](HI& in) {
         std::string text = in.text();
         in.def.pageNumbers = false;
         in.def.exportMode = firstLetter(text) == 'I' ? 3 : 1;
         in.def.recordsPerPage = 0;
     }},
    {"EXPORT DELIMITER",
     [](HI& in) {
         std::string text = in.text();
         // The word TAB stands for the tab character; otherwise the first character is used, and
         // '\0' if there is none. IMPORT DELIMITER writes the same member, so the later of the two
         // wins.
         in.def.delimiter = equalsNoCase(text, "TAB") ? '\t' : (text.empty() ? '\0' : text[0]);
     }},
    {"IMPORT DELIMITER",
     [](HI& in) {
         std::string text = in.text();
         in.def.delimiter = equalsNoCase(text, "TAB") ? '\t' : (text.empty() ? '\0' : text[0]);
     }},
    {"IMPORT", [](HI& in) { importFile(in, false); }},
    {"IMPORT REPLACE", [](HI& in) { importFile(in, true); }},
    {"LIST DNF", [](HI& in) { in.prt.listDnf = true; }},
    {"BROWSER SCROLL", [](HI& in) { in.prt.browserScroll = true; }},
    {"NO XML PROCESSING", [](HI& in) { in.def.xmlProcessing = false; }},
    {"SUPPRESS POP-UP", [](HI& in) { in.def.suppressPopUp = true; }},
    {"CONTINUE", [](HI& in) { in.def.continueOption = true; }},
    // General statements.
    {"COMMENT", [](HI&) {}},
    {"PROMPT", [](HI& in) { in.error(""); }},
    {"PAUSE",
     [](HI& in) {
         // The question is asked while the header is being read, not when the listing prints. The
         // answer becomes the run status, 1 to go on and 0 to stop.
         in.runner.runStatus =
             in.runner.reportProblem("Pause. Continue (OK) or Cancel?.", "", "", "", nullptr, false) ? 1 : 0;
     }},
    {"SLEEP",
     [](HI& in) {
         char* end = nullptr;
         double seconds = std::strtod(in.value.c_str(), &end);
         // Text without a number, zero and negative values do not wait. Fractions count to the
         // millisecond: 0.5 waits 500 ms. The wait holds up the thread that reads the header.
         if (end != in.value.c_str() && seconds > 0)
             std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
     }},
    {"SYSTEM COMMAND",
     [](HI& in) {
         // A command from a client would run on the server's machine, so it is refused here.
         // Otherwise it is only stored in def at this point.
         if (in.runner.isRemote()) {
             in.clientWarning("Can not do SYSTEM COMMAND from client");
             return;
         }
         in.def.systemCommand = in.value;
     }},
    {"RECORD", [](HI& in) { in.def.recordText = in.value; }},
    {"RECORD COMMAND", [](HI& in) { in.def.recordCommand = in.value; }},
    {"NEW RECORD COMMAND", [](HI& in) { in.def.newRecordCommand = in.value; }},
    {"CLONE",
     [](HI& in) {
         std::string path = in.value + ".frm";
         if (!in.confinePath(path)) return;
         FieldDef* form = readFormFile(path);
         if (!form) {
             in.error("Can't find clone definition file");
             return;
         }
         // def.cloneForm owns its field definitions, so the old ones are freed before the pointer
         // is replaced. This happens only after the new form has been read; a failed CLONE keeps
         // the earlier form.
         if (in.def.cloneForm) freeFieldDefs(in.def.cloneForm);
         in.def.cloneForm = form;
     }},
};

}  // namespace

// The span points into the constant table above, which lasts as long as the program, so callers
// may keep it.
std::span<const StatementEntry> layoutStatements() { return kRules; }
