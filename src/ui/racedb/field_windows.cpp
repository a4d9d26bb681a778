/*
 * Builds the modal dialogs for a field's properties and for its Alt-Keys text, each over a model
 * that outlives its window. The properties window creates empty controls, fills them with push and
 * reads them back with pull, so both directions share the same tables. The Alt-Keys window loads
 * its one box directly from the model's text, and its model writes that text out when OK is
 * handled. Multi-line text changes its line endings on the way in and out.
 */
#include "ui/racedb/field_windows.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "racedb/alt_keys.h"

namespace {

// One row drives the creation, loading and reading back of a text box, so a new row needs no
// further code in this window.
struct TextControl {
    int id;
    std::string FieldInfoControls::*member;
    size_t limit;  // 0: none
    const char* label;
    bool layout;  // read-only in live mode
};

// Rows appear in this order, label on the left and box on the right. Only the maximum and minimum
// values stay editable when the layout is read-only.
const TextControl kTexts[] = {
    {FieldInfo::IDC_FIELD_NAME, &FieldInfoControls::name, FieldInfo::kNameLimit, "Field Name", true},
    {FieldInfo::IDC_FIELD_LENGTH, &FieldInfoControls::length, FieldInfo::kNumberLimit, "Field Length", true},
    {FieldInfo::IDC_SEARCH_LENGTH, &FieldInfoControls::searchLength, FieldInfo::kNumberLimit, "Search length", true},
    {FieldInfo::IDC_MAXIMUM, &FieldInfoControls::maxValue, FieldInfo::kNumberLimit, "Maximum value", false},
    {FieldInfo::IDC_MINIMUM, &FieldInfoControls::minValue, FieldInfo::kNumberLimit, "Minimum value", false},
    {FieldInfo::IDC_TEMPLATE, &FieldInfoControls::templateText, FieldInfo::kTemplateLimit, "Template", true},
};

struct CheckControl {
    int id;
    bool FieldInfoControls::*member;
    const char* text;
};

// The order fills a two-column grid from left to right: Search field and Unique field share the
// first row, and Time Field, the thirteenth, stands alone in the last.
const CheckControl kChecks[] = {
    {FieldInfo::IDC_SEARCH_FIELD, &FieldInfoControls::searchField, "Search field"},
    {FieldInfo::IDC_UNIQUE_FIELD, &FieldInfoControls::uniqueField, "Unique field"},
    {FieldInfo::IDC_DIGIT_ONLY, &FieldInfoControls::digitOnly, "Digit only"},
    {FieldInfo::IDC_ALPHABETIC_ONLY, &FieldInfoControls::alphabeticOnly, "Alphabetic only"},
    {FieldInfo::IDC_RIGHT_JUSTIFIED, &FieldInfoControls::rightJustified, "Right justified"},
    {FieldInfo::IDC_REQUIRED, &FieldInfoControls::requiredInput, "Required input"},
    {FieldInfo::IDC_NUMBER, &FieldInfoControls::mustBeNumber, "Must be a number"},
    {FieldInfo::IDC_PROTECTED, &FieldInfoControls::protectedField, "Protected"},
    {FieldInfo::IDC_DATABASE_SEARCH, &FieldInfoControls::databaseSearch, "Database search"},
    {FieldInfo::IDC_DATABASE_VIEW, &FieldInfoControls::databaseView, "Database view"},
    {FieldInfo::IDC_DATE_FIELD, &FieldInfoControls::dateField, "Date field"},
    {FieldInfo::IDC_TYPE_AHEAD, &FieldInfoControls::typeAhead, "Type ahead"},
    {FieldInfo::IDC_TIME_FIELD, &FieldInfoControls::timeField, "Time Field"},
};

// The position is the value of caseRule: 0 is None and 3 is Proper. kCaseTexts follows the same
// order.
const int kCaseIds[] = {FieldInfo::IDC_CASE_NONE, FieldInfo::IDC_CASE_UPPER, FieldInfo::IDC_CASE_LOWER,
                        FieldInfo::IDC_CASE_PROPER};
const char* const kCaseTexts[] = {"None", "Upper", "Lower", "Proper"};

// Lines of a multi-line edit end in LF; the engine's in CR LF.
wxString editLines(const std::string& text) {
    wxString shown = wxText(text);
    shown.Replace("\r\n", "\n");
    return shown;
}

// The reverse of editLines, used when a multi-line box is read back.
std::string engineLines(const wxString& shown) {
    wxString text = shown;
    // Reduces existing CR LF pairs to LF first. Otherwise the next replacement would turn "a\r\nb"
    // into "a\r\r\nb"; this way both "a\nb" and "a\r\nb" end as "a\r\nb".
    text.Replace("\r\n", "\n");
    text.Replace("\n", "\r\n");
    return engineText(text);
}

}  // namespace

