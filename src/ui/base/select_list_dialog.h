#pragma once
// The resizable "Select Dialog": a prompt over one list and OK and Cancel; OK gives the
// chosen row. The list starts on its first row.

#include "ui/base/resizable_dialog.h"

#include <wx/arrstr.h>

class wxListBox;

class SelectListDialog : public ResizableDialog {
public:
    enum { ID_LIST = 1011, ID_PROMPT = 1020 };

    SelectListDialog(wxWindow* parent, const wxString& prompt, const wxArrayString& rows);
    // The chosen row, or -1 when none is.
    int selection() const;

    wxListBox* list() const;
};
