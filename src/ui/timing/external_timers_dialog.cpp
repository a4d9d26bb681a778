/*
 * Three modal dialogs turn typed text into timer state. The external timers dialog fills its rows
 * from the saved lines, and on OK it gathers them into the same structure and passes them to
 * applyTimerLines, whose result decides whether the dialog closes. The two clock dialogs share one
 * button layout and the helpers that start and stop the clock. Both set internalTimer, the tick
 * count at which the clock would have read 00:00:00, and stopping puts zero there.
 */
#include "ui/timing/external_timers_dialog.h"

#include "core/help.h"
#include "core/internal_clock.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kStopButton = 101;
constexpr int kPushButtonStop = 102;

wxArrayString choicesOf(const std::vector<std::string>& texts) {
    wxArrayString choices;
    for (const std::string& t : texts) choices.Add(WxUiHost::toWx(t));
    return choices;
}

// At least the width, and wide enough for its longest choice beside the drop-down button.
wxComboBox* comboBox(wxWindow* parent, const wxArrayString& choices, const std::string& text, int width, int limit) {
    auto* box = new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices,
                               wxCB_DROPDOWN | wxCB_SORT);
    // The best size depends on the choices, which the constructor has already put in. The -1
    // leaves the height to the toolkit.
    box->SetInitialSize(wxSize(std::max(width, box->GetBestSize().x), -1));
    // Set as text, not by index: the list is sorted, so positions need not match the order of the
    // choices, and the editable box also takes a text that is not among them.
    box->SetValue(WxUiHost::toWx(text));
    if (limit > 0) box->SetMaxLength(static_cast<unsigned long>(limit));
    return box;
}

// The first three characters of the box as a number.
int numberIn(const wxTextCtrl* box) { return std::atoi(WxUiHost::fromWx(box->GetValue()).substr(0, 3).c_str()); }

// The internal clock shows the time of day of the three boxes from now on.
void startClock(const wxTextCtrl* hour, const wxTextCtrl* minute, const wxTextCtrl* second) {
    // For 01:02:03 this is (1 * 60 + 2) * 60 + 3 = 3723 seconds, so internalTimer lies 3,723,000
    // ms before the current tick, and a later tick count minus internalTimer gives the time of
    // day. An empty box counts as 0.
    const int64_t seconds = (static_cast<int64_t>(numberIn(hour)) * 60 + numberIn(minute)) * 60 + numberIn(second);
    internalTimer = tickCountMs() - seconds * 1000;
}

// The race clock pane shows no time of a stopped timer.
void stopClock() {
    internalTimer = 0;
    ui::uiHost().setPaneText(ui::StatusPane::Clock, "");
    ui::uiHost().setPaneText(ui::StatusPane::Timer, "");
}

// Hour, Minute and Second boxes showing "00".
wxTextCtrl* timeBox(wxWindow* parent, wxFlexGridSizer* grid, const char* label, const wxString& text = "00") {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* box = new wxTextCtrl(parent, wxID_ANY, text, wxDefaultPosition, wxSize(60, -1));
    box->SetMaxLength(7);
    box->SetName(label);
    grid->Add(box);
    return box;
}

}  // namespace

