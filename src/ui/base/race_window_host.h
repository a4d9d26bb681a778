#pragma once
// What the race window asks of the main window that owns it: QVServer's Workspace and
// QVClient's main frame each answer it for their program.

class RaceWindowHost {
public:
    virtual ~RaceWindowHost() = default;
    // The data-entry window on a record (-1: the ordinary entry screen).
    virtual void openEnter(int record) = 0;
    // The pop-up menus "Initialize" and "Miscellaneous"; a program without one shows nothing.
    virtual void showInitializeMenu() = 0;
    virtual void showMiscellaneousMenu() = 0;
    // Closes the race 100 ms from now (the workstation: its connection, and with it the race).
    virtual void startCloseTimer() = 0;
    // A command of the main window's table, carried out at once.
    virtual void raceCommand(int id) = 0;
};
