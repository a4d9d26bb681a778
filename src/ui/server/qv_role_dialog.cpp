#include "ui/server/qv_role_dialog.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/text_files.h"
#include "server/role_lists.h"
#include "ui/base/wx_ui_host.h"

namespace {

struct RightBox {
    int id;
    const char* label;
    uint8_t RoleRecord::*flag;
    AreaRights RoleRecord::*area;
    uint8_t AreaRights::*right;
};

// The check boxes and the rights they set, in the grid's rows (Access, Edit, Create, Delete)
// and columns (Enter, Browse, Listings, Results).
const RightBox kBoxes[] = {
    {QVRoleDialog::IDC_ENTER_ACCESS, "Enter / Access", nullptr, &RoleRecord::enter, &AreaRights::access},
    {QVRoleDialog::IDC_ENTER_EDIT, "Enter / Edit", nullptr, &RoleRecord::enter, &AreaRights::edit},
    {QVRoleDialog::IDC_ENTER_CREATE, "Enter / Create", nullptr, &RoleRecord::enter, &AreaRights::create},
    {QVRoleDialog::IDC_BROWSE_ACCESS, "Browse / Access", nullptr, &RoleRecord::browse, &AreaRights::access},
    {QVRoleDialog::IDC_BROWSE_EDIT, "Browse / Edit", nullptr, &RoleRecord::browse, &AreaRights::edit},
    {QVRoleDialog::IDC_BROWSE_DELETE, "Browse / Delete", nullptr, &RoleRecord::browse, &AreaRights::remove},
    {QVRoleDialog::IDC_LISTINGS_ACCESS, "Listings / Access", nullptr, &RoleRecord::listings, &AreaRights::access},
    {QVRoleDialog::IDC_LISTINGS_EDIT, "Listings / Edit", nullptr, &RoleRecord::listings, &AreaRights::edit},
    {QVRoleDialog::IDC_LISTINGS_CREATE, "Listings / Create", nullptr, &RoleRecord::listings, &AreaRights::create},
    {QVRoleDialog::IDC_RESULTS_ACCESS, "Results / Access", nullptr, &RoleRecord::results, &AreaRights::access},
    {QVRoleDialog::IDC_INIT_TIMERS, "Can initialize external/internal timers", &RoleRecord::init_timers, nullptr,
     nullptr},
    {QVRoleDialog::IDC_INIT_RESULTS, "Can initialize results", &RoleRecord::init_results, nullptr, nullptr},
    {QVRoleDialog::IDC_TYPE_KEYS, "Can type into the server's keyboard", &RoleRecord::typeKeys, nullptr, nullptr},
    {QVRoleDialog::IDC_SEND_SMS, "Can send text messages", &RoleRecord::sendTextMessages, nullptr, nullptr},
    {QVRoleDialog::IDC_ADMINISTER, "Can change the race's set-up and role lists", &RoleRecord::administer, nullptr,
     nullptr},
};

uint8_t& rightOf(RoleRecord& role, const RightBox& b) { return b.flag ? role.*(b.flag) : (role.*(b.area)).*(b.right); }

bool isUsableName(const std::string& name) {
    return !roleListPath(raceFolder.empty() ? "/" : raceFolder, name).empty();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(QVRoleDialog, wxDialog)
    EVT_BUTTON(wxID_OK, QVRoleDialog::CmOk)
    EVT_BUTTON(QVRoleDialog::IDC_HIDE, QVRoleDialog::CmHide)
    EVT_BUTTON(QVRoleDialog::IDC_ALLOW, QVRoleDialog::CmAllow)
    EVT_BUTTON(QVRoleDialog::IDC_MARK_ALLOWED, QVRoleDialog::CmMarkAllowed)
    EVT_BUTTON(QVRoleDialog::IDC_MARK_HIDDEN, QVRoleDialog::CmMarkHidden)
    EVT_CHECKBOX(QVRoleDialog::IDC_ENTER_EDIT, QVRoleDialog::EvEnterCreate)
    EVT_CHECKBOX(QVRoleDialog::IDC_ENTER_CREATE, QVRoleDialog::EvEnterCreate)
    EVT_CHECKBOX(QVRoleDialog::IDC_LISTINGS_EDIT, QVRoleDialog::EvListingsCreate)
    EVT_CHECKBOX(QVRoleDialog::IDC_LISTINGS_CREATE, QVRoleDialog::EvListingsCreate)
    EVT_BUTTON(QVRoleDialog::IDC_HELP, QVRoleDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

QVRoleDialog::QVRoleDialog(wxWindow* parent, RoleRecord& role)
    : wxDialog(parent, wxID_ANY, "Edit QVRole"), role_(role) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, 103, "Name of role"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    name_ = new wxTextCtrl(this, IDC_NAME, WxUiHost::toWx(role.name));
    name_->SetMaxLength(protocol::kRoleNameLength);
    nameRow->Add(name_, 1);
    top->Add(nameRow, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 117, "Set Permissions/Access"), 0, wxLEFT, 8);
    auto* grid = new wxGridSizer(2, 4, 8);
    for (const RightBox& b : kBoxes) {
        auto* check = new wxCheckBox(this, b.id, b.label);
        check->SetValue(rightOf(role, b) != 0);
        grid->Add(check);
    }
    top->Add(grid, 0, wxALL, 8);

    // The race's listings by listing name; without a list file the role may run them all.
    std::vector<std::string> names;
    for (const std::string& file : listFiles(raceFolder + "*.LST")) names.push_back(listingNameOf(file));
    wxArrayString hiddenNames;
    for (const std::string& n : names) hiddenNames.Add(WxUiHost::toWx(n));
    wxArrayString allowedNames;
    if (std::optional<std::vector<std::string>> list = readRoleList(role.name)) {
        for (const std::string& line : *list) {
            int at = hiddenNames.Index(WxUiHost::toWx(line), false);
            if (at != wxNOT_FOUND) hiddenNames.RemoveAt(static_cast<size_t>(at));
            allowedNames.Add(WxUiHost::toWx(line));
        }
    } else {
        allowedNames = hiddenNames;
        hiddenNames.Clear();
    }
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, 131, "Allowed files"));
    allowed_ =
        new wxListBox(this, IDC_ALLOWED, wxDefaultPosition, wxSize(160, 160), allowedNames, wxLB_SORT | wxLB_EXTENDED);
    left->Add(allowed_, 1, wxEXPAND);
    left->Add(new wxButton(this, IDC_MARK_ALLOWED, "Mark/Unmark All"), 0, wxTOP, 4);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxButton(this, IDC_HIDE, "===>"), 0, wxALL, 4);
    middle->Add(new wxButton(this, IDC_ALLOW, "<==="), 0, wxALL, 4);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, 132, "Hidden files"));
    hidden_ =
        new wxListBox(this, IDC_HIDDEN, wxDefaultPosition, wxSize(160, 160), hiddenNames, wxLB_SORT | wxLB_EXTENDED);
    right->Add(hidden_, 1, wxEXPAND);
    right->Add(new wxButton(this, IDC_MARK_HIDDEN, "Mark/Unmark All"), 0, wxTOP, 4);
    lists->Add(left, 1, wxEXPAND);
    lists->Add(middle, 0, wxALIGN_CENTER_VERTICAL);
    lists->Add(right, 1, wxEXPAND);
    top->Add(lists, 1, wxALL | wxEXPAND, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
}

