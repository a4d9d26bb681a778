#pragma once
// A read-only view of a text file the workstation keeps (a listing's output, its debug log):
// an MDI child of the main window with the file's text in a fixed-pitch font.

#include <filesystem>
#include <wx/mdi.h>
#include <wx/textctrl.h>

class ClientTextView : public wxMDIChildFrame {
public:
    // Opens the view over the file's text; the caption names the file.
    ClientTextView(wxMDIParentFrame* parent, const std::filesystem::path& file);
    // The text shown ("text" is also the control's window name).
    wxString text() const { return view_->GetValue(); }

private:
    wxTextCtrl* view_;
};
