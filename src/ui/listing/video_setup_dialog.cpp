// The finish-line video set-up dialog.

#include "ui/listing/video_setup_dialog.h"

#include "core/message_boxes.h"
#include "ui/base/wx_ui_host.h"

#include <wx/timectrl.h>

namespace {

// The most characters that the video ID and the column header accept.
constexpr int kTextLimit = 79;

// Only the time of day matters; the date is a fixed filler that secondsOf never reads. 45296
// seconds become 12:34:56, and a value of a day or more wraps: 90000 shows as 01:00:00.
wxDateTime clockAt(int seconds) {
    wxDateTime t(10, wxDateTime::Mar, 2015);
    t.SetHour(static_cast<wxDateTime::wxDateTime_t>(seconds / 3600 % 24));
    t.SetMinute(static_cast<wxDateTime::wxDateTime_t>(seconds / 60 % 60));
    t.SetSecond(static_cast<wxDateTime::wxDateTime_t>(seconds % 60));
    return t;
}

// The reverse of clockAt within one day, so the result lies between 0 and 86399.
int secondsOf(const wxTimePickerCtrl* picker) {
    int h = 0, m = 0, s = 0;
    picker->GetTime(&h, &m, &s);
    return h * 3600 + m * 60 + s;
}

}  // namespace

VideoSetupDialog::VideoSetupDialog(wxWindow* parent, const std::string& path)
    : wxDialog(parent, wxID_ANY, "Finish Line Video Setup"), path_(path) {
    VideoSetup setup = readVideoSetup(path);
    auto* all = new wxBoxSizer(wxVERTICAL);
    auto label = [&](const wxString& text) {
        all->Add(new wxStaticText(this, wxID_ANY, text), 0, wxLEFT | wxRIGHT | wxTOP, 6);
    };
    label("YouTube Video ID\n(the text after \"v=\" in the video's web address)");
    videoId_ = new wxTextCtrl(this, 101, WxUiHost::toWx(setup.videoId));
    videoId_->SetMaxLength(kTextLimit);
    all->Add(videoId_, 0, wxEXPAND | wxALL, 6);
    label("When Linking to a Finishing Time, How Much Extra Time Should Be Shown Before the Actual Finish?");
    wxString choices[] = {"2 seconds", "5 seconds", "10 seconds"};
    preRoll_ = new wxListBox(this, 1021, wxDefaultPosition, wxSize(-1, 70), 3, choices);
    // The list holds a position, the file a number of seconds. paddingPosition converts here and
    // paddingSecondsAt converts back in current(), so the order of the choices has to agree with
    // both.
    preRoll_->SetSelection(paddingPosition(setup.paddingSeconds));
    all->Add(preRoll_, 0, wxEXPAND | wxALL, 6);
    label(
        "Video Offset\nEnter the first clock time visible in the YouTube video and the time in the video at which "
        "that occurs. ");
    auto* clocks = new wxBoxSizer(wxHORIZONTAL);
    startClock_ = new wxTimePickerCtrl(this, 1025, clockAt(setup.startClock));
    endClock_ = new wxTimePickerCtrl(this, 1028, clockAt(setup.endClock));
    videoOffset_ = new wxTimePickerCtrl(this, 1029, clockAt(setup.videoOffset));
    clocks->Add(new wxStaticText(this, wxID_ANY, "Clock Time\nFormat: hh:mm:ss"), 0, wxRIGHT, 6);
    clocks->Add(startClock_);
    clocks->Add(new wxStaticText(this, wxID_ANY, " to "), 0, wxALIGN_CENTER_VERTICAL);
    clocks->Add(endClock_);
    clocks->AddSpacer(18);
    clocks->Add(new wxStaticText(this, wxID_ANY, "Start Time Video Offset\nFormat: hh:mm:ss"), 0, wxRIGHT, 6);
    clocks->Add(videoOffset_);
    all->Add(clocks, 0, wxALL, 6);
    label("Column header for time, e.g. \"Clock time\"");
    header_ = new wxTextCtrl(this, 107, WxUiHost::toWx(setup.columnHeader));
    header_->SetMaxLength(kTextLimit);
    all->Add(header_, 0, wxEXPAND | wxALL, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* saveButton = new wxButton(this, wxID_OK, "Save and Exit");
    saveButton->SetDefault();
    buttons->Add(saveButton, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    all->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    // Comes after all controls are added, since it sizes the dialog to fit what the sizer holds.
    SetSizerAndFit(all);
    // Takes the place of the dialog's standard OK handling, which would close it whether or not
    // the file was written. Cancel keeps the standard handling and so closes without saving.
    Bind(wxEVT_BUTTON, &VideoSetupDialog::onSave, this, wxID_OK);
}

// Reads the controls afresh on each call and writes nothing; save() passes the result straight to
// the file writer.
VideoSetup VideoSetupDialog::current() const {
    VideoSetup setup;
    setup.videoId = WxUiHost::fromWx(videoId_->GetValue());
    setup.paddingSeconds = paddingSecondsAt(preRoll_->GetSelection());
    setup.startClock = secondsOf(startClock_);
    setup.endClock = secondsOf(endClock_);
    setup.videoOffset = secondsOf(videoOffset_);
    setup.columnHeader = WxUiHost::fromWx(header_->GetValue());
    return setup;
}

bool VideoSetupDialog::save() {
    std::string failure;
    if (writeVideoSetup(path_, current(), &failure)) return true;
    // The message goes in as an argument, so a percent sign in it, perhaps from a path, is not
    // taken as a format.
    warningBox("%s", failure.c_str());
    return false;
}

void VideoSetupDialog::onSave(wxCommandEvent&) {
    // EndModal is valid only while the dialog is shown with ShowModal.
    if (save()) EndModal(wxID_OK);
}