FieldInfoWindow::FieldInfoWindow(wxWindow* parent, FieldInfo& model)
    : ModelDialog(parent, "Field Properties", model), model_(model) {
    // Runs first because layoutReadOnly is read while the boxes are made and push needs the other
    // values.
    model_.SetupWindow();
    auto* texts = new wxFlexGridSizer(2, 4, 8);
    // Only the column of boxes takes up extra width; the labels keep theirs.
    texts->AddGrowableCol(1);
    for (const TextControl& t : kTexts) {
        texts->Add(new wxStaticText(this, wxID_ANY, t.label), 0, wxALIGN_CENTER_VERTICAL);
        auto* edit = new wxTextCtrl(this, t.id);
        if (t.limit) edit->SetMaxLength(static_cast<unsigned long>(t.limit));
        // Both conditions must hold to lock a box: with layoutReadOnly set, Field Name is locked
        // but Maximum value isn't. A locked box is still filled by push and read by pull.
        edit->SetEditable(!(t.layout && model_.controls.layoutReadOnly));
        texts->Add(edit, 1, wxEXPAND);
    }
    auto* checks = new wxGridSizer(2, 2, 8);
    for (const CheckControl& k : kChecks) checks->Add(new wxCheckBox(this, k.id, k.text));
    auto* cases = new wxStaticBoxSizer(wxHORIZONTAL, this, "Text format (case)");
    // The buttons are children of the static box, not of the dialog itself. FindWindow searches
    // nested children too, so pull and push still find them by id.
    for (int i = 0; i < 4; ++i)
        cases->Add(new wxRadioButton(cases->GetStaticBox(), kCaseIds[i], kCaseTexts[i], wxDefaultPosition,
                                     wxDefaultSize, i == 0 ? wxRB_GROUP : 0),
                   0, wxALL, 4);
    auto* allowed =
        new wxTextCtrl(this, FieldInfo::IDC_ALLOWED_VALUES, "", wxDefaultPosition, wxSize(-1, 90), wxTE_MULTILINE);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = button(DialogModel::kOk, "Ok");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(button(DialogModel::kCancel, "Cancel"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(texts, 0, wxALL | wxEXPAND, 8);
    top->Add(checks, 0, wxALL | wxEXPAND, 8);
    top->Add(cases, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 127, "Allowed values"), 0, wxLEFT, 8);
    top->Add(allowed, 0, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    // Needs all the controls in place, because push uses what FindWindow returns without a null
    // check.
    push();
    bindTable();
    FindWindow(FieldInfo::IDC_FIELD_NAME)->SetFocus();
}

// Copies each control into the model, relying on the constructor having made them with the types
// cast to here.
void FieldInfoWindow::pull() {
    FieldInfoControls& c = model_.controls;
    for (const TextControl& t : kTexts)
        c.*t.member = engineText(static_cast<wxTextCtrl*>(FindWindow(t.id))->GetValue());
    for (const CheckControl& k : kChecks) c.*k.member = static_cast<wxCheckBox*>(FindWindow(k.id))->GetValue();
    // With no case button selected, caseRule keeps its former value; it isn't reset first.
    for (int i = 0; i < 4; ++i)
        if (static_cast<wxRadioButton*>(FindWindow(kCaseIds[i]))->GetValue()) c.caseRule = i;
    c.allowedValues = engineLines(static_cast<wxTextCtrl*>(FindWindow(FieldInfo::IDC_ALLOWED_VALUES))->GetValue());
}

void FieldInfoWindow::push() {
    const FieldInfoControls& c = model_.controls;
    // ChangeValue sets the text without sending a text event, so loading the model doesn't look
    // like typing.
    for (const TextControl& t : kTexts) static_cast<wxTextCtrl*>(FindWindow(t.id))->ChangeValue(wxText(c.*t.member));
    for (const CheckControl& k : kChecks) static_cast<wxCheckBox*>(FindWindow(k.id))->SetValue(c.*k.member);
    // Keeps the index within the four ids. For a value outside 0 to 3 the buttons are left as they
    // are.
    if (c.caseRule >= 0 && c.caseRule < 4)
        static_cast<wxRadioButton*>(FindWindow(kCaseIds[c.caseRule]))->SetValue(true);
    static_cast<wxTextCtrl*>(FindWindow(FieldInfo::IDC_ALLOWED_VALUES))->ChangeValue(editLines(c.allowedValues));
}

// Fetches the field's text at construction, so it is ready before the window makes its edit box.
AltKeysModel::AltKeysModel(RecordEngine& database, FieldDef& field)
    : text(altKeysText(field)), database_(database), field_(field) {}

// Handles only OK itself and links to the common dialog table for the rest. The table is static
// because a reference to it is returned, and it is built once for all instances.
const CommandTarget::Table& AltKeysModel::table() {
    static const Table t{{on(kOk, &AltKeysModel::CmOk)}, &DialogModel::dialogTable()};
    return t;
}

// Saves from text, so pull must have copied the edit box there beforehand. A failed save shows a
// warning, and the dialog then ends with kOk as after a successful one.
void AltKeysModel::CmOk() {
    if (!saveAltKeysOfField(database_, field_, text)) warningBox("Can't write the Alt-Keys file %s", kAltKeysFile);
    end(kOk);
}

AltKeysWindow::AltKeysWindow(wxWindow* parent, AltKeysModel& model)
    : ModelDialog(parent, "Alt-Keys", model), model_(model) {
    edit_ = new wxTextCtrl(this, 101, editLines(model_.text), wxDefaultPosition, wxSize(420, 240), wxTE_MULTILINE);
    // A fixed-width font keeps characters aligned in columns from line to line.
    edit_->SetFont(wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(button(DialogModel::kOk, "OK"), 0, wxALL, 4);
    buttons->Add(button(DialogModel::kCancel, "Cancel"), 0, wxALL, 4);
    buttons->Add(button(DialogModel::kHelp, "Help"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(edit_, 1, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    bindTable();
    edit_->SetFocus();
}

// Restores the CR LF endings that editLines removed for display.
void AltKeysWindow::pull() { model_.text = engineLines(edit_->GetValue()); }

// The model is declared first so it outlives the window that refers to it. The result is true only
// when the dialog ended with OK.
bool runFieldInfo(wxWindow* parent, FieldDef& field, bool designMode, RecordEngine* database) {
    FieldInfo model(field, designMode, database);
    FieldInfoWindow window(parent, model);
    return window.ShowModal() == DialogModel::kOk;
}

// Returns nothing to the caller, because saving and its warning are dealt with in CmOk while the
// dialog is still running.
void runAltKeys(wxWindow* parent, RecordEngine& database, FieldDef& field) {
    AltKeysModel model(database, field);
    AltKeysWindow window(parent, model);
    window.ShowModal();
}
