#pragma once
// "Edit Roles Table": the roles in table order, with Edit, Add and Delete. Works on the table
// it is given and marks it changed after every Add, Edit and Delete; Cancel clears the mark,
// so that nothing is saved while the edits stay in the table until the race closes.

#include "server/roles_table.h"

#include <wx/wx.h>

class RolesTableDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_EDIT = 103;
    static constexpr int IDC_DELETE = 104;
    static constexpr int IDC_ADD = 105;
    static constexpr int IDC_HELP = 9;

    RolesTableDialog(wxWindow* parent, RolesTable& table);

    wxListBox* list() const { return list_; }
    void FillList();

private:
    void CmAdd(wxCommandEvent&);
    void CmEdit(wxCommandEvent&);
    void CmDelete(wxCommandEvent&);
    void CmCancel(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    int selectedIndex() const;

    RolesTable& table_;
    wxListBox* list_;
    wxDECLARE_EVENT_TABLE();
};
