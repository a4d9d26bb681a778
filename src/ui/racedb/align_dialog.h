#pragma once
// "Alignment Dialog": one question of the automatic alignment with the buttons "&Ok",
// "&Insert", "&Skip" and "&Cancel"; Insert and Skip are shown only when asked for. The modal
// run gives 'O', 'I', 'S', or 27 for Cancel, Esc and the close button.

#include <wx/dialog.h>

class AlignDialog : public wxDialog {
public:
    static constexpr int IDC_TEXT = 101, IDC_SKIP = 102, IDC_INSERT = 103;

    AlignDialog(wxWindow* parent, const wxString& question, bool showInsert, bool showSkip);
    // The answer of the modal run.
    int ask();

private:
    void CmAnswer(wxCommandEvent& event);
};
