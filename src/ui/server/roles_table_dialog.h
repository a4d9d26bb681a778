#pragma once
// "Edit Roles Table": the roles in table order, with Edit, Add and Delete. Works on the table
// it is given and marks it changed after every Add, Edit and Delete; Cancel clears the mark,
// so that nothing is saved while the edits stay in the table until the race closes.

#include "server/roles_table.h"
#include "ui/server/table_list_dialog.h"

class RolesTableDialog : public TableListDialog<RolesTable> {
public:
    RolesTableDialog(wxWindow* parent, RolesTable& table);

private:
    void CmAdd(wxCommandEvent&);
    void CmEdit(wxCommandEvent&);
    void CmDelete(wxCommandEvent&);
    void CmCancel(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);

    wxDECLARE_EVENT_TABLE();
};
