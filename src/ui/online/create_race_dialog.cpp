#include "ui/online/create_race_dialog.h"

#include "core/dictionary.h"
#include "core/json_files.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "ui/base/wx_ui_host.h"
#include "racedb/race_files.h"

#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/timectrl.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr size_t kReadBack = 62;

struct Zone {
    const char* entry;
    const char* zone;
};
constexpr Zone kZones[] = {
    {"Halifax", "America/Halifax"},         {"New_York", "America/New_York"}, {"Chicago", "America/Chicago"},
    {"Denver", "America/Denver"},           {"Los_Angeles", "America/Los_Angeles"},
    {"Alaska", "America/Anchorage"},        {"Hawaii", "Pacific/Honolulu"},
};
constexpr int kNewYork = 1;

std::string textOf(const wxTextCtrl* edit) {
    std::string text = WxUiHost::fromWx(edit->GetValue());
    if (text.size() > kReadBack) text.resize(kReadBack);
    return text;
}

std::string member(const Json::Value& object, const char* name) {
    return object.isObject() && object[name].isString() ? object[name].asString() : std::string();
}

// The race date of entries.ini by its DATE FORMAT; false when it does not read.
bool raceDate(int& year, int& month, int& day) {
    const std::string& text = Settings.raceDate;
    if (text.empty()) return false;
    int a = 0, b = 0, c = 0;
    const int format = Settings.dateFormat;
    const bool read = format == 4 ? std::sscanf(text.c_str(), "%d-%d-%d", &a, &b, &c) == 3
                                  : std::sscanf(text.c_str(), "%d/%d/%d", &a, &b, &c) == 3;
    if (!read) return false;
    if (format == 1 || format == 5) year = c, month = a, day = b;
    else if (format == 3 || format == 7 || format == 4) year = a, month = b, day = c;
    else year = c, month = b, day = a;
    if (year < 100) {
        const int thisYear = wxDateTime::Now().GetYear() % 100;
        year += year > thisYear ? 1900 : 2000;
    }
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

CreateRaceDialog::CreateRaceDialog(wxWindow* parent, bool editMode, Json::Value& raceInfo)
    : wxDialog(parent, wxID_ANY, "Create race", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      editMode_(editMode),
      raceInfo_(raceInfo) {
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    auto add = [&](const char* label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    auto edit = [&](int id, const char* label) {
        auto* e = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(260, -1));
        add(label, e);
        return e;
    };
    name_ = edit(1014, "Race name*");
    city_ = edit(109, "Race city*");
    state_ = edit(101, "State*");
    state_->ForceUpper();
    zip_ = edit(107, "ZIP");
    country_ = edit(118, "Country code");
    email_ = edit(128, "E-mail address");
    wxArrayString zones;
    for (const Zone& z : kZones) zones.Add(z.entry);
    zone_ = new wxComboBox(this, 1021, "", wxDefaultPosition, wxDefaultSize, zones, wxCB_DROPDOWN);
    add("Time zone", zone_);
    date_ = new wxDatePickerCtrl(this, 1024);
    add("Race date*", date_);
    time_ = new wxTimePickerCtrl(this, 1025);
    add("Starting time*", time_);
    draft_ = new wxCheckBox(this, 1022, "Draft race");
    add("", draft_);
    url_ = edit(106, "Race URL (example: \"TheWonderfulRace\")");
    eventField_ = edit(102, "Event Name Field");
    eventField_->SetEditable(false);
    grid->AddGrowableCol(1);

    auto* eventsBox = new wxStaticBoxSizer(wxVERTICAL, this, "Events");
    events_ = new wxListBox(this, 1032, wxDefaultPosition, wxSize(260, 100));
    eventsBox->Add(events_, 1, wxEXPAND | wxALL, 4);
    auto* eventButtons = new wxBoxSizer(wxHORIZONTAL);
    eventButtons->Add(new wxButton(this, 103, "Add"), 0, wxALL, 4);
    eventButtons->Add(new wxButton(this, 104, "Delete"), 0, wxALL, 4);
    eventsBox->Add(eventButtons, 0, wxALIGN_CENTER);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL | wxEXPAND, 10);
    top->Add(eventsBox, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 6);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_BUTTON, &CreateRaceDialog::CmOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CreateRaceDialog::CmAddEvent, this, 103);
    Bind(wxEVT_BUTTON, &CreateRaceDialog::CmDeleteEvent, this, 104);
    setUp();
}

