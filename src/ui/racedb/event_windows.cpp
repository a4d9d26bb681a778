/*
 * Builds two modal dialogs as wxWidgets controls over separate models: one edits a single event,
 * the other a list of events. Each constructor first calls the model's SetupWindow, then creates
 * the controls; pull later copies what the user left in them back to the model. The single-event
 * window takes its starting values while its controls are being made, whereas the list window is
 * filled by push. The list model opens the single-event dialog through its editEvent callback, so
 * that dialog nests inside the list's own modal run.
 */
#include "ui/racedb/event_windows.h"

namespace {

// Ties a control id to the model string it edits and the most characters it accepts. The
// constructor and pull read the same rows, so a box can't be loaded from one member and stored
// into another. The unnamed namespace matters: the field dialogs have a different struct of this
// name.
struct TextControl {
    int id;
    std::string EventControls::*member;
    int limit;
};

// A row alone shows nothing: the constructor must also call edit with its id to place the box.
// With a limit of 7, typing stops after "1234567".
const TextControl kTexts[] = {
    {EventDialog::IDC_NAME, &EventControls::name, 23},
    {EventDialog::IDC_MAX_FINISHERS, &EventControls::maxFinishers, 15},
    {EventDialog::IDC_DISTANCE, &EventControls::distance, 15},
    {EventDialog::IDC_ROUND, &EventControls::round, 7},
    {EventDialog::IDC_MAT_1, &EventControls::mat1, 7},
    {EventDialog::IDC_MAT_2, &EventControls::mat2, 7},
    {EventDialog::IDC_GROUP_ID, &EventControls::groupId, 7},
    {EventDialog::IDC_BOX, &EventControls::box, 7},
    {EventDialog::IDC_EAR, &EventControls::ear, 15},
    {EventDialog::IDC_TIME_1, &EventControls::time1, 23},
    {EventDialog::IDC_TIME_2, &EventControls::time2, 23},
    {EventDialog::IDC_LAP_DIFFERENCE, &EventControls::lapDifference, 7},
};

// The same pairing for a bool member; text is the caption beside the box.
struct CheckControl {
    int id;
    bool EventControls::*member;
    const char* text;
};

const CheckControl kChecks[] = {
    {EventDialog::IDC_SELECT, &EventControls::select, "Select Event"},
    {EventDialog::IDC_LAPS, &EventControls::laps, "Lap event"},
    {EventDialog::IDC_PRE_NONE, &EventControls::preEventNone, "there is no pre-event time."},
    {EventDialog::IDC_PRE_EARLIER, &EventControls::preEventEarlier, "earlier than pre-event time."},
    {EventDialog::IDC_PRE_LATER, &EventControls::preEventLater, "later than pre-event time."},
};

// The position in this array is the value kept in EventControls::type, so Start is 1 and Finish is
// 3. Reordering the ids would change what a stored number means.
const int kTypeIds[] = {EventDialog::IDC_TYPE_DEFAULT, EventDialog::IDC_TYPE_START, EventDialog::IDC_TYPE_SPLIT,
                        EventDialog::IDC_TYPE_FINISH};
// Matched to kTypeIds by index; both must change together.
const char* const kTypeTexts[] = {"Default", "Start (last)", "Split (first)", "Finish (first)"};
// Units 1 to 3.
const int kUnitIds[] = {EventDialog::IDC_METERS, EventDialog::IDC_KILOMETERS, EventDialog::IDC_MILES};
// Matched to kUnitIds by index. The stored unit is the index plus one, so Kilometers, at index 1,
// is stored as 2.
const char* const kUnitTexts[] = {"Meters", "Kilometers", "Miles"};

}  // namespace

