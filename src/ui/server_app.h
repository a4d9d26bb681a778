#pragma once
// QVServer's application object and program body: services, command line, settings, the
// main window and the message loop, then an orderly exit.

#include <wx/wx.h>

class MainFrame;

class App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Builds the main window (frame, status bar, tool bars).
    void InitMainWindow();
    MainFrame* mainFrame() const { return frame_; }

private:
    void onPoll(wxTimerEvent&);

    MainFrame* frame_ = nullptr;
    wxTimer poll_;
};

// The whole run of QVServer; returns the exit code.
int runServerProgram(int argc, char** argv);
