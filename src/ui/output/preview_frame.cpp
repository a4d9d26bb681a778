/*
 * Shows a printout page by page in a frame with a toolbar, zoom and scroll bars. The commands
 * change page_ or view_ and then have the preview draw again; the printout reads view_ through a
 * pointer at each drawing, so a zoom needs no new preview. Two scales are at work: view_.zoom
 * enlarges the content within the page, while fitPage sets the preview's own zoom so that the
 * whole page fits the window. The frame can run on its own or inside runModal, and closing acts
 * differently in each case.
 */
#include "ui/output/preview_frame.h"

#include "ui/output/engine_printout.h"
#include "ui/output/print_jobs.h"

#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <algorithm>

namespace {

constexpr int kMaxZoom = 3;
constexpr int kScrollRange = 100;  // columns and lines a zoomed page scrolls by
constexpr int kMargin = 15;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TApxPreviewWin, wxFrame)
    EVT_MENU(CM_PREVIEW_PREVIOUS, TApxPreviewWin::CmPrevious)
    EVT_MENU(CM_PREVIEW_NEXT, TApxPreviewWin::CmNext)
    EVT_MENU(CM_PREVIEW_PRINT, TApxPreviewWin::CmPrint)
    EVT_MENU(CM_PREVIEW_ZOOM_IN, TApxPreviewWin::CmZoomIn)
    EVT_MENU(CM_PREVIEW_ZOOM_OUT, TApxPreviewWin::CmZoomOut)
    EVT_MENU(CM_PREVIEW_CLOSE, TApxPreviewWin::CmClose)
    EVT_UPDATE_UI(CM_PREVIEW_PREVIOUS, TApxPreviewWin::CePrevious)
    EVT_UPDATE_UI(CM_PREVIEW_NEXT, TApxPreviewWin::CeNext)
    EVT_UPDATE_UI(CM_PREVIEW_ZOOM_IN, TApxPreviewWin::CeZoomIn)
    EVT_UPDATE_UI(CM_PREVIEW_ZOOM_OUT, TApxPreviewWin::CeZoomOut)
    EVT_COMMAND_SCROLL(CM_PREVIEW_VSCROLL, TApxPreviewWin::EvScroll)
    EVT_COMMAND_SCROLL(CM_PREVIEW_HSCROLL, TApxPreviewWin::EvScroll)
    EVT_SIZE(TApxPreviewWin::EvSize)
    EVT_CLOSE(TApxPreviewWin::EvClose)
wxEND_EVENT_TABLE()
// clang-format on