EventDialogWindow::EventDialogWindow(wxWindow* parent, EventDialog& model)
    : ModelDialog(parent, "Edit Event", model), model_(model) {
    // Must come before the controls are made, since they copy their starting values straight from
    // model_.controls.
    model_.SetupWindow();
    const EventControls& c = model_.controls;
    // Adds an optional label, then looks the id up in kTexts to make the box. An id without a row
    // gets its label but no box.
    auto edit = [this](int id, wxSizer* sizer, const char* label) {
        if (label) sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxTOP, 4);
        for (const TextControl& t : kTexts)
            if (t.id == id) {
                auto* e = new wxTextCtrl(this, id, wxText(model_.controls.*t.member));
                // Set after the initial text, so it bounds what the user types and doesn't shorten
                // a value already loaded.
                e->SetMaxLength(static_cast<unsigned long>(t.limit));
                sizer->Add(e, 0, wxEXPAND);
            }
    };
    // Looks the caption and member up in kChecks; an id without a row adds nothing.
    auto check = [this](int id, wxSizer* sizer) {
        for (const CheckControl& k : kChecks)
            if (k.id == id) {
                auto* box = new wxCheckBox(this, id, k.text);
                box->SetValue(model_.controls.*k.member);
                sizer->Add(box, 0, wxTOP, 4);
            }
    };

    auto* left = new wxBoxSizer(wxVERTICAL);
    edit(EventDialog::IDC_NAME, left, "Name of event");
    check(EventDialog::IDC_SELECT, left);
    check(EventDialog::IDC_LAPS, left);
    edit(EventDialog::IDC_MAX_FINISHERS, left, "Max number of finishers");
    edit(EventDialog::IDC_DISTANCE, left, "Distance");
    for (int i = 0; i < 3; ++i) {
        // wxRB_GROUP on the first button starts a group and the next two join it, so choosing one
        // clears the others.
        auto* unit = new wxRadioButton(this, kUnitIds[i], kUnitTexts[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        // A distanceType of 2 selects i == 1, Kilometers.
        unit->SetValue(c.distanceType == i + 1);
        left->Add(unit, 0, wxTOP, 2);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = button(DialogModel::kOk, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 4);
    buttons->Add(button(DialogModel::kCancel, "Cancel"), 0, wxRIGHT, 4);
    buttons->Add(button(DialogModel::kHelp, "Help"), 0);
    left->Add(buttons, 0, wxTOP, 10);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(new wxStaticText(this, wxID_ANY, "THIS SECTION FOR CHIP/TAG RACES"), 0, wxBOTTOM, 4);
    for (int i = 0; i < 4; ++i) {
        // Starts a second group, so a type and a unit can be chosen independently.
        auto* type = new wxRadioButton(this, kTypeIds[i], kTypeTexts[i], wxDefaultPosition, wxDefaultSize,
                                       i == 0 ? wxRB_GROUP : 0);
        // Types count from 0, unlike the units, so there is no offset here.
        type->SetValue(c.type == i);
        middle->Add(type, 0, wxTOP, 2);
    }
    edit(EventDialog::IDC_ROUND, middle, "Round or Pass");
    edit(EventDialog::IDC_MAT_1, middle, "Mat (CC) or Gator (CT) or Box (WT Active)");
    edit(EventDialog::IDC_MAT_2, middle, "to");
    edit(EventDialog::IDC_GROUP_ID, middle, "MyLaps GroupID");
    edit(EventDialog::IDC_BOX, middle, "Box (WT Passive) (character)");
    edit(EventDialog::IDC_EAR, middle, "Ear (number)");
    edit(EventDialog::IDC_TIME_1, middle, "Times (hh:mm:ss)");
    edit(EventDialog::IDC_TIME_2, middle, "to");
    edit(EventDialog::IDC_LAP_DIFFERENCE, middle, "Lap difference (sec)");

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "Pre Event"), 0);
    wxArrayString items;
    for (const std::string& item : c.preEventItems) items.Add(wxText(item));
    // The style isn't read-only, so the user may type a text that isn't among the items.
    auto* pre =
        new wxComboBox(this, EventDialog::IDC_PRE_EVENT, wxText(c.preEvent), wxDefaultPosition, wxDefaultSize, items);
    right->Add(pre, 0, wxEXPAND);
    right->Add(new wxStaticText(this, wxID_ANY, "Discard time if"), 0, wxTOP, 8);
    check(EventDialog::IDC_PRE_NONE, right);
    right->Add(new wxStaticText(this, wxID_ANY, "Discard times that are:"), 0, wxTOP, 8);
    check(EventDialog::IDC_PRE_EARLIER, right);
    check(EventDialog::IDC_PRE_LATER, right);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL | wxEXPAND, 8);
    top->Add(middle, 1, wxALL | wxEXPAND, 8);
    top->Add(right, 1, wxALL | wxEXPAND, 8);
    // Fits the window to its contents, so the three columns must be complete by now.
    SetSizerAndFit(top);
    bindTable();
    // Relies on the name's row in kTexts: without it no box would exist and FindWindow would
    // return null.
    FindWindow(EventDialog::IDC_NAME)->SetFocus();
}

