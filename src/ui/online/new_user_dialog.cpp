/*
 * Edits a new user's profile held in a JSON record. One table, fields_, drives the form: the
 * constructor makes a labelled edit for each entry and fills it from the record, and edit() finds
 * an edit by its member name. CmOk reads the edits back, stops at the first required field that
 * fails with the dialog still open, and closes with wxID_OK once the checks pass.
 */
#include "ui/online/new_user_dialog.h"

#include "core/message_boxes.h"
#include "ui/base/wx_ui_host.h"

#include <cstring>

namespace {

// The longest text, in bytes, that CmOk takes from an edit; a value of 70 is cut to its first 62.
constexpr size_t kReadBack = 62;

}  // namespace

NewUserDialog::NewUserDialog(wxWindow* parent, Json::Value& userRecord)
    : wxDialog(parent, wxID_ANY, "New User Profile"), userRecord_(userRecord) {
    // The order of entries is the order of rows on the form. The two flags at the end are hidden,
    // then upper.
    fields_ = {{101, "First Name*", "first_name", false, false},
               {107, "Last Name*", "last_name", false, false},
               {109, "E-mail*", "login", false, false},
               {102, "Password*", "password", true, false},
               {125, "Repeat password*", "password2", true, false},
               {106, "Date of Birth (mm/dd/yyyy)", "dob", false, false},
               {1028, "Gender", "gender", false, true},
               {1029, "Phone", "phone", false, false},
               {1030, "Address", "address", false, false},
               {128, "City", "city", false, false},
               {108, "Region", "state", false, true},
               {103, "Postal code", "zip", false, true},
               {118, "Country (US or CA)", "country", false, true}};
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Enter user information. Note required fields (*)."), 0, wxALL, 8);
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    for (Field& f : fields_) {
        // The repetition has no member of its own in the record. Filling it from password makes
        // both edits agree when a remembered password is left unchanged.
        const char* from = std::strcmp(f.member, "password2") == 0 ? "password" : f.member;
        // The object test comes first because a lookup by name is not valid on other kinds of JSON
        // value, such as an array. A missing or non-string member gives an empty edit.
        const Json::Value& v = userRecord_.isObject() ? userRecord_[from] : Json::Value::nullSingleton();
        grid->Add(new wxStaticText(this, wxID_ANY, f.label), 0, wxALIGN_CENTER_VERTICAL);
        // f must be a reference, or the pointer would be lost with the copy and edit() would
        // return null.
        f.edit = new wxTextCtrl(this, f.id, v.isString() ? WxUiHost::toWx(v.asString()) : wxString(), wxDefaultPosition,
                                wxSize(240, -1), f.hidden ? wxTE_PASSWORD : 0);
        if (f.upper) f.edit->ForceUpper();
        grid->Add(f.edit, 1, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "* Required field"), 0, wxALL, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 6);
    SetSizerAndFit(top);
    CentreOnParent();
    // CmOk does not skip the event, so the dialog's default OK handling never closes the form
    // before the checks pass.
    Bind(wxEVT_BUTTON, &NewUserDialog::CmOk, this, wxID_OK);
}

// Gives null for an unknown name. CmOk uses the result unchecked, so a member renamed in fields_
// must be renamed there too.
wxTextCtrl* NewUserDialog::edit(const char* memberName) const {
    for (const Field& f : fields_)
        if (std::strcmp(f.member, memberName) == 0) return f.edit;
    return nullptr;
}

void NewUserDialog::CmOk(wxCommandEvent&) {
    auto text = [this](const char* name) {
        std::string value = WxUiHost::fromWx(edit(name)->GetValue());
        if (value.size() > kReadBack) value.resize(kReadBack);
        return value;
    };
    const std::string first = text("first_name");
    if (first.empty()) {
        infoBox("First Name is required");
        return;
    }
    userRecord_["first_name"] = first;
    const std::string last = text("last_name");
    if (last.empty()) {
        infoBox("Last Name is required");
        return;
    }
    userRecord_["last_name"] = last;
    const std::string mail = text("login");
    if (mail.empty()) {
        infoBox("Email is required");
        return;
    }
    if (mail.find('@') == std::string::npos) {
        infoBox("Not a valid e-mail address");
        return;
    }
    userRecord_["login"] = mail;
    const std::string password = text("password");
    if (password.empty()) {
        infoBox("Password is required.");
        return;
    }
    // Agreement is tested before length, so two different short passwords get the message about
    // agreement. The repetition is only compared, never stored.
    if (password != text("password2")) {
        infoBox("Passwords do not agree.");
        return;
    }
    if (password.size() < 6) {
        infoBox("Password must be at least 6 characters.");
        return;
    }
    userRecord_["password"] = password;
    // These are optional and stored unchecked. A cleared edit stores an empty string over the
    // earlier value.
    for (const char* name : {"dob", "gender", "phone", "address", "city", "state", "zip", "country"})
        userRecord_[name] = text(name);
    EndModal(wxID_OK);
}
