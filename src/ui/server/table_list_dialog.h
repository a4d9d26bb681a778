#pragma once
// The list dialog of the server's user tables: a label over the list of the table's names,
// with Edit, Add, Delete, OK, Cancel and Help beside it. Works on the table it is given; the
// dialogs built on it add their own Add and Edit (each with its entry dialog) and their own
// rules for the table's changed mark.

#include "core/message_boxes.h"
#include "ui/base/wx_ui_host.h"

#include <wx/wx.h>

#include <string>

template <class Table>
class TableListDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_EDIT = 103;
    static constexpr int IDC_DELETE = 104;
    static constexpr int IDC_ADD = 105;
    static constexpr int IDC_HELP = 9;

    wxListBox* list() const { return list_; }

    // Shows the table's names and selects the first.
    void FillList() {
        list_->Clear();
        for (const Entry& e : table_.entries) list_->Append(WxUiHost::toWx(nameOf_(e)));
        if (list_->GetCount() > 0) list_->SetSelection(0);
    }

protected:
    using Entry = typename decltype(Table::entries)::value_type;
    using NameOf = const std::string& (*)(const Entry&);

    TableListDialog(wxWindow* parent, const wxString& caption, int labelId, const wxString& label, long listStyle,
                    Table& table, NameOf nameOf)
        : wxDialog(parent, wxID_ANY, caption), table_(table), nameOf_(nameOf) {
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        auto* left = new wxBoxSizer(wxVERTICAL);
        left->Add(new wxStaticText(this, labelId, label), 0, wxALL, 6);
        list_ = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(220, 200), 0, nullptr, listStyle);
        left->Add(list_, 1, wxALL | wxEXPAND, 6);
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        buttons->Add(new wxButton(this, IDC_EDIT, "Edit"), 0, wxALL, 4);
        buttons->Add(new wxButton(this, IDC_ADD, "Add"), 0, wxALL, 4);
        buttons->Add(new wxButton(this, IDC_DELETE, "Delete"), 0, wxALL, 4);
        buttons->AddSpacer(12);
        buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
        buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
        buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
        top->Add(left, 1, wxEXPAND);
        top->Add(buttons, 0, wxTOP, 20);
        // The file that keeps the table.
        auto* whole = new wxBoxSizer(wxVERTICAL);
        whole->Add(top, 1, wxEXPAND);
        whole->Add(new wxStaticText(this, wxID_ANY, "Kept in " + WxUiHost::toWx(table.filePath())), 0,
                   wxLEFT | wxRIGHT | wxBOTTOM, 6);
        SetSizerAndFit(whole);
        FillList();
    }

    // The entry whose name is the list's selected text; -1 for none.
    int selectedIndex() const {
        const int selected = list_->GetSelection();
        if (selected == wxNOT_FOUND) return -1;
        const int index = table_.indexOfName(WxUiHost::fromWx(list_->GetString(static_cast<unsigned>(selected))));
        return index < static_cast<int>(table_.entries.size()) ? index : -1;
    }

    // Delete: the selected entry goes after a Yes; the table is marked changed whatever the
    // answer once an entry was selected.
    void deleteSelected() {
        const int index = selectedIndex();
        if (index < 0) return;
        const std::string name = nameOf_(table_.entries[static_cast<size_t>(index)]);
        if (yesNoBox("Do you want to delete \"%s\".", name.c_str()) == 'Y') table_.remove(index);
        FillList();
        table_.changed = true;
    }

    Table& table_;

private:
    NameOf nameOf_;
    wxListBox* list_ = nullptr;
};
