#pragma once
// "Create race": the RunSignUp race document (name, place, time zone, start, draft flag,
// address text and events) for a new race, or, in edit mode, starting from the saved race
// ("RunSignUpRace.txt"). OK checks the fields and fills the document; Cancel leaves it empty.

#include <json/json.h>
#include <wx/wx.h>

class wxDatePickerCtrl;
class wxTimePickerCtrl;
class wxComboBox;

class CreateRaceDialog : public wxDialog {
public:
    CreateRaceDialog(wxWindow* parent, bool editMode, Json::Value& raceInfo);
    int Execute() { return ShowModal(); }

    wxTextCtrl* nameEdit() const { return name_; }
    wxTextCtrl* cityEdit() const { return city_; }
    wxTextCtrl* stateEdit() const { return state_; }
    wxListBox* events() const { return events_; }
    wxComboBox* timeZone() const { return zone_; }

private:
    void setUp();
    void CmOk(wxCommandEvent&);
    void CmAddEvent(wxCommandEvent&);
    void CmDeleteEvent(wxCommandEvent&);

    bool editMode_;
    Json::Value& raceInfo_;
    Json::Value savedEvents_;
    wxTextCtrl* name_;
    wxTextCtrl* city_;
    wxTextCtrl* state_;
    wxTextCtrl* zip_;
    wxTextCtrl* country_;
    wxTextCtrl* email_;
    wxComboBox* zone_;
    wxDatePickerCtrl* date_;
    wxTimePickerCtrl* time_;
    wxCheckBox* draft_;
    wxTextCtrl* url_;
    wxTextCtrl* eventField_;
    wxListBox* events_;
};
