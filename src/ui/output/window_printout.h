#pragma once
// TApxPrintout: an open window printed so that the page resembles it. The page is the paper
// at the screen's resolution, scaled onto the printer's page. A text editor prints its lines
// in its own font, a page after another; any other window prints one page with its picture
// as the screen shows it. It goes through the same road as the other printouts: the printer,
// or the "Print to file" PDF.

#include "output/page_printout.h"
#include "output/png_image.h"
#include "ui/output/print_jobs.h"

#include <string>
#include <vector>

#include <wx/gdicmn.h>

class wxWindow;

// The pages of a text editor: its lines by the lines a page holds, plus one; at least 1.
int editorPageCount(int lineCount, int pageHeight, int lineHeight);

class TApxPrintout : public PagePrintout {
public:
    // Takes the window's lines or picture now; the window is not used afterwards.
    TApxPrintout(std::string title, wxWindow* window);

    std::string title() const override { return title_; }
    int pageCount() override { return pages_; }
    void printPage(PrintCanvas& canvas, int page, const PrintView& view) override;
    bool landscape() const override { return landscape_; }

    // The printed page in screen pixels.
    wxSize screenPage() const { return screenPage_; }
    // The editor's lines a page holds; 0 for a window printed as a picture.
    int linesPerPage() const { return linesPerPage_; }

private:
    std::string title_;
    bool landscape_;
    wxSize screenPage_;
    int pages_ = 1;
    // A text editor: its lines (Windows-1252), font face and line height in screen pixels.
    bool editor_ = false;
    std::vector<std::string> lines_;
    std::string face_;
    int lineHeight_ = 0;
    int linesPerPage_ = 0;
    // Any other window, as the screen shows it.
    PngImage picture_;
};

// The main window's print of a window: the print dialog, then the printer.
PrintResult printWindow(wxWindow* window, const std::string& title, wxWindow* parent);
// The print preview of a window (a text editor's lines page by page); its Print button
// prints them through the print dialog.
void previewWindow(wxWindow* window, const std::string& title);
