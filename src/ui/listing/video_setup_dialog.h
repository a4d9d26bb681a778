#pragma once
// "Finish Line Video Setup": edits a listing's finish-line video set-up file. Save and Exit
// writes it; a write that fails is shown and the dialog stays open.

#include "listing/video_setup.h"

#include <string>
#include <wx/wx.h>

class wxTimePickerCtrl;

class VideoSetupDialog : public wxDialog {
public:
    VideoSetupDialog(wxWindow* parent, const std::string& path);

    // What the controls hold now.
    VideoSetup current() const;
    // Saves; false (the dialog stays open) when the file could not be written.
    bool save();

    wxTextCtrl* videoIdEdit() const { return videoId_; }

private:
    void onSave(wxCommandEvent&);

    std::string path_;
    wxTextCtrl* videoId_ = nullptr;
    wxListBox* preRoll_ = nullptr;
    wxTimePickerCtrl* startClock_ = nullptr;
    wxTimePickerCtrl* endClock_ = nullptr;
    wxTimePickerCtrl* videoOffset_ = nullptr;
    wxTextCtrl* header_ = nullptr;
};
