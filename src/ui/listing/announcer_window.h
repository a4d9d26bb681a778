#pragma once
// The announcer's window: paints the announcer model (header lines, column headings, the
// blocks newest first, the chip-check banner), takes numbers from its entry line or from the
// keypad, and follows an event on a one-second timer. Esc or the keypad's access code closes
// it; a failure inside it is reported and closes only this window.

#include "listing/announcer_keypad.h"
#include "listing/announcer_model.h"
#include "ui/base/work_window.h"

#include <memory>
#include <wx/wx.h>

class AnnouncerKeypadDialog;

class AnnouncerWindow : public wxWindow, public WorkWindow {
public:
    AnnouncerWindow(wxWindow* parent, std::unique_ptr<AnnouncerModel> model);
    ~AnnouncerWindow() override;

    AnnouncerModel& model() { return *model_; }
    wxTextCtrl* entry() const { return entry_; }
    AnnouncerKeypadDialog* keypad() const { return keypad_; }
    bool handlesCommand(int id) const override;

    // A number from the keypad, looked up as if typed.
    void externalInput(const std::string& number);
    // Closes the announcer (and its keypad) and the frame around it.
    void quit();
    // Draws one frame into the DC (the paint handler and tests).
    void paintTo(wxDC& dc);

    // The windows open now (tests find them here).
    static std::vector<AnnouncerWindow*>& openWindows();

private:
    void onPaint(wxPaintEvent&);
    void onSize(wxSizeEvent&);
    void onTimer(wxTimerEvent&);
    void onEnter(wxCommandEvent&);
    void onCharHook(wxKeyEvent&);
    void placeEntry();
    void fail(const std::string& what);

    std::unique_ptr<AnnouncerModel> model_;
    wxTextCtrl* entry_ = nullptr;
    AnnouncerKeypadDialog* keypad_ = nullptr;
    wxTimer timer_;
    wxFont font_;
    bool closing_ = false;
    wxDECLARE_EVENT_TABLE();
};

// The keypad: ten digits, Del and Enter (the keyboard's digits, BackSpace and Enter press them).
class AnnouncerKeypadDialog : public wxDialog {
public:
    explicit AnnouncerKeypadDialog(AnnouncerWindow* owner);
    std::string shown() const;
    // The line that says no access code is set; empty with a code.
    std::string notice() const;

private:
    void onButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    void press(int id);

    AnnouncerWindow* owner_;
    AnnouncerKeypad pad_;
    wxTextCtrl* display_ = nullptr;
    wxStaticText* notice_ = nullptr;
};