void CreateRaceDialog::setUp() {
    raceInfo_ = Json::Value(Json::objectValue);
    zone_->SetSelection(kNewYork);
    if (!editMode_) {
        int year = 0, month = 0, day = 0;
        if (raceDate(year, month, day)) {
            const wxDateTime start(static_cast<wxDateTime::wxDateTime_t>(day),
                                   static_cast<wxDateTime::Month>(month - 1), year, 8, 0, 0);
            if (start.IsValid()) {
                date_->SetValue(start);
                time_->SetValue(start);
            }
        }
        name_->SetValue(WxUiHost::toWx(Settings.raceName));
        country_->SetValue("US");
    } else {
        const Json::Value file = readRaceJson("RunSignUpRace.txt");
        const Json::Value& race = file.isObject() ? file["race"] : Json::Value::nullSingleton();
        if (!race.isObject()) {
            infoBox("Problem reading RunSignUpRace.txt information");
            return;
        }
        const Json::Value& address = race["address"];
        city_->SetValue(WxUiHost::toWx(member(address, "city")));
        state_->SetValue(WxUiHost::toWx(member(address, "state")));
        zip_->SetValue(WxUiHost::toWx(member(address, "zipcode")));
        country_->SetValue(WxUiHost::toWx(member(address, "country_code")));
        draft_->SetValue(member(race, "is_draft_race") == "T");
        name_->SetValue(WxUiHost::toWx(member(race, "name")));
        url_->SetValue(WxUiHost::toWx(member(race, "url_string")));
        if (const std::string zone = member(race, "timezone"); !zone.empty()) {
            int found = wxNOT_FOUND;
            for (int i = 0; i < static_cast<int>(std::size(kZones)); ++i)
                if (zone == kZones[i].zone) found = i;
            if (found != wxNOT_FOUND) zone_->SetSelection(found);
            else zone_->SetValue(WxUiHost::toWx(zone.substr(zone.find('/') + 1)));
        }
        savedEvents_ = race["events"];
        const int thisYear = wxDateTime::Now().GetYear();
        for (const Json::Value& event : savedEvents_) {
            int month = 0, day = 0, year = 0, hour = 0, minute = 0;
            if (std::sscanf(member(event, "start_time").c_str(), "%d/%d/%d %d:%d", &month, &day, &year, &hour,
                            &minute) != 5 ||
                year != thisYear || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
                minute < 0 || minute > 59)
                continue;
            events_->Append(WxUiHost::toWx(member(event, "name")));
            const wxDateTime start(static_cast<wxDateTime::wxDateTime_t>(day),
                                   static_cast<wxDateTime::Month>(month - 1), year,
                                   static_cast<wxDateTime::wxDateTime_t>(hour),
                                   static_cast<wxDateTime::wxDateTime_t>(minute), 0);
            if (start.IsValid()) {
                date_->SetValue(start);
                time_->SetValue(start);
            }
        }
    }
    std::string login;
    if (openRegKey()) {
        readRegString("RunSignUp login", login);
        closeRegKey();
    }
    email_->SetValue(WxUiHost::toWx(login));
    Dictionary mapping(raceFiles().openForReading("RunSignUp_fields_mapping.ini"));
    int index = 0;
    if (const std::optional<std::string> field = mapping.getNext("event_name", index); field && !field->empty())
        eventField_->SetValue(WxUiHost::toWx(*field));
}

void CreateRaceDialog::CmAddEvent(wxCommandEvent&) {
    const int at = events_->GetSelection();
    std::optional<std::string> name = ui::uiHost().inputLine("Create race", "Enter Name of new event.", "", 44);
    if (!name) return;
    if (name->size() > 44) name->resize(44);
    if (at == wxNOT_FOUND) events_->Append(WxUiHost::toWx(*name));
    else events_->Insert(WxUiHost::toWx(*name), static_cast<unsigned>(at));
}

void CreateRaceDialog::CmDeleteEvent(wxCommandEvent&) {
    if (const int at = events_->GetSelection(); at != wxNOT_FOUND) events_->Delete(static_cast<unsigned>(at));
}

void CreateRaceDialog::CmOk(wxCommandEvent&) {
    auto required = [](const char* label) { infoBox("\"%s\" is a required field.", label); };
    Json::Value info(Json::objectValue);
    info["name"] = textOf(name_);
    if (info["name"].asString().empty()) return required("Race name");
    info["draft_race"] = draft_->GetValue() ? "T" : "F";
    info["url_string"] = textOf(url_);
    const int zone = zone_->GetSelection();
    info["timezone"] = kZones[zone >= 0 && zone < static_cast<int>(std::size(kZones)) ? zone : kNewYork].zone;
    Json::Value address(Json::objectValue);
    address["city"] = textOf(city_);
    if (address["city"].asString().empty()) return required("Race city");
    address["state"] = textOf(state_);
    if (address["state"].asString().empty()) return required("State");
    address["country_code"] = textOf(country_);
    if (address["country_code"].asString().empty()) return required("Country Code");
    address["zipcode"] = textOf(zip_);
    info["address"] = address;
    info["contact_email"] = textOf(email_);
    const wxDateTime day = date_->GetValue();
    const wxDateTime clock = time_->GetValue();
    char start[64];
    std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d", day.GetYear(), day.GetMonth() + 1,
                  day.GetDay(), clock.GetHour(), clock.GetMinute(), clock.GetSecond());
    Json::Value events(Json::arrayValue);
    for (unsigned i = 0; i < events_->GetCount(); ++i) {
        std::string name = WxUiHost::fromWx(events_->GetString(i));
        if (name.size() > 63) name.resize(63);
        Json::Value event(Json::objectValue);
        event["name"] = name;
        const Json::Value* saved = nullptr;
        if (editMode_)
            for (const Json::Value& s : savedEvents_)
                if (!saved && member(s, "name") == name) saved = &s;
        if (saved && saved->isObject()) {
            event["event_id"] = (*saved)["event_id"];
            event["event_type"] = (*saved)["event_type"];
            event["distance"] = (*saved)["distance"];
        } else {
            event["event_type"] = "running_race";
        }
        event["start_time"] = start;
        events.append(event);
    }
    if (events.empty()) {
        infoBox("You must have at least one event");
        return;
    }
    info["events"] = events;
    raceInfo_ = info;
    if (const std::string path = raceFiles().pathForWriting("raceInfo.txt"); !path.empty())
        (void)(writeJson(path, raceInfo_) && raceFiles().save("raceInfo.txt"));
    EndModal(wxID_OK);
}
