#pragma once
// QVClient's application object and program body: services, command line, settings, the
// main window with its connect cycle, and an orderly exit.

#include <wx/wx.h>

class MainFrame;

class ClientApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    void onPoll(wxTimerEvent&);
    wxTimer poll_;
    MainFrame* frame_ = nullptr;
};

// The whole run of QVClient; returns the exit code.
int runClientProgram(int argc, char** argv);
