#include "ui/base/resizable_dialog.h"

#include <wx/button.h>

namespace {

// One axis: the new start and end of a control from its old ones, the old and new extent of
// the dialog and the modes of its two edges.
void follow(int start, int end, int oldExtent, int newExtent, ResizableDialog::EdgeMode first,
            ResizableDialog::EdgeMode second, int& newStart, int& newEnd) {
    const int length = end - start;
    newStart = start;
    newEnd = end;
    const int fromFar = oldExtent - end;
    const int firstPercent = oldExtent > 0 ? start * 100 / oldExtent : 0;
    const int secondPercent = oldExtent > 0 ? end * 100 / oldExtent : 0;
    if (first == ResizableDialog::kFollow) {
        newEnd = newExtent - fromFar;
        newStart = newEnd - length;
    } else if (first == ResizableDialog::kPercent) {
        newStart = newExtent * firstPercent / 100;
        newEnd = newStart + length;
    }
    if (second == ResizableDialog::kFollow) newEnd = newExtent - fromFar;
    else if (second == ResizableDialog::kPercent) newEnd = newExtent * secondPercent / 100;
}

}  // namespace

ResizableDialog::ResizableDialog(wxWindow* parent, const wxString& title, const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    Bind(wxEVT_SIZE, &ResizableDialog::onSize, this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) initLayout();
    });
}

void ResizableDialog::setLayout(wxWindow* control, EdgeMode left, EdgeMode top, EdgeMode right, EdgeMode bottom) {
    if (!control) return;
    rules_.push_back({control, left, top, right, bottom, control->GetRect(), GetClientSize()});
}

void ResizableDialog::setupLayout() {
    stretchRight(prompt_);
    stretchRightBottom(list_);
    moveDown(FindWindow(wxID_OK));
    moveRightDown(FindWindow(wxID_CANCEL));
}

void ResizableDialog::initLayout() {
    // Set up once, at the first real size of the shown dialog (its controls all exist then).
    if (ready_ || !IsShown()) return;
    const wxSize outer = GetSize();
    const wxSize client = GetClientSize();
    if (outer.x < 1 || outer.y < 1 || client.x < 1 || client.y < 1) return;
    SetMinSize(outer);
    setupLayout();
    ready_ = true;
    Refresh();
}

void ResizableDialog::onSize(wxSizeEvent& event) {
    event.Skip();
    initLayout();
    if (ready_) applyRules();
}

void ResizableDialog::applyRules() {
    const wxSize client = GetClientSize();
    for (const Rule& r : rules_) {
        int left, right, top, bottom;
        follow(r.start.GetLeft(), r.start.GetRight() + 1, r.startClient.x, client.x, r.left, r.right, left, right);
        follow(r.start.GetTop(), r.start.GetBottom() + 1, r.startClient.y, client.y, r.top, r.bottom, top, bottom);
        r.control->SetSize(left, top, right - left, bottom - top);
    }
}
