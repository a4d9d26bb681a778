#pragma once
// QVServer's application object and program body: services, command line, settings, the
// main window and the message loop, then an orderly exit.

#include "ui/recent_races.h"

#include <memory>
#include <string>
#include <wx/wx.h>

class MainFrame;

// Runs a program's application object: its start, message loop and exit. An exception that
// leaves the loop is logged and the program ends with 0; an unknown one ends the services
// and terminates. The exit and its return code are logged under the caller's name.
int runApplication(wxApp& app, const char* caller);

class App : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Builds the main window (frame, status bar, tool bars) and sets its Workspace up.
    void InitMainWindow();
    MainFrame* mainFrame() const { return frame_; }
    // The main window is going.
    void frameGone(MainFrame* frame);
    // The recent races of the File menu (QVServer.ini, 9 entries).
    RecentRaces& recentFiles() { return recent_; }

private:
    void onPoll(wxTimerEvent&);
    // A race chosen from the recent races of the File menu.
    void CmFileSelected(wxCommandEvent& event);
    void saveRecentFiles();

    MainFrame* frame_ = nullptr;
    wxTimer poll_;
    RecentRaces recent_;

    wxDECLARE_EVENT_TABLE();
};

// For a close that no one waits on: ends the modal loops on the screen, the message boxes
// with their negative answer, the toolkit's print dialog and another modal dialog as
// cancelled, then the program's other loops (the print preview's), innermost first (a loop
// ends only while it is the one running). True once none is left and the main loop is the one running,
// so that windows may be freed; else call again later.
bool endModalLoopsForClose();

// Adds the race's path to the recent races of the running App (nothing without one).
void addRecentRace(const std::string& path);

// What the program installs around its application's run: the window side of the lower
// layers (the UI host, the sound output, the race session, the devices' window side). The
// start-up wiring implements it.
class ProgramHosts {
public:
    virtual ~ProgramHosts() = default;
    // Once the settings are loaded, before the application runs.
    virtual void install() = 0;
    // Once the application has ended, before the services end.
    virtual void remove() = 0;
};

// The whole run of QVServer with the program's hosts; returns the exit code.
int runServerProgram(int argc, char** argv, ProgramHosts& hosts);
