/*
 * Captures a window when the printout is built, as text lines or as a screen picture, and later
 * draws that copy on whatever canvas it is given. Measurements are kept in screen pixels of the
 * chosen paper, and printPage turns them into canvas units with a single scale. Printing and
 * preview share the class and both end in printPrintout.
 */
#include "ui/output/window_printout.h"

#include "core/message_boxes.h"
#include "platform/text_encoding.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/paper.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

// With 1056 pixel pages and 16 pixel lines a page holds 66 lines, so 100 lines give 100 / 66 + 1 =
// 2 pages. When not even one line fits, each line counts as a page, which also avoids dividing by
// zero.
int editorPageCount(int lineCount, int pageHeight, int lineHeight) {
    if (lineHeight <= 0 || pageHeight < lineHeight) return std::max(lineCount, 1);
    return std::max(lineCount / (pageHeight / lineHeight) + 1, 1);
}

namespace {

// The paper of the printer settings at the screen's resolution (letter when unknown).
wxSize paperOnScreen(bool landscape) {
    wxSize tenthsMm(2159, 2794);
    const wxPrintData& data = sharedPrintData();
    if (wxThePrintPaperDatabase) {
        if (wxPrintPaperType* paper = wxThePrintPaperDatabase->FindPaperType(data.GetPaperId())) {
            tenthsMm = paper->GetSize();
        }
    }
    if (landscape) tenthsMm = wxSize(tenthsMm.y, tenthsMm.x);
    const wxSize ppi = wxGetDisplayPPI();
    // Paper sizes are in tenths of a millimetre, 254 to the inch: letter at 96 pixels per inch
    // becomes 816 by 1056. The minimum of 1 protects the divisions in printPage.
    return {std::max(tenthsMm.x * ppi.x / 254, 1), std::max(tenthsMm.y * ppi.y / 254, 1)};
}

// Copies from the screen, so the window must be visible, and anything lying over it is copied too.
PngImage pictureOf(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    PngImage picture;
    if (rect.width <= 0 || rect.height <= 0) return picture;
    wxBitmap bitmap(rect.width, rect.height);
    {
        // The inner scope makes the memory DC release the bitmap before it is converted.
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const wxImage image = bitmap.ConvertToImage();
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    picture.rgb.assign(image.GetData(), image.GetData() + size_t(picture.width) * picture.height * 3);
    return picture;
}

}  // namespace

// screenPage_ is computed from landscape_, so landscape_ has to stay declared before it in the
// class.
TApxPrintout::TApxPrintout(std::string title, wxWindow* window)
    : title_(std::move(title)),
      landscape_(sharedPrintData().GetOrientation() == wxLANDSCAPE),
      screenPage_(paperOnScreen(landscape_)) {
    auto* editor = dynamic_cast<wxTextCtrl*>(window);
    // A single-line text field is printed as a picture like other windows. A null window leaves
    // one page with nothing on it.
    if (editor && editor->IsMultiLine()) {
        editor_ = true;
        const int count = std::max(editor->GetNumberOfLines(), 0);
        for (int i = 0; i < count; ++i) lines_.push_back(platform::utf8ToWin1252(editor->GetLineText(i).utf8_string()));
        const wxFont font = editor->GetFont();
        face_ = platform::utf8ToWin1252(font.GetFaceName().utf8_string());
        wxClientDC dc(editor);
        dc.SetFont(font);
        lineHeight_ = std::max(dc.GetCharHeight(), 1);
        linesPerPage_ = std::max(screenPage_.y / lineHeight_, 1);
        pages_ = editorPageCount(count, screenPage_.y, lineHeight_);
    } else if (window) {
        picture_ = pictureOf(window);
    }
}

void TApxPrintout::printPage(PrintCanvas& canvas, int page, const PrintView&) {
    // The screen page fills the printed page.
    const double scale =
        std::min(double(canvas.pageWidth()) / screenPage_.x, double(canvas.pageHeight()) / screenPage_.y);
    if (editor_) {
        canvas.setFont(PrintFont{face_, std::max(int(std::lround(lineHeight_ * scale)), 1), 400});
        // Pages count from 1, so with 66 lines a page, page 2 starts at index 66.
        const size_t first = size_t(page - 1) * size_t(linesPerPage_);
        for (size_t j = 0; j < size_t(linesPerPage_) && first + j < lines_.size(); ++j) {
            // Each position is worked out from the line's index, so rounding errors do not add up
            // down the page.
            canvas.text(0, int(std::lround(double(j) * lineHeight_ * scale)), lines_[first + j]);
        }
    } else if (page == 1 && picture_.width > 0) {
        // A picture larger than the page is shrunk to fit it.
        const double fit = std::min(
            {scale, double(canvas.pageWidth()) / picture_.width, double(canvas.pageHeight()) / picture_.height});
        canvas.image(picture_, 0, 0, std::max(int(picture_.width * fit), 1), std::max(int(picture_.height * fit), 1));
    }
}

PrintResult printWindow(wxWindow* window, const std::string& title, wxWindow* parent) {
    if (!window) return PrintResult::Failed;
    TApxPrintout printout(title, window);
    // Always asks for the dialog, whatever the "Printer dialog" setting says.
    return printPrintout(printout, parent, true);
}

void previewWindow(wxWindow* window, const std::string& title) {
    if (!window) return;
    auto printout = std::make_unique<TApxPrintout>(title, window);
    // Taken before the move, which empties the unique_ptr but leaves the object where it is.
    TApxPrintout* shown = printout.get();
    // The preview owns the printout for as long as its Print button can be pressed.
    runPrintPreview(std::move(printout), "Print Preview", [shown] {
        // The dialog's owner is looked up when Print is pressed, as the active window is then a
        // different one.
        wxWindow* owner = wxGetActiveWindow();
        if (!owner && wxTheApp) owner = wxTheApp->GetTopWindow();
        if (printPrintout(*shown, owner, true) == PrintResult::NoPrinter) infoBox("No default printer");
    });
}
