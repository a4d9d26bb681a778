#pragma once
// "New User Profile": the account a timer opens on RunSignUp from the results service's
// "Sign up". Filled from the new-user record (what was typed the last time) and, on OK,
// checked field by field and written back into it; Cancel leaves the record as it was.

#include <json/json.h>
#include <wx/wx.h>

#include <vector>

class NewUserDialog : public wxDialog {
public:
    NewUserDialog(wxWindow* parent, Json::Value& userRecord);
    int Execute() { return ShowModal(); }
    // The edit of the record member ("first_name"...); "password2" the repetition.
    wxTextCtrl* edit(const char* memberName) const;

private:
    void CmOk(wxCommandEvent&);

    struct Field {
        int id;
        const char* label;
        const char* member;
        bool hidden;  // a password
        bool upper;   // typed in capitals
        wxTextCtrl* edit = nullptr;
    };
    Json::Value& userRecord_;
    std::vector<Field> fields_;
};