TApxPreviewWin::TApxPreviewWin(wxWindow* parent, std::unique_ptr<PagePrintout> printout, const wxString& title,
                               std::function<void()> print)
    : wxFrame(parent, wxID_ANY, title), printout_(std::move(printout)), print_(std::move(print)) {
    wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
    // The parent's title, cut to 255 characters, replaces the title passed in; that one stays when
    // there is no parent or its label is empty.
    if (top && !top->GetLabel().empty()) SetTitle(top->GetLabel().Left(255) + " (Preview)");
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));

    toolBar_ = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
    const wxSize size(16, 16);
    toolBar_->AddTool(CM_PREVIEW_PREVIOUS, "Previous page",
                      wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR, size), "Previous page");
    toolBar_->AddTool(CM_PREVIEW_NEXT, "Next page", wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, size),
                      "Next page");
    toolBar_->AddSeparator();
    indicator_ = new wxStaticText(toolBar_, CM_PREVIEW_PAGE, "Page 1", wxDefaultPosition, wxSize(90, -1),
                                  wxALIGN_LEFT | wxST_NO_AUTORESIZE | wxBORDER_SUNKEN);
    toolBar_->AddControl(indicator_);
    toolBar_->AddSeparator();
    toolBar_->AddTool(CM_PREVIEW_PRINT, "Print", wxArtProvider::GetBitmap(wxART_PRINT, wxART_TOOLBAR, size), "Print");
    toolBar_->AddSeparator();
    toolBar_->AddTool(CM_PREVIEW_ZOOM_IN, "Zoom in", wxArtProvider::GetBitmap(wxART_PLUS, wxART_TOOLBAR, size),
                      "Zoom in");
    toolBar_->AddSeparator();
    toolBar_->AddTool(CM_PREVIEW_ZOOM_OUT, "Zoom out", wxArtProvider::GetBitmap(wxART_MINUS, wxART_TOOLBAR, size),
                      "Zoom out");
    toolBar_->AddSeparator();
    toolBar_->AddTool(CM_PREVIEW_CLOSE, "Close", wxArtProvider::GetBitmap(wxART_CLOSE, wxART_TOOLBAR, size), "Close");
    toolBar_->Realize();

    printData_ = sharedPrintData();
    // Set on the frame's own print data before the preview is built from it, so the page takes the
    // printout's orientation.
    printData_.SetOrientation(printout_->landscape() ? wxLANDSCAPE : wxPORTRAIT);
    // wxPrintPreview owns and deletes the EnginePrintout, while the engine's printout stays with
    // this frame. The null stands for the second printout, the one for printing from the preview;
    // printing goes through print_ instead.
    preview_ = new wxPrintPreview(new EnginePrintout(*printout_, &view_), nullptr, &printData_);
    minPage_ = 1;
    maxPage_ = printout_->pageCount();

    canvas_ = new wxPreviewCanvas(preview_, this);
    preview_->SetCanvas(canvas_);
    vertical_ = new wxScrollBar(this, CM_PREVIEW_VSCROLL, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    horizontal_ = new wxScrollBar(this, CM_PREVIEW_HSCROLL, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    for (wxScrollBar* bar : {vertical_, horizontal_}) {
        // Thumb size 1 in a range of 100 gives positions 0 to 99, with page steps of 10. The bars
        // start disabled because the view opens at zoom 1.
        bar->SetScrollbar(0, 1, kScrollRange, 10);
        bar->Disable();
    }
    auto* rows = new wxBoxSizer(wxVERTICAL);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(canvas_, 1, wxEXPAND);
    middle->Add(vertical_, 0, wxEXPAND);
    rows->Add(middle, 1, wxEXPAND);
    rows->Add(horizontal_, 0, wxEXPAND);
    SetSizer(rows);

    wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_ESCAPE, CM_PREVIEW_CLOSE}, {wxACCEL_ALT, 'C', CM_PREVIEW_CLOSE}};
    SetAcceleratorTable(wxAcceleratorTable(2, keys));
    SetSize(wxSize(800, 900));
    if (preview_->IsOk()) preview_->SetCurrentPage(1);
}

TApxPreviewWin::~TApxPreviewWin() {
    // The preview draws with the printout: it goes first.
    delete preview_;
    preview_ = nullptr;
}

wxString TApxPreviewWin::indicator() const { return indicator_->GetLabel(); }

wxWindow* TApxPreviewWin::pageWindow() const { return canvas_; }

// Paints the canvas's current look into a bitmap of its client size. The bitmap is taken out of
// the memory context before the conversion, as wx wants it free for that.
wxImage TApxPreviewWin::pagePicture() const {
    wxBitmap picture(canvas_->GetClientSize());
    wxMemoryDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    preview_->PaintPage(canvas_, dc);
    dc.SelectObject(wxNullBitmap);
    return picture.ConvertToImage();
}

// Stands in for a modal dialog: the main window is hidden and a nested event loop runs until
// EvClose ends it. A size or position the user gave the preview passes on to the main window. The
// caller still has to destroy the frame afterwards.
void TApxPreviewWin::runModal(wxWindow* mainWindow) {
    if (mainWindow) SetSize(mainWindow->GetRect());
    Show();
    if (mainWindow) mainWindow->Hide();
    wxGUIEventLoop loop;
    // A set loop_ is how EvClose knows that the frame runs modally, so it is cleared as soon as
    // the loop returns.
    loop_ = &loop;
    loop.Run();
    loop_ = nullptr;
    if (mainWindow) {
        mainWindow->SetSize(GetRect());
        mainWindow->Show();
    }
}

// Does not check the range; CmPrevious and CmNext do that before they call it.
void TApxPreviewWin::showPage(int page) {
    page_ = page;
    if (preview_->IsOk()) preview_->SetCurrentPage(page_);
    indicator_->SetLabel(wxString::Format("Page %d", page_));
}

// Renders the current page anew even though its number is unchanged, which is needed after a
// change in zoom or offset.
void TApxPreviewWin::redraw() {
    if (preview_->IsOk()) preview_->RenderPage(page_);
    canvas_->Refresh();
    indicator_->SetLabel(wxString::Format("Page %d", page_));
}