// Text and check boxes that can't be found are skipped and their members keep their values. The
// radio buttons and the combo box are used unchecked, so those must exist.
void EventDialogWindow::pull() {
    EventControls& c = model_.controls;
    for (const TextControl& t : kTexts)
        if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(t.id))) c.*t.member = engineText(e->GetValue());
    for (const CheckControl& k : kChecks)
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(k.id))) c.*k.member = box->GetValue();
    // Stays -1 when no type button is selected; otherwise the loop stores the selected index.
    c.type = -1;
    for (int i = 0; i < 4; ++i)
        if (static_cast<wxRadioButton*>(FindWindow(kTypeIds[i]))->GetValue()) c.type = i;
    // Again -1 stands for no selection, and the index is shifted back to units 1 to 3.
    c.distanceType = -1;
    for (int i = 0; i < 3; ++i)
        if (static_cast<wxRadioButton*>(FindWindow(kUnitIds[i]))->GetValue()) c.distanceType = i + 1;
    // Takes the combo box's text, not its index, so a typed entry is kept as well.
    c.preEvent = engineText(static_cast<wxComboBox*>(FindWindow(EventDialog::IDC_PRE_EVENT))->GetValue());
}

EventsTableWindow::EventsTableWindow(wxWindow* parent, EventsTableDialog& model)
    : ModelDialog(parent, "Edit Events", model), model_(model) {
    model_.SetupWindow();
    list_ = new wxListBox(this, EventsTableDialog::IDC_LIST, wxDefaultPosition, wxSize(200, 280));
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Events"), 0);
    left->Add(list_, 1, wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    // The order here is the order of the buttons from top to bottom.
    const std::pair<int, const char*> buttons[] = {
        {EventsTableDialog::IDC_EDIT, "Edit"},
        {EventsTableDialog::IDC_ADD, "Add"},
        {EventsTableDialog::IDC_MOVE_UP, "Move Up"},
        {EventsTableDialog::IDC_MOVE_DOWN, "Move Down"},
        {EventsTableDialog::IDC_DELETE, "Delete"},
        {EventsTableDialog::IDC_CUT, "Cut"},
        {EventsTableDialog::IDC_PASTE, "Paste"},
        {DialogModel::kHelp, "Help"},
        {DialogModel::kCancel, "Cancel"},
        {DialogModel::kOk, "OK"},
    };
    for (auto [id, text] : buttons) right->Add(button(id, text), 0, wxBOTTOM | wxEXPAND, 4);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL | wxEXPAND, 8);
    top->Add(right, 0, wxALL, 8);
    SetSizerAndFit(top);
    // The Edit Event dialogs of this list are windows too.
    model_.editEvent = [this](EventDraft& draft, std::vector<EventDraft*> list) {
        // The window refers to the dialog model, so the model is declared first and destroyed
        // last. The callback captures this window, so it may be called only while the window
        // exists.
        EventDialog dialog(draft, std::move(list));
        EventDialogWindow window(this, dialog);
        return window.ShowModal() == DialogModel::kOk;
    };
    bindTable();
    bindDoubleClick(EventsTableDialog::IDC_LIST, EventsTableDialog::kListDoubleClick);
    // Needs list_ and the lines SetupWindow prepared; until now the list box is empty.
    push();
    list_->SetFocus();
}

// The model uses -1 for no selection.
void EventsTableWindow::pull() { model_.selection = list_->GetSelection() == wxNOT_FOUND ? -1 : list_->GetSelection(); }

// Rebuilds the whole list from the model. Clearing also drops the highlight, so the selection is
// put back afterwards, and the model's value must be current before this runs.
void EventsTableWindow::push() {
    list_->Clear();
    for (const std::string& line : model_.lines) list_->Append(wxText(line));
    // With three lines, selections 0 to 2 are highlighted; -1 or 3 leaves the list without one.
    if (model_.selection >= 0 && model_.selection < static_cast<int>(list_->GetCount()))
        list_->SetSelection(model_.selection);
}

// The model is declared before the window so that it outlives the window's reference to it. Any
// way of closing other than OK gives false.
bool runEventsTable(wxWindow* parent) {
    EventsTableDialog model;
    EventsTableWindow window(parent, model);
    return window.ShowModal() == DialogModel::kOk;
}