// Builds controls only for the first timerLineCount() entries of rows_. The others keep the null
// pointers of their initialization, so code that walks the whole array has to test them.
ExternalTimersDialog::ExternalTimersDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "External Timers") {
    const ExternalTimerLines lines = savedTimerLines();
    const wxArrayString devices = choicesOf(timerDeviceChoices());
    const wxArrayString events = choicesOf(timerEventChoices());
    const wxArrayString bauds = choicesOf(timerBaudChoices());
    const wxArrayString startStop = choicesOf({"Start", "Stop"});
    // Eight columns, filled from left to right: the row number and seven controls. The headings,
    // and the order in which the loop adds its controls, must stay in step with this count.
    auto* grid = new wxFlexGridSizer(8, 4, 6);
    for (const char* heading : {"", "Device", "Port", "Event", "Baud", "Start/Stop", "TCP", "Adjust Day"})
        grid->Add(new wxStaticText(this, wxID_ANY, heading));
    for (int i = 0; i < timerLineCount(); ++i) {
        const ExternalTimerLine& line = lines[static_cast<size_t>(i)];
        Row& row = rows_[static_cast<size_t>(i)];
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::Format("%d", i + 1)), 0, wxALIGN_CENTER_VERTICAL);
        row.device = comboBox(this, devices, line.device, 200, 22);
        row.port = new wxTextCtrl(this, wxID_ANY, WxUiHost::toWx(line.port), wxDefaultPosition, wxSize(70, -1));
        row.port->SetMaxLength(7);
        row.event = comboBox(this, events, line.event, 150, 22);
        row.baud = comboBox(this, bauds, line.baud, 90, 6);
        row.startStop = comboBox(this, startStop, line.startStop, 80, 7);
        row.tcp = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        row.tcp->SetValue(line.tcp);
        row.adjustDay = new wxCheckBox(this, wxID_ANY, wxEmptyString);
        row.adjustDay->SetValue(line.adjustDay);
        row.device->SetName(wxString::Format("device%d", i + 1));
        row.port->SetName(wxString::Format("port%d", i + 1));
        row.startStop->SetName(wxString::Format("startStop%d", i + 1));
        for (wxWindow* w : std::initializer_list<wxWindow*>{row.device, row.port, row.event, row.baud, row.startStop,
                                                            row.tcp, row.adjustDay})
            grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
        // The rows share one handler, which needs no row number because showBauds goes through
        // them all again.
        row.tcp->Bind(wxEVT_CHECKBOX, &ExternalTimersDialog::CmTcp, this);
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    // Runs after the dialog has been fitted with all baud boxes visible, so there is room for them
    // when a TCP tick is removed later.
    showBauds();
    // Cancel needs no handler of its own, as wxDialog ends the modal loop for wxID_CANCEL.
    Bind(wxEVT_BUTTON, &ExternalTimersDialog::CmOk, this, wxID_OK);
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) { showHelpTopic(1059); }, wxID_HELP);
    CentreOnParent();
}

// Shows a baud box only while its row's TCP box is clear. A row's controls are created together,
// so testing the baud pointer also covers the TCP one. A hidden box keeps its text, and CmOk still
// reads it, so the rate is there again when TCP is switched off.
void ExternalTimersDialog::showBauds() {
    for (Row& row : rows_)
        if (row.baud) row.baud->Show(!row.tcp->GetValue());
    Layout();
    Refresh();
}

void ExternalTimersDialog::CmTcp(wxCommandEvent&) { showBauds(); }

// Reads the rows back and leaves checking and applying to applyTimerLines. Problems are shown
// whether or not the lines were applied. When they were not, the dialog stays open with the typed
// entries, because this handler does not skip the event and so wxDialog's own OK handling does not
// run.
void ExternalTimersDialog::CmOk(wxCommandEvent&) {
    ExternalTimerLines lines;
    for (int i = 0; i < timerLineCount(); ++i) {
        const Row& row = rows_[static_cast<size_t>(i)];
        ExternalTimerLine& line = lines[static_cast<size_t>(i)];
        line.device = WxUiHost::fromWx(row.device->GetValue());
        line.port = WxUiHost::fromWx(row.port->GetValue());
        line.event = WxUiHost::fromWx(row.event->GetValue());
        line.baud = WxUiHost::fromWx(row.baud->GetValue());
        line.startStop = WxUiHost::fromWx(row.startStop->GetValue());
        line.tcp = row.tcp->GetValue();
        line.adjustDay = row.adjustDay->GetValue();
    }
    std::vector<std::string> problems;
    const bool applied = applyTimerLines(lines, problems);
    // Passed as an argument, not as the format, so a percent sign in the text is shown as it is.
    for (const std::string& problem : problems) warningBox("%s", problem.c_str());
    if (applied) EndModal(wxID_OK);
}

