#pragma once
// TApxPreviewWin: the print preview. It shows a printout (a text output file or a listing's
// results pages) page by page as it would print, in a frame put in place of the main window:
// a tool bar (previous and next page, the page indicator, print, zoom in, zoom out, close),
// the page with the paper's proportions, and scroll bars that move the zoomed page by columns
// and lines. Zooming (steps 1 to 3) grows the printout's font and cells by the square root of
// the step. Print prints the printout anew at zoom 1; the preview stays open. Esc and Alt+C
// close it.

#include "output/page_printout.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/print.h>

#include <functional>
#include <memory>

class wxScrollBar;
class wxStaticText;
class wxToolBar;

// Command ids of the preview.
enum PreviewCommand {
    CM_PREVIEW_PREVIOUS = 24500,
    CM_PREVIEW_NEXT = 24501,
    CM_PREVIEW_PAGE = 24504,
    CM_PREVIEW_CLOSE = 24505,
    CM_PREVIEW_ZOOM_IN = 24506,
    CM_PREVIEW_ZOOM_OUT = 24507,
    CM_PREVIEW_PRINT = 24337,
    CM_PREVIEW_VSCROLL = 24989,
    CM_PREVIEW_HSCROLL = 24990,
};

class TApxPreviewWin : public wxFrame {
public:
    // The frame owns the printout; print prints what it shows (at zoom 1).
    TApxPreviewWin(wxWindow* parent, std::unique_ptr<PagePrintout> printout, const wxString& title,
                   std::function<void()> print);
    ~TApxPreviewWin() override;

    // Shows the frame in place of the main window and runs until it is closed; then the main
    // window takes the frame's place again.
    void runModal(wxWindow* mainWindow);

    int pageShown() const { return page_; }
    int maxPage() const { return maxPage_; }
    const PrintView& view() const { return view_; }
    wxString indicator() const;
    // The window that shows the page.
    wxWindow* pageWindow() const;
    // The page window's picture as the preview paints it.
    wxImage pagePicture() const;

private:
    void CmPrevious(wxCommandEvent&);
    void CmNext(wxCommandEvent&);
    void CmPrint(wxCommandEvent&);
    void CmZoomIn(wxCommandEvent&);
    void CmZoomOut(wxCommandEvent&);
    void CmClose(wxCommandEvent&);
    void CePrevious(wxUpdateUIEvent&);
    void CeNext(wxUpdateUIEvent&);
    void CeZoomIn(wxUpdateUIEvent&);
    void CeZoomOut(wxUpdateUIEvent&);
    void EvScroll(wxScrollEvent&);
    void EvSize(wxSizeEvent&);
    void EvClose(wxCloseEvent&);

    void showPage(int page);
    void redraw();
    void fitPage();
    void zoomChanged();

    std::unique_ptr<PagePrintout> printout_;
    std::function<void()> print_;
    PrintView view_;
    int page_ = 1;
    int minPage_ = 1;
    int maxPage_ = 0;
    wxPrintData printData_;
    wxPrintPreview* preview_ = nullptr;
    wxPreviewCanvas* canvas_ = nullptr;
    wxToolBar* toolBar_ = nullptr;
    wxStaticText* indicator_ = nullptr;
    wxScrollBar* vertical_ = nullptr;
    wxScrollBar* horizontal_ = nullptr;
    wxGUIEventLoop* loop_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
