#pragma once
// The program's printing: the shared printer settings and Page Setup, printing a printout on
// the printer, and the Workspace's print operations (a listing's text output, a label, a
// listing's results pages, and their print previews). With the setting "Print to file"
// naming a PDF file, printouts go into that file instead of the printer (the file is replaced
// whole); no printer is needed then.

#include "output/print_layout.h"
#include "output/results_listing.h"

#include <functional>
#include <memory>
#include <string>

#include <wx/cmndata.h>
#include <wx/string.h>

class PagePrintout;
class wxWindow;

enum class PrintResult {
    Ok,
    Cancelled,  // in the print dialog
    NoPrinter,  // no default printer
    Failed,
};

// The printer settings every print job starts from; Page Setup changes them.
wxPrintData& sharedPrintData();
// The page set-up dialog over the shared settings; true when they were changed.
bool showPageSetup(wxWindow* parent);

// The PDF file that the setting "Print to file" names; empty when printouts go to the printer.
std::string printToFileTarget();

// Prints the printout with its orientation and copies (kept in the shared settings). The
// print dialog comes first when the "Printer dialog" setting is on, or when asked.
PrintResult printPrintout(PagePrintout& printout, wxWindow* parent);
PrintResult printPrintout(PagePrintout& printout, wxWindow* parent, bool prompt);

// A listing's text output file; "File not found." for an empty name, "No default printer"
// without a printer. True when the job was handed over or cancelled in the dialog.
bool PrintFile(const std::string& fileName, const PrintLayout& layout);
// A label: text lines, pictures and bar codes (fontSize 0: 16 points).
bool PrintLabel(const std::string& text, const std::string& fontName, int fontSize, bool landscape);
// A proportional-font listing's results pages.
bool PrintResults(const ResultsListing& listing, const PrintLayout& layout);
// The print previews, run in place of the main window until they are closed.
void PrintPreviewFile(const std::string& fileName, const PrintLayout& layout);
void PrintPreviewResults(const ResultsListing& listing, const PrintLayout& layout);
// The preview of a printout; its Print button calls print.
void runPrintPreview(std::unique_ptr<PagePrintout> printout, const wxString& title, std::function<void()> print);