namespace {

// The clock dialogs' layout: the time boxes, then Start (the default), Stop, Cancel and Help.
void layOutClockDialog(wxDialog& dialog, wxSizer* grid, int stopId, int helpTopic) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Start carries wxID_OK, so each dialog binds its own start handler to that ID.
    auto* start = new wxButton(&dialog, wxID_OK, "Start");
    start->SetDefault();
    buttons->Add(start, 0, wxALL, 4);
    buttons->Add(new wxButton(&dialog, stopId, "Stop"), 0, wxALL, 4);
    buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(&dialog, wxID_HELP, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALL, 4);
    dialog.SetSizerAndFit(top);
    // The topic is captured by value because the handler runs long after this function has
    // returned.
    dialog.Bind(
        wxEVT_BUTTON, [helpTopic](wxCommandEvent&) { showHelpTopic(helpTopic); }, wxID_HELP);
    dialog.CentreOnParent();
}

}  // namespace

InternalTimerDialog::InternalTimerDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Push Button") {
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    hour_ = timeBox(this, grid, "Hour");
    minute_ = timeBox(this, grid, "Minute");
    second_ = timeBox(this, grid, "Second");
    layOutClockDialog(*this, grid, kStopButton, 1080);
    Bind(wxEVT_BUTTON, &InternalTimerDialog::CmStart, this, wxID_OK);
    Bind(wxEVT_BUTTON, &InternalTimerDialog::CmStop, this, kStopButton);
}

// Start and Stop both end with wxID_OK, so the caller can tell them from Cancel but not from each
// other.
void InternalTimerDialog::CmStart(wxCommandEvent&) {
    startClock(hour_, minute_, second_);
    EndModal(wxID_OK);
}

void InternalTimerDialog::CmStop(wxCommandEvent&) {
    stopClock();
    EndModal(wxID_OK);
}

PushButtonDialog::PushButtonDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Push Button") {
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    // Made like the time boxes so that numberIn can read the port in the same way.
    port_ = timeBox(this, grid, "COM Port", wxString::Format("%d", Settings.pushButtonPort));
    hour_ = timeBox(this, grid, "Hour");
    minute_ = timeBox(this, grid, "Minute");
    second_ = timeBox(this, grid, "Second");
    wxArrayString events;
    events.Add("*");
    std::vector<std::string> choices = timerEventChoices();
    // Leaves out the first and the last choice: of five, those at 1, 2 and 3 are added. Writing i
    // + 1 on the left avoids the unsigned wrap that size() - 1 would give for an empty list.
    for (size_t i = 1; i + 1 < choices.size(); ++i) events.Add(WxUiHost::toWx(choices[i]));  // no "Event(TM)"
    const std::string& saved = Settings.pushButtonLanes;
    std::string shown = saved.starts_with('*') ? "*" : saved.starts_with('E') ? "Event" : "";
    if (shown.empty()) {
        const int n = std::atoi(saved.c_str());
        // A number is an index into choices, limited to the entries offered above. With six
        // choices, "3" shows choices[3], while "0", "5" or a text without a number falls back to
        // choices[1]. The cast to int makes the limit -1 for an empty list, so nothing is indexed
        // then.
        shown = n >= 1 && n < static_cast<int>(choices.size()) - 1 ? choices[static_cast<size_t>(n)]
                : choices.size() > 2                               ? choices[1]
                                                                   : "";
    }
    grid->Add(new wxStaticText(this, wxID_ANY, "Event"), 0, wxALIGN_CENTER_VERTICAL);
    event_ = comboBox(this, events, shown, 150, 22);
    grid->Add(event_);
    layOutClockDialog(*this, grid, kPushButtonStop, 1116);
    Bind(wxEVT_BUTTON, &PushButtonDialog::CmStart, this, wxID_OK);
    Bind(wxEVT_BUTTON, &PushButtonDialog::CmStop, this, kPushButtonStop);
}

// The row is started first: if that fails, the clock and the saved event stay as they were. The
// dialog closes in both cases.
void PushButtonDialog::CmStart(wxCommandEvent&) {
    std::string problem;
    if (!startPushButtonRow(numberIn(port_), problem)) {
        warningBox("%s", problem.c_str());
    } else {
        startClock(hour_, minute_, second_);
        // Stored in the converted form, which the constructor decodes when the dialog is next
        // opened.
        Settings.pushButtonLanes = pushButtonEventText(WxUiHost::fromWx(event_->GetValue()));
    }
    EndModal(wxID_OK);
}

void PushButtonDialog::CmStop(wxCommandEvent&) {
    stopClock();
    EndModal(wxID_OK);
}