wxCheckBox* QVRoleDialog::box(int id) const { return dynamic_cast<wxCheckBox*>(FindWindow(id)); }

void QVRoleDialog::CmOk(wxCommandEvent&) {
    std::string name = WxUiHost::fromWx(name_->GetValue()).substr(0, protocol::kRoleNameLength);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) {
        infoBox("You must specify a name for this role");
        return;
    }
    // The name also names the role's listing list.
    if (!isUsableName(name)) {
        infoBox("A role name cannot hold \"/\", \"\\\", \":\" or \"..\"");
        return;
    }
    role_.name = name;
    for (const RightBox& b : kBoxes) rightOf(role_, b) = box(b.id)->GetValue() ? 1 : 0;
    if (allowed_->GetCount() > 0) {
        std::vector<std::string> list;
        for (unsigned i = 0; i < allowed_->GetCount(); ++i) list.push_back(WxUiHost::fromWx(allowed_->GetString(i)));
        writeRoleList(role_.name, list);
    }
    EndModal(wxID_OK);
}

void QVRoleDialog::EvEnterCreate(wxCommandEvent&) {
    if (box(IDC_ENTER_CREATE)->GetValue()) box(IDC_ENTER_EDIT)->SetValue(true);
}

void QVRoleDialog::EvListingsCreate(wxCommandEvent&) {
    if (box(IDC_LISTINGS_CREATE)->GetValue()) box(IDC_LISTINGS_EDIT)->SetValue(true);
}

void QVRoleDialog::move(wxListBox* to, wxListBox* from) {
    wxArrayInt selected;
    from->GetSelections(selected);
    for (size_t k = selected.size(); k-- > 0;) {
        const unsigned i = static_cast<unsigned>(selected[k]);
        to->Append(from->GetString(i));
        from->Delete(i);
    }
}

void QVRoleDialog::markAll(wxListBox* list) {
    wxArrayInt selected;
    list->GetSelections(selected);
    const bool select = selected.empty();
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        if (select) list->SetSelection(static_cast<int>(i));
        else list->Deselect(static_cast<int>(i));
    }
}

void QVRoleDialog::CmHelp(wxCommandEvent&) { showHelpTopic(2006); }
