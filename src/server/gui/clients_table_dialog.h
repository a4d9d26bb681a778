#pragma once
// "Edit Client Table": the client logons, sorted by name, with Edit, Add and Delete. Works
// on the table it is given; every Add, Edit and Delete marks it changed, whatever the
// answer of the logon dialog, and the caller saves a changed table when the dialog closes
// (with OK or Cancel).

#include "server/clients_table.h"
#include "server/roles_table.h"

#include <wx/wx.h>

class ClientsTableDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_EDIT = 103;
    static constexpr int IDC_DELETE = 104;
    static constexpr int IDC_ADD = 105;
    static constexpr int IDC_HELP = 9;

    ClientsTableDialog(wxWindow* parent, ClientsTable& table, const RolesTable& roles);

    wxListBox* list() const { return list_; }
    void FillList();

private:
    void CmAdd(wxCommandEvent&);
    void CmEdit(wxCommandEvent&);
    void CmDelete(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    // The entry whose name is the list's selected text; -1 for none.
    int selectedIndex() const;

    ClientsTable& table_;
    const RolesTable& roles_;
    wxListBox* list_;
    wxDECLARE_EVENT_TABLE();
};