// Chooses the largest preview zoom at which the whole page fits the canvas with a margin on each
// side. It leaves the zoom alone while any size is still zero or negative, which also keeps the
// divisions below valid.
void TApxPreviewWin::fitPage() {
    if (!preview_->IsOk()) return;
    int widthMm = 0, heightMm = 0;
    preview_->GetPrintout()->GetPageSizeMM(&widthMm, &heightMm);
    const wxSize room = canvas_->GetClientSize() - wxSize(2 * kMargin, 2 * kMargin);
    const wxSize ppi = wxGetDisplayPPI();
    if (widthMm <= 0 || heightMm <= 0 || room.x <= 0 || room.y <= 0 || ppi.x <= 0 || ppi.y <= 0) return;
    // Page millimetres become screen pixels, and the tighter direction wins. At 96 pixels per inch
    // a page of 215.9 by 279.4 mm is 816 by 1056 pixels; room of 770 by 800 gives about 0.94
    // across and 0.76 down, so the zoom is 75 percent.
    const double across = room.x / (widthMm / 25.4 * ppi.x), down = room.y / (heightMm / 25.4 * ppi.y);
    preview_->SetZoom(std::clamp(static_cast<int>(std::min(across, down) * 100), 10, 400));
}

void TApxPreviewWin::CmPrevious(wxCommandEvent&) {
    if (minPage_ < page_) showPage(page_ - 1);
}

void TApxPreviewWin::CmNext(wxCommandEvent&) {
    if (page_ < maxPage_) showPage(page_ + 1);
}

// Called after each change of view_.zoom. Back at 1, thumbs and offsets return to 0 together, so
// the page is not left shifted while its scroll bars are disabled.
void TApxPreviewWin::zoomChanged() {
    if (view_.zoom == 1) {
        vertical_->SetThumbPosition(0);
        horizontal_->SetThumbPosition(0);
        view_.columnOffset = view_.lineOffset = 0;
    }
    vertical_->Enable(view_.zoom > 1);
    horizontal_->Enable(view_.zoom > 1);
    redraw();
}

void TApxPreviewWin::CmZoomIn(wxCommandEvent&) {
    // Stops at kMaxZoom here as well, not only through the disabled button.
    view_.zoom = std::min(view_.zoom + 1, kMaxZoom);
    zoomChanged();
}

void TApxPreviewWin::CmZoomOut(wxCommandEvent&) {
    view_.zoom = std::max(view_.zoom - 1, 1);
    zoomChanged();
}

void TApxPreviewWin::CmPrint(wxCommandEvent&) {
    // The view goes back to zoom 1 without offsets, and the page is redrawn that way, before the
    // print callback runs.
    view_ = PrintView{};
    zoomChanged();
    if (print_) print_();
}

void TApxPreviewWin::CmClose(wxCommandEvent&) { Close(); }

void TApxPreviewWin::CePrevious(wxUpdateUIEvent& event) { event.Enable(page_ != 1); }
void TApxPreviewWin::CeNext(wxUpdateUIEvent& event) { event.Enable(page_ != maxPage_); }
void TApxPreviewWin::CeZoomIn(wxUpdateUIEvent& event) { event.Enable(view_.zoom < kMaxZoom); }
void TApxPreviewWin::CeZoomOut(wxUpdateUIEvent& event) { event.Enable(view_.zoom > 1); }

// Both bars share this handler, told apart by the event's id. The thumb position is taken directly
// as a column or line offset.
void TApxPreviewWin::EvScroll(wxScrollEvent& event) {
    if (event.GetId() == CM_PREVIEW_HSCROLL) view_.columnOffset = horizontal_->GetThumbPosition();
    else view_.lineOffset = vertical_->GetThumbPosition();
    redraw();
}

void TApxPreviewWin::EvSize(wxSizeEvent&) {
    // The sizers run first because fitPage measures the canvas, which must already have its new
    // size.
    Layout();
    fitPage();
}

void TApxPreviewWin::EvClose(wxCloseEvent& event) {
    if (loop_) {
        // The caller that runs the frame destroys it.
        loop_->Exit(2);
        event.Veto();
        return;
    }
    // Outside runModal nobody waits for the frame, so it destroys itself.
    Destroy();
}
